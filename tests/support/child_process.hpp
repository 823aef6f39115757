/*
 * Each query pulls in what the child has written since the last one: events() drains both pipes
 * and cuts standard output into parsed lines, and event() and wait() go through it. running()
 * reaps an ended child without blocking and stores its status, so terminate() and the destructor
 * ask it first and do not signal a process id that has already been given back. No thread is
 * involved; output gathers in the pipes until a caller asks.
 */
#pragma once
// Runs one of our programs as a child process with exactly the given
// environment, reads its standard output line by line without blocking, and
// stops it by its process id (never by name).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_text.hpp"

namespace qv::test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& environment,
                 const std::vector<std::string>& arguments = {}) {
        int out[2];
        int err[2];
        // On failure pid stays -1 and both descriptors stay -1, so running() is false and later
        // reads do nothing.
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            // The arrays borrow the strings' memory, and execve needs a null pointer at the end of
            // both.
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        _out = out[0];
        _err = err[0];
        ::fcntl(_out, F_SETFL, O_NONBLOCK);
        ::fcntl(_err, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (_out >= 0) ::close(_out);
        if (_err >= 0) ::close(_err);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Standard-output lines so far, each parsed as JSON (null when not JSON).
    const std::vector<Json>& events() {
        // Standard error is emptied too, or a talkative child would block on a full pipe.
        _drain(_out, _out_text);
        _drain(_err, stderr_text);
        std::size_t nl;
        // An unfinished line waits in _out_text: "a\nb" yields "a" and keeps "b" for a later call.
        while ((nl = _out_text.find('\n')) != std::string::npos) {
            const std::string line = _out_text.substr(0, nl);
            _out_text.erase(0, nl + 1);
            lines.push_back(line);
            _events.push_back(JsonText::parse(line).value_or(Json()));
        }
        return _events;
    }
    std::optional<Json> event(const std::string& name) {
        for (const auto& e : events()) {
            // value() throws on anything but an object, so lines that were not JSON are passed
            // over first.
            if (e.is_object() && e.value("event", "") == name) return e;
        }
        return std::nullopt;
    }
    bool running() {
        if (_status) return false;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            // Exit code 3 gives 3; death by signal 9 gives 128 + 9 = 137.
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return pid > 0;
    }
    // The exit status once the process ended within the limit.
    std::optional<int> wait(int limit_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (running() && std::chrono::steady_clock::now() < end) {
            events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Reads once more for output written between the last poll and the exit. The result is
        // empty when the limit ran out first.
        events();
        return _status;
    }
    void terminate() {
        if (running()) ::kill(pid, SIGTERM);
    }

    pid_t pid = -1;
    std::vector<std::string> lines;
    std::string stderr_text;

private:
    static void _drain(int fd, std::string& into) {
        if (fd < 0) return;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
    }

    int _out = -1;
    int _err = -1;
    std::string _out_text;
    std::vector<Json> _events;
    std::optional<int> _status;
};

}  // namespace qv::test
