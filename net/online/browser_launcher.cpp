#include "net/online/browser_launcher.hpp"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv {
namespace {

class XdgOpenLauncher final : public BrowserLauncher {
public:
    bool open(const std::string& url) override {
        if (url.empty() || url.front() == '-') return false;
        // A child that is never waited for must not linger as a zombie: a
        // double fork would need a shell-free helper, so the parent reaps it
        // without blocking at the next launch and at exit.
        reap();
        std::string program = "xdg-open";
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
        _last = pid;
        return true;
    }
    ~XdgOpenLauncher() override { reap(); }

private:
    void reap() {
        if (_last > 0 && waitpid(_last, nullptr, WNOHANG) != 0) _last = 0;
    }
    pid_t _last = 0;
};

}  // namespace

std::unique_ptr<BrowserLauncher> BrowserLauncher::system() { return std::make_unique<XdgOpenLauncher>(); }

}  // namespace qv
