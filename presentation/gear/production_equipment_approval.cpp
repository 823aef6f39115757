/*
 * Decides whether a gear visual may load by trying three rules in turn: slots open to everyone, a
 * fixed tier range for the core races, then a per-race table of tiers. The status, the
 * player-facing answer and the summary all derive from that one decision, so a change to it
 * reaches them too. The tables are built on first use and not modified here.
 */
#include "presentation/gear/production_equipment_approval.hpp"

#include <algorithm>

namespace qv {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Both ends are included, so (1, 10) gives ten tiers and (1, 1) gives one.
Json tier_range(int from, int to) {
    Json out = Json::array();
    for (int t = from; t <= to; ++t) out.push_back(t);
    return out;
}

}  // namespace

const std::vector<std::string>& ProductionEquipmentApproval::runtime_slots() {
    static const std::vector<std::string> slots = {"weapon", "shield", "helmet", "armor", "wings"};
    return slots;
}

const std::vector<std::string>& ProductionEquipmentApproval::universal_runtime_slots() {
    static const std::vector<std::string> slots = {"weapon", "shield", "wings"};
    return slots;
}

const std::vector<std::string>& ProductionEquipmentApproval::core_launch_factions() {
    static const std::vector<std::string> races = {"human", "dwarf", "elf", "orc"};
    return races;
}

const std::vector<std::string>& ProductionEquipmentApproval::core_exact_replacement_slots() {
    static const std::vector<std::string> slots = {"helmet", "armor"};
    return slots;
}

const Json& ProductionEquipmentApproval::approved_exact_replacements() {
    static const Json table = {{"devil", {{"helmet", tier_range(1, 10)}, {"armor", tier_range(1, 1)}}}};
    return table;
}

std::string ProductionEquipmentApproval::normalized_slot(std::string_view slot) {
    return slot == "helm" ? std::string("helmet") : std::string(slot);
}

bool ProductionEquipmentApproval::loads_in_gallery_and_match(std::string_view slot, std::string_view faction,
                                                             int visual_tier) {
    const std::string s = normalized_slot(slot);
    // Universal slots pass before faction and tier are looked at, so the default arguments suffice
    // for them; the remaining slots need a faction and a tier of at least 0.
    if (contains(universal_runtime_slots(), s)) return true;
    if (faction.empty() || visual_tier < 0) return false;
    if (contains(core_launch_factions(), faction) && contains(core_exact_replacement_slots(), s)) {
        // The answer is final for a core race, without consulting the table: orc armor passes at
        // tier 2 and fails at 11. Devil armor goes on to the table, where only tier 1 is listed,
        // so tier 2 fails.
        return visual_tier >= 1 && visual_tier <= 10;
    }
    const Json& table = approved_exact_replacements();
    const auto race = table.find(std::string(faction));
    if (race == table.end()) return false;
    const auto tiers = race->find(s);
    if (tiers == race->end()) return false;
    return std::any_of(tiers->begin(), tiers->end(), [&](const Json& t) { return t.get<int>() == visual_tier; });
}

std::string ProductionEquipmentApproval::status_for(std::string_view faction, std::string_view slot,
                                                    int visual_tier) {
    if (!loads_in_gallery_and_match(slot, faction, visual_tier)) return REJECTED_PENDING_CONVERSION_REPLACEMENT;
    return faction == "devil" ? APPROVED_FOR_LOCKED_QA : APPROVED_FOR_RUNTIME;
}

bool ProductionEquipmentApproval::player_facing_authorized(std::string_view faction, std::string_view slot,
                                                           int visual_tier) {
    // A devil weapon loads in gallery and match yet is refused here. The explicit race test keeps
    // that so even if status_for's mapping changes.
    return faction != "devil" && status_for(faction, slot, visual_tier) == APPROVED_FOR_RUNTIME;
}

Json ProductionEquipmentApproval::summary_for(std::string_view faction) {
    Json rejected = Json::array();
    for (const auto& slot : runtime_slots()) {
        // Only tier 1 is probed, so devil armor is not listed as rejected although its higher
        // tiers are; the replacement table in the result carries the tiers.
        if (!loads_in_gallery_and_match(slot, faction, 1)) rejected.push_back(slot);
    }
    const Json& table = approved_exact_replacements();
    const auto race = table.find(std::string(faction));
    return Json{{"faction", std::string(faction)},
                {"runtime_slots", runtime_slots()},
                {"rejected_slots", rejected},
                {"approved_exact_replacements", race == table.end() ? Json::object() : *race},
                {"devil_locked_qa_only", faction == "devil"}};
}

}  // namespace qv
