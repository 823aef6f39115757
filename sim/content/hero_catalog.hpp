#pragma once
// The static table of heroes a player can lead a match with: flat stat
// modifiers on top of the hero base stats, the thresholds of the autonomous
// hero's retreat logic, and the hero's presentation. Every lookup goes through
// `normalized_id`, so an unknown id answers with the default hero, never an error.
//
// The simulation asks per tick; `profile` and the scalar queries read a table
// resolved once, without allocating. `get_definition` and `stat_modifiers`
// hand out deep copies of the dictionaries for callers that change them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class HeroCatalog {
public:
    static constexpr std::string_view DEFAULT_HERO_ID = "aegis_marshal";
    // Only for matches recorded before heroes existed; selects the legacy rules.
    static constexpr std::string_view LEGACY_HERO_ID = "legacy_hero";
    static constexpr std::array<std::string_view, 2> STARTER_IDS{"aegis_marshal", "trailblazer"};

    // Fallbacks and bounds of the autonomy thresholds.
    static constexpr std::int64_t AUTO_RETREAT_HP_PERCENT_DEFAULT = 35;
    static constexpr std::int64_t AUTO_RETREAT_HP_PERCENT_MIN = 20;
    static constexpr std::int64_t AUTO_RETREAT_HP_PERCENT_MAX = 60;
    static constexpr std::int64_t AUTO_CAUTION_HP_PERCENT_OFFSET = 15;
    static constexpr std::int64_t AUTO_CAUTION_HP_PERCENT_MAX = 80;
    static constexpr std::int64_t AUTO_OUTNUMBER_MARGIN_DEFAULT = 2;
    static constexpr std::int64_t AUTO_OUTNUMBER_MARGIN_MIN = 1;
    static constexpr std::int64_t AUTO_OUTNUMBER_MARGIN_MAX = 4;

    // Flat additions to a hero's stats; a key the definition lacks counts 0.
    struct StatModifiers {
        std::int64_t max_hp_flat = 0;
        std::int64_t damage_flat = 0;
        std::int64_t speed_flat = 0;
        std::int64_t attack_cooldown_delta = 0;
        std::int64_t damage_reduction_flat = 0;
    };

    // Every query answer for one hero, resolved from its definition dictionary
    // with the fallbacks and clamps applied.
    struct Profile {
        std::string id;
        Json definition = Json::object();
        std::string display_name;
        std::string selection_label;
        std::string appearance_key;
        std::string model_path;
        StatModifiers stat_modifiers;
        std::int64_t auto_retreat_hp_percent = 0;
        std::int64_t auto_caution_hp_percent = 0;
        std::int64_t auto_outnumber_margin = 0;
        bool production_model_approved = false;
    };

    // Answers whether a packaged resource exists at a model path.
    using ModelExists = std::function<bool(const std::string& model_path)>;

    static std::vector<std::string> selectable_ids();
    // True for every id with a definition, "legacy_hero" included.
    static bool exists(std::string_view hero_id);
    // The id itself when it exists, otherwise DEFAULT_HERO_ID.
    static const std::string& normalized_id(std::string_view hero_id);

    // The resolved hero of the normalised id; never null.
    static const Profile* profile(std::string_view hero_id);
    // The queries on any definition dictionary (`hero_id` is the normalised id
    // the appearance key falls back to).
    static Profile resolve_profile(std::string_view hero_id, const Json& definition);

    static Json get_definition(std::string_view hero_id);
    static const std::string& display_name(std::string_view hero_id);
    static const std::string& selection_label(std::string_view hero_id);
    static Json stat_modifiers(std::string_view hero_id);
    static std::int64_t auto_retreat_hp_percent(std::string_view hero_id);
    static std::int64_t auto_caution_hp_percent(std::string_view hero_id);
    static std::int64_t auto_outnumber_margin(std::string_view hero_id);
    static const std::string& appearance_key(std::string_view hero_id);
    static const std::string& model_path(std::string_view hero_id);
    static bool production_model_approved(std::string_view hero_id);

    // Error ids for the selectable heroes; empty when the roster is consistent.
    // Approved heroes need their model packaged.
    static std::vector<std::string> validate_selectable_roster();
    // The same check over any (hero id, definition) list, walked in order.
    static std::vector<std::string> validate_roster(const std::vector<std::pair<std::string, Json>>& heroes,
                                                    const ModelExists& model_exists);
    // Whether the packaged assets hold a file at the package-relative path.
    static bool packaged_model_exists(const std::string& model_path);

private:
    struct Table;
    static const Table& _table();
    static const Profile& _lookup(std::string_view hero_id);
};

}  // namespace qv
