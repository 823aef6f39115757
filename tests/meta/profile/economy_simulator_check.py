"""Redoes a season of the offline economy from its rules, independently of the
C++ code, and compares the report that quorv_economy_simulator prints.

    economy_simulator_check.py PROGRAM
"""
import hashlib
import json
import subprocess
import sys

SEGMENTS = [("casual", 55, 42, 1, 2), ("core", 35, 70, 2, 4), ("dedicated", 10, 92, 4, 7)]
WEEKLY_COMPLETION = [5, 6, 7, 8]
WEEKLY_WINS = [2, 3, 3, 4]
WEEKLY_FACTIONS = [2, 2, 3, 3]
MISSIONS = {"finish_three": (45, 80), "win_one": (35, 70), "field_human": (25, 50), "field_dwarf": (25, 50),
            "field_elf": (25, 50), "field_orc": (25, 50)}
OPTIONAL = ["finish_three", "win_one", "field_human", "field_dwarf", "field_elf", "field_orc"]
FACTIONS = ["human", "dwarf", "elf", "orc"]
ROAD = [(2, 50), (3, 75), (5, 150), (8, 250), (10, 500)]
# Season journey: coins and diamonds by level (25 coins where nothing else is paid).
JOURNEY = {1: (0, 0), 3: (150, 0), 5: (0, 0), 8: (0, 5), 10: (0, 0), 15: (0, 0), 20: (0, 0), 25: (0, 10), 30: (0, 0)}


def djb2(text):
    h = 5381
    for ch in text:
        h = (h * 33 + ord(ch)) & 0xFFFFFFFF
    return h


def roll(seed, player, day, salt, modulus):
    return djb2("%d:%d:%d:%d" % (seed, player, day, salt)) % max(modulus, 1)


def total_xp_for_level(level):
    # Command level curve: 50 XP from level 1 to 2, each further step 20 more.
    total = 0
    for lv in range(1, level):
        total += 20 * lv + 30
    return total


def level_for_total_xp(xp):
    level = 1
    while level < 1000 and total_xp_for_level(level + 1) <= xp:
        level += 1
    return level


def round_half_away(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


def percentile(values, p):
    if not values:
        return 0
    v = sorted(values)
    n = len(v)
    index = round_half_away(((n - 1) * max(0, min(100, p))) / 100.0)
    return v[max(0, min(n - 1, index))]


def simulate(count, days, seed):
    count, days = max(count, 1), max(days, 1)
    seg = {s[0]: {"players": 0, "active_days": 0, "matches": 0, "wins": 0, "coins_earned": 0} for s in SEGMENTS}
    src = dict.fromkeys(["match_completion", "rested_orders", "daily_supply", "daily_missions", "weekly_missions",
                         "velkane_road", "season_journey"], 0)
    dia = {"daily_supply": 0, "season_journey": 0}
    rerolls = 0
    lists = {k: [] for k in ["coins", "diamonds", "command_level", "command_xp", "season_level", "season_xp", "matches"]}
    total_matches = total_wins = 0
    for p in range(count):
        r = roll(seed, p, 0, 0, 100)
        s = SEGMENTS[0] if r < 55 else SEGMENTS[1] if r < 90 else SEGMENTS[2]
        name, _, active, lo, hi = s
        seg[name]["players"] += 1
        coins = diamonds = cxp = sxp = matches = wins = 0
        rested = 3
        wm = ww = 0
        wf = set()
        for d in range(days):
            rested = min(rested + 1, 3)
            if roll(seed, p, d, 1, 100) < active:
                seg[name]["active_days"] += 1
                sr = roll(seed, p, d, 2, 100)
                if sr < 70:
                    coins += 80
                    src["daily_supply"] += 80
                elif sr < 95:
                    diamonds += 5
                    dia["daily_supply"] += 5
                today = lo + roll(seed, p, d, 3, hi - lo + 1)
                faction = FACTIONS[roll(seed, p, d, 4, 4)]
                wf.add(faction)
                tw = 0
                for m in range(today):
                    won = roll(seed, p, d, 20 + m, 100) < 50
                    coins += 12 if won else 8
                    src["match_completion"] += 12 if won else 8
                    cxp += 30 if won else 20
                    sxp += 30 + (20 if m == 0 else 0)
                    if won:
                        tw += 1
                        if rested > 0:
                            rested -= 1
                            coins += 25
                            src["rested_orders"] += 25
                            cxp += 20
                matches += today
                wins += tw
                wm += today
                ww += tw
                if today >= 2:
                    coins += 30
                    src["daily_missions"] += 30
                    sxp += 60
                pool = list(OPTIONAL)
                for slot in range(2):
                    mid = pool.pop(roll(seed, p, d, 100 + slot, len(pool)))
                    done = (today >= 3 if mid == "finish_three" else tw >= 1 if mid == "win_one"
                            else mid[len("field_"):] == faction)
                    if done:
                        coins += MISSIONS[mid][0]
                        src["daily_missions"] += MISSIONS[mid][0]
                        sxp += MISSIONS[mid][1]
                if roll(seed, p, d, 150, 100) < 20 and coins >= 50:
                    coins -= 50
                    rerolls += 50
                    if roll(seed, p, d, 151, 100) < 5 and coins >= 100:
                        coins -= 100
                        rerolls += 100
            if d % 7 == 6:
                w = min(d // 7, 3)
                done = (wm >= WEEKLY_COMPLETION[w]) + (ww >= WEEKLY_WINS[w]) + (len(wf) >= WEEKLY_FACTIONS[w])
                coins += 50 * done
                src["weekly_missions"] += 50 * done
                sxp += 200 * done
                wm = ww = 0
                wf = set()
        level = level_for_total_xp(cxp)
        for lv, c in ROAD:
            if lv <= level:
                coins += c
                src["velkane_road"] += c
        sl = max(0, min(30, sxp // 125))
        for lv in range(1, sl + 1):
            c, dm = JOURNEY.get(lv, (25, 0))
            coins += c
            diamonds += dm
            src["season_journey"] += c
            dia["season_journey"] += dm
        seg[name]["matches"] += matches
        seg[name]["wins"] += wins
        seg[name]["coins_earned"] += coins
        total_matches += matches
        total_wins += wins
        for k, v in [("coins", coins), ("diamonds", diamonds), ("command_level", level), ("command_xp", cxp),
                     ("season_level", sl), ("season_xp", sxp), ("matches", matches)]:
            lists[k].append(v)
    pct = {k: {"p%d" % q: percentile(v, q) for q in (10, 50, 90, 99)} for k, v in lists.items()}
    flags = []
    if rerolls <= 0:
        flags.append("no_implemented_coin_sink")
    if pct["command_level"]["p50"] <= 1:
        flags.append("median_player_does_not_progress")
    if pct["command_level"]["p50"] < 8:
        flags.append("median_player_misses_ranked_unlock_in_first_season")
    if pct["season_level"]["p50"] >= 30:
        flags.append("median_player_saturates_season_track")
    if pct["coins"]["p90"] > 10000:
        flags.append("high_engagement_coin_stockpile")
    report = {"schema": 1, "seed": seed, "player_count": count, "season_days": days, "zero_spend": True,
              "forced_ads": 0, "paid_power_sources": 0, "total_matches": total_matches, "total_wins": total_wins,
              "coin_sources": src, "coin_sinks": {"daily_mission_rerolls": rerolls, "implemented_cosmetic_purchases": 0},
              "coin_source_total": sum(src.values()), "coin_sink_total": rerolls, "diamond_sources": dia,
              "segments": seg, "percentiles": pct,
              "health": {"status": "needs_tuning" if flags else "healthy", "flags": flags}}
    text = json.dumps(report, sort_keys=True, separators=(",", ":"))
    report["digest"] = hashlib.sha256(text.encode("utf-8")).hexdigest()
    return report


def main():
    program = sys.argv[1]
    failures = 0
    for players, days, seed in [(1000, 28, 771704), (300, 35, 12345), (1, 1, 0)]:
        out = subprocess.run([program, "--players=%d" % players, "--days", str(days), "--seed=%d" % seed],
                             check=True, capture_output=True, text=True).stdout
        lines = out.strip().splitlines()
        got = json.loads(lines[-1])["report"]
        want = simulate(players, days, seed)
        if got != want:
            failures += 1
            print("mismatch for players=%d days=%d seed=%d" % (players, days, seed))
            for key in sorted(set(got) | set(want)):
                if got.get(key) != want.get(key):
                    print("  %s: program %s, check %s" % (key, got.get(key), want.get(key)))
    bad = subprocess.run([program, "--players=ten"], capture_output=True, text=True)
    if bad.returncode != 2:
        failures += 1
        print("bad arguments exit %d, not 2" % bad.returncode)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
