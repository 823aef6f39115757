#pragma once
// What the program knows about where it runs: operating-system feature tags
// ("android", "ios", "web", "mobile", "pc", "linux", ...), the command line,
// environment variables, the processor count, the per-user data directory and
// the packaged data files. Tests build one by hand to pretend another device.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::engine {

class PlatformInfo {
public:
    // Environment variable that moves the per-user data directory (tests,
    // portable installs).
    static constexpr const char* USER_DATA_ENV = "QUORV_VELKANE_USER_DATA_DIR";

    // The running program: compile-time tags, the real environment.
    static PlatformInfo detect(int argc = 0, const char* const* argv = nullptr);

    bool has_feature(std::string_view tag) const;
    const std::vector<std::string>& feature_tags() const { return _tags; }
    void add_feature_tag(std::string tag);
    void remove_feature_tag(std::string_view tag);

    // Arguments after the program name, in order.
    const std::vector<std::string>& args() const { return _args; }
    void set_args(std::vector<std::string> args) { _args = std::move(args); }
    bool has_arg(std::string_view arg) const;

    // Overrides win over the real environment; an override of nullopt
    // hides a real variable.
    std::optional<std::string> env(std::string_view name) const;
    void set_env_override(std::string name, std::optional<std::string> value);

    // What the browser's script bridge reports where the program runs in a
    // browser: its user-agent text and touch points; nullopt elsewhere.
    struct Browser {
        std::string user_agent;
        int max_touch_points = 0;
    };
    const std::optional<Browser>& browser() const { return _browser; }
    void set_browser(std::optional<Browser> browser) { _browser = std::move(browser); }

    int processor_count() const { return _processors; }
    void set_processor_count(int count) { _processors = count > 0 ? count : 1; }

    // The folder for stored documents, created when missing; "" when none
    // can be had.
    std::string user_data_dir() const;
    void set_user_data_dir(std::string dir) { _user_dir = std::move(dir); }
    // A file in the per-user folder ("" when there is no folder).
    std::string user_path(std::string_view relative) const;
    // A packaged read-only file, located as core's DataPath does.
    std::string data_path(std::string_view relative) const;

private:
    std::vector<std::string> _tags;
    std::vector<std::string> _args;
    std::map<std::string, std::optional<std::string>, std::less<>> _env_overrides;
    std::optional<Browser> _browser;
    int _processors = 1;
    mutable std::string _user_dir;
};

}  // namespace qv::engine
