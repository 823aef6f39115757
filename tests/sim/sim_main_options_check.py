#!/usr/bin/env python3
"""Checks the command line of the headless rules program (quorv_sim): exit
codes, refusals naming the known ids, notices of overridden options and the
configuration a ruleset gives with and without a map. Run by ctest with the
program's path; exits 0 when every case holds."""
import json
import subprocess
import sys


def run(program, args):
    """Exit code and JSON lines of a run that ends by itself."""
    done = subprocess.run([program] + args, capture_output=True, text=True, timeout=60)
    return done.returncode, [json.loads(line) for line in done.stdout.splitlines() if line.strip()]


def start_config(program, args):
    """The configuration of the match_start line; the match itself is stopped there."""
    with subprocess.Popen([program] + args, stdout=subprocess.PIPE, text=True) as proc:
        try:
            for line in proc.stdout:
                event = json.loads(line)
                if event.get("event") == "match_start":
                    return event["config"]
            return None
        finally:
            proc.kill()


def main(program):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    code, lines = run(program, ["--help"])
    expect(code == 0 and lines and lines[0]["event"] == "usage" and "--map ID" in lines[0]["usage"],
           "--help prints the usage and exits 0")

    for option, known in (("--map", "kvx_arena_12"), ("--ruleset", "fast_mobile")):
        code, lines = run(program, [option, "no_such_id", "--max-ticks", "1"])
        expect(code == 2, option + " with an unknown id exits 2")
        expect(lines and lines[0]["event"] == "usage_error" and known in lines[0].get("known_ids", []),
               option + " with an unknown id names the known ids")

    code, lines = run(program, ["--bogus"])
    expect(code == 2 and lines[0]["event"] == "usage_error", "an unknown option exits 2")

    code, lines = run(program, ["--map", "kvx_arena_12", "--players", "3", "--max-ticks", "1", "--progress-every", "0"])
    notices = [line for line in lines if line["event"] == "option_overridden"]
    expect(code == 0 and len(notices) == 1 and notices[0]["option"] == "--players" and notices[0]["given"] == 3
           and notices[0]["used"] == 12, "a player count the map overrides is said")
    code, lines = run(program, ["--map", "kvx_arena_12", "--players", "12", "--max-ticks", "1"])
    expect(not [line for line in lines if line["event"] == "option_overridden"],
           "a player count the map agrees with is not reported")

    with_map = start_config(program, ["--map", "kvx_arena_12", "--ruleset", "classic_marathon"])
    without_map = start_config(program, ["--players", "12", "--ruleset", "classic_marathon"])
    expect(with_map is not None and without_map is not None, "both runs start a match")
    if with_map and without_map:
        for key in ("ruleset_id", "max_ticks", "map_id"):
            expect(with_map[key] == without_map[key],
                   "--ruleset with and without --map agree on %s (%s vs %s)" % (key, with_map[key], without_map[key]))

    for failure in failures:
        print("FAILED: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
