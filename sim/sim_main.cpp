// quorv_sim: the headless program of the rules. For now it checks every
// built-in catalog and prints the outcome as one JSON line.
#include <cstdio>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/inventory/inventory_catalog.hpp"
#include "sim/upgrades.hpp"

namespace {

// Hero models are generated art that the game packages beside the program;
// a build without them still plays, so their absence is reported apart from
// faults in the tables themselves.
constexpr std::string_view MISSING_MODEL_PREFIX = "hero_approved_model_missing:";

}  // namespace

int main() {
    using qv::Json;
    const std::vector<std::pair<const char*, std::vector<std::string>>> catalogs = {
        {"content", qv::ContentCatalog::validate_all()},
        {"upgrades", qv::UpgradeCatalog::validate()},
        {"heroes", qv::HeroCatalog::validate_selectable_roster()},
        {"inventory", qv::InventoryCatalog::validate_all()},
    };
    Json errors = Json::array();
    Json missing_assets = Json::array();
    Json per_catalog = Json::object();
    for (const auto& [name, found] : catalogs) {
        Json own = Json::array();
        for (const auto& e : found) {
            if (e.rfind(MISSING_MODEL_PREFIX, 0) == 0) {
                missing_assets.push_back(e);
            } else {
                errors.push_back(e);
                own.push_back(e);
            }
        }
        per_catalog[name] = {{"valid", own.empty()}, {"errors", own}};
    }
    const Json line = {{"event", "content_validation"},
                       {"valid", errors.empty()},
                       {"errors", errors},
                       {"missing_assets", missing_assets},
                       {"catalogs", per_catalog}};
    std::printf("%s\n", qv::JsonText::plain(line).c_str());
    return errors.empty() ? 0 : 1;
}
