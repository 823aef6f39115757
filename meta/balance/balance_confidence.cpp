/*
 * Judges whether a win count fits a balance policy, using both the observed rate and a Wilson
 * score interval around it. The policy check builds the interval only after the game count and
 * observed rate have passed, then applies the optional interval rules. Policy values that are
 * missing, of the wrong type or not finite fall back to defaults.
 */
#include "meta/balance/balance_confidence.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

double real_or(const Json& policy, const char* key, double fallback) {
    if (!policy.is_object()) {
        return fallback;
    }
    const auto it = policy.find(key);
    if (it == policy.end() || !it->is_number()) {
        return fallback;
    }
    const double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

bool bool_or(const Json& policy, const char* key, bool fallback) {
    if (!policy.is_object()) {
        return fallback;
    }
    const auto it = policy.find(key);
    return it != policy.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

// Rounds to three decimals with halves going up: 12.3456 becomes 12346 steps of 0.001, so 12.346.
double BalanceConfidence::snap(double value) {
    return std::floor(value / 0.001 + 0.5) * 0.001;
}

Json BalanceConfidence::wilson_interval(std::int64_t wins, std::int64_t games, double z) {
    Json out = Json::object();
    // Written as !(z > 0.0) so that NaN is caught too. The result is then the widest interval, 0
    // to 100, and has no observed_pct key.
    if (games <= 0 || wins < 0 || wins > games || !(z > 0.0) || !std::isfinite(z)) {
        out["valid"] = false;
        out["games"] = games;
        out["wins"] = wins;
        out["lower_pct"] = 0.0;
        out["upper_pct"] = 100.0;
        out["center_pct"] = 50.0;
        out["half_width_pp"] = 50.0;
        return out;
    }
    const double n = static_cast<double>(games);
    const double p = static_cast<double>(wins) / n;
    const double z2 = z * z;
    const double d = 1.0 + z2 / n;
    const double c = (p + z2 / (2.0 * n)) / d;
    // The z2 term keeps the width above zero even when all games are won. With z = 1.96, 5 wins of
    // 10 give 23.659 to 76.341, and 10 of 10 give 72.246 to 100.
    const double r = z * std::sqrt((p * (1.0 - p) + z2 / (4.0 * n)) / n) / d;
    out["valid"] = true;
    out["games"] = games;
    out["wins"] = wins;
    out["observed_pct"] = snap(100.0 * p);
    out["lower_pct"] = snap(100.0 * std::max(0.0, c - r));
    out["upper_pct"] = snap(100.0 * std::min(1.0, c + r));
    out["center_pct"] = snap(100.0 * c);
    out["half_width_pp"] = snap(100.0 * r);
    return out;
}

bool BalanceConfidence::bucket_meets_policy(std::int64_t wins, std::int64_t games, const Json& policy) {
    std::int64_t min_games = 1;
    if (policy.is_object()) {
        const auto it = policy.find("min_games");
        if (it != policy.end() && it->is_number()) {
            const double value = it->get<double>();
            if (std::isfinite(value)) {
                // Clamped before the cast because converting a double outside the int64 range is
                // undefined. Fractions are cut, so 20.9 asks for 20 games.
                min_games = static_cast<std::int64_t>(std::clamp(value, -9.0e15, 9.0e15));
            }
        }
    }
    if (games < min_games) {
        return false;
    }
    const double min_rate = real_or(policy, "min_win_rate_pct", 0.0);
    const double max_rate = real_or(policy, "max_win_rate_pct", 100.0);
    // The divisor is at least 1, so zero games let through by a min_games of 0 do not divide by
    // zero; the invalid interval rejects them below.
    const double observed = 100.0 * static_cast<double>(wins) / static_cast<double>(std::max<std::int64_t>(1, games));
    if (observed < min_rate || observed > max_rate) {
        return false;
    }
    const Json interval = wilson_interval(wins, games, real_or(policy, "confidence_z", Z_95));
    if (!interval["valid"].get<bool>()) {
        return false;
    }
    const double lower = interval["lower_pct"].get<double>();
    const double upper = interval["upper_pct"].get<double>();
    if (policy.is_object() && policy.contains("max_confidence_half_width_pp")) {
        // If the key is present but unusable, the limit becomes -1, which no half width can meet,
        // so the bucket fails.
        const double max_half = real_or(policy, "max_confidence_half_width_pp", -1.0);
        if (interval["half_width_pp"].get<double>() > max_half) {
            return false;
        }
    }
    if (bool_or(policy, "require_fair_center_in_interval", false)) {
        const double fair = real_or(policy, "fair_center_pct", 50.0);
        if (fair < lower || fair > upper) {
            return false;
        }
    }
    if (bool_or(policy, "require_interval_inside_bounds", false)) {
        // Stricter than the observed rate test: with bounds 45 to 55, 5 wins of 10 pass that one
        // but fail here, as the interval reaches far beyond both.
        if (lower < min_rate || upper > max_rate) {
            return false;
        }
    }
    return true;
}

}  // namespace qv
