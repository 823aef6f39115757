#pragma once
// Opens the system browser on a URL. The sign-in holds one through this
// interface so that tests can stand in a user agent of their own.
#include <memory>
#include <string>

namespace qv {

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Whether the browser was asked to open the URL.
    virtual bool open(const std::string& url) = 0;

    // The platform's own: on Linux "xdg-open" started with the URL as its one
    // argument (never through a shell), reaped by the system.
    static std::unique_ptr<BrowserLauncher> system();
};

}  // namespace qv
