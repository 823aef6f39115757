#pragma once
// What the running program tells the online client about itself: the feature
// tags of its build, whether it runs from the development editor, its
// environment variables, its project settings and the folder of its packaged
// read-only data. `current()` reads the real process; tests build their own.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/online/runtime_project_settings.hpp"

namespace qv {

struct RuntimePlatform {
    std::vector<std::string> feature_tags;
    bool editor = false;
    std::function<std::optional<std::string>(const std::string&)> environment_variable;
    RuntimeProjectSettings settings;
    std::string packaged_data_root;

    bool has_feature(const std::string& tag) const;
    std::optional<std::string> variable(const std::string& name) const;

    // The operating-system tag ("android", "linux", ...), the tags the build
    // was given in QV_FEATURE_TAGS (comma separated), the packaged settings and
    // the packaged "data" folder.
    static RuntimePlatform current();
};

}  // namespace qv
