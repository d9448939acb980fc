#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DararizudHost {

/// org.freedesktop.ScreenSaver on the session bus, served from a thread of its own, that records
/// each Inhibit ("Inhibit APP REASON -> COOKIE") and UnInhibit ("UnInhibit COOKIE") it gets.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(const std::string& objectPath = "/org/freedesktop/ScreenSaver");
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    /// Whether it owns the name on the bus; else why not.
    bool isServing() const { return serving; }
    const std::string& problem() const { return why; }

    std::vector<std::string> calls() const;
    /// Inhibitions not released yet.
    int held() const;

    struct Native;

private:
    Native* native = nullptr;
    bool serving = false;
    std::string why;
};

} // namespace DararizudHost
