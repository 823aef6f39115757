/*
 * Answers text-keyed questions about the upgrade tables (display name, price as JSON, group
 * membership) and checks those tables for consistency. The lookups scan or delegate to the
 * catalog's static tables and hand back copies or views, so they keep no state between calls.
 * Validation takes its tables as spans, which lets the same checks run on the built-in tables or
 * on ones supplied by a caller. It gathers colon-separated error codes instead of stopping at the
 * first problem, and an empty result means no check failed.
 */
#include "sim/upgrades.hpp"

namespace qv {

namespace {

// The named indices must follow IDS; a reordering would silently price the wrong upgrade.
static_assert(UpgradeCatalog::index_of("weapon") == UpgradeCatalog::WEAPON);
static_assert(UpgradeCatalog::index_of("wings") == UpgradeCatalog::WINGS);
static_assert(UpgradeCatalog::index_of("reflect") == UpgradeCatalog::REFLECT);
static_assert(UpgradeCatalog::index_of("tower_guard") == UpgradeCatalog::TOWER_GUARD);
// Ties the last named index to the purchasable count, so appending an id without moving this end
// marker stops the build.
static_assert(UpgradeCatalog::TOWER_GUARD + 1 == static_cast<int>(UpgradeCatalog::PURCHASABLE_COUNT));

// Digits may lead and underscores may repeat inside: "tower_guard" and "2x" pass, while "",
// "_wings" and "Wings" fail.
bool is_lower_snake(std::string_view text) {
    if (text.empty() || text.front() == '_' || text.back() == '_') {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Nested calls build longer codes, such as "upgrade_price_negative:wings:gold".
std::string join(std::string_view a, std::string_view b) {
    std::string out(a);
    out += ':';
    out += b;
    return out;
}

void check_scheme(const UpgradeRow& row, const UpgradePriceScheme& scheme, std::string_view resource,
                  std::vector<std::string>& errors) {
    // The size is cast to signed because max_tier may be zero or negative here; an unsigned
    // comparison would turn -1 into a huge requirement.
    if (scheme.kind == UpgradePriceScheme::Kind::list &&
        static_cast<std::int64_t>(scheme.costs.size()) < row.max_tier) {
        errors.push_back(join(join("upgrade_price_list_short", row.id), resource));
    }
    // Prices are asked by current tier, so max_tier 3 checks tiers 0, 1 and 2. The break limits
    // the report to one negative price per row and resource.
    for (std::int64_t tier = 0; tier < row.max_tier; ++tier) {
        if (scheme.price(tier) < 0) {
            errors.push_back(join(join("upgrade_price_negative", row.id), resource));
            break;
        }
    }
}

}  // namespace

Json UpgradeCost::to_dict() const {
    Json out = Json::object();
    out["gold"] = gold;
    out["lumber"] = lumber;
    return out;
}

std::string UpgradeCatalog::display_name(std::string_view upgrade_id) {
    const UpgradeRow* r = row(upgrade_id);
    return r == nullptr ? std::string() : std::string(r->display);
}

Json UpgradeCatalog::cost(std::string_view upgrade_id, std::int64_t current_tier) {
    return cost_of(upgrade_id, current_tier).to_dict();
}

// Returns the first group that lists the id, or an empty view when none does.
std::string_view UpgradeCatalog::group_of(std::string_view upgrade_id) {
    for (const UpgradeGroup& group : GROUPS) {
        for (const std::string_view member : group.ids) {
            if (member == upgrade_id) {
                return group.id;
            }
        }
    }
    return {};
}

std::vector<std::string> UpgradeCatalog::id_list() {
    std::vector<std::string> out;
    out.reserve(IDS.size());
    for (const std::string_view id : IDS) {
        out.emplace_back(id);
    }
    return out;
}

// An unknown group gives an empty list. The scan does not stop at a match, so groups sharing an id
// would have their members joined in table order.
std::vector<std::string> UpgradeCatalog::group_members(std::string_view group_id) {
    std::vector<std::string> out;
    for (const UpgradeGroup& group : GROUPS) {
        if (group.id == group_id) {
            out.reserve(group.ids.size());
            for (const std::string_view member : group.ids) {
                out.emplace_back(member);
            }
        }
    }
    return out;
}

std::vector<std::string> UpgradeCatalog::validate() { return validate_table(ROWS, IDS, GROUPS); }

// Relies on position: the first ids.size() rows must match ids in order, and rows after them must
// be retired.
std::vector<std::string> UpgradeCatalog::validate_table(std::span<const UpgradeRow> rows,
                                                        std::span<const std::string_view> ids,
                                                        std::span<const UpgradeGroup> groups) {
    std::vector<std::string> errors;
    if (rows.size() < ids.size()) {
        errors.push_back("upgrade_rows_missing");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UpgradeRow& r = rows[i];
        if (!is_lower_snake(r.id)) {
            errors.push_back(join("upgrade_id_invalid", r.id));
        }
        // Compares with earlier rows only, so a pair is reported once; three copies of an id give
        // three errors.
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j].id == r.id) {
                errors.push_back(join("upgrade_id_duplicate", r.id));
            }
        }
        if (r.display.empty()) {
            errors.push_back(join("upgrade_display_required", r.id));
        }
        if (r.max_tier <= 0) {
            errors.push_back(join("upgrade_max_tier_invalid", r.id));
        }
        // Also guards the ids[i] read below, since rows may outnumber ids.
        const bool purchasable_slot = i < ids.size();
        if (purchasable_slot && r.id != ids[i]) {
            errors.push_back(join("upgrade_ids_order_mismatch", r.id));
        }
        // Equality is the error case. With 2 ids and 3 rows, rows 0 and 1 must not be retired and
        // row 2 must be.
        if (r.retired == purchasable_slot) {
            errors.push_back(join("upgrade_retired_flag_invalid", r.id));
        }
        check_scheme(r, r.gold, "gold", errors);
        check_scheme(r, r.lumber, "lumber", errors);
    }
    // Every purchasable id sits in exactly one group, and groups hold nothing else.
    for (const UpgradeGroup& group : groups) {
        for (const std::string_view member : group.ids) {
            bool listed = false;
            for (const std::string_view id : ids) {
                listed = listed || id == member;
            }
            if (!listed) {
                errors.push_back(join(join("upgrade_group_member_invalid", group.id), member));
            }
        }
    }
    for (const std::string_view id : ids) {
        // Counts occurrences, not groups, so an id listed twice within one group fails just like
        // one listed in two groups or in none.
        std::size_t seen = 0;
        for (const UpgradeGroup& group : groups) {
            for (const std::string_view member : group.ids) {
                seen += member == id ? 1U : 0U;
            }
        }
        if (seen != 1) {
            errors.push_back(join("upgrade_group_membership_invalid", id));
        }
    }
    return errors;
}

}  // namespace qv
