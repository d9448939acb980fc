#pragma once

#include "VisualHostProtocol.h"
#include "protocol/PluginLibrary.h"

#include <string>

namespace DararizudHost {

/// The host's side of the protocol for one loaded plug-in: initialises it, keeps what it
/// registers, answers its calls and sends it visualizer messages. One thread, like a real host.
class HostSession {
public:
    HostSession() = default;
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool load(const std::string& path, std::string& error);
    void attach(PluginMainProc proc) { library.attach(proc); }
    bool isLoaded() const { return library.isLoaded(); }

    /// iTunesPluginMain("init") with this session's callback; returns the plug-in's status.
    VisualStatus initialise();

    /// Whether the plug-in called "regv", and what it registered with.
    bool isRegistered() const { return registered; }
    const VisualRegistrationRecord& registration() const { return registrationRecord; }
    const HostMessageRecord& registrationHeader() const { return registrationMessage; }

    /// Sends one message to the registered handler; -4 without a handler.
    VisualStatus send(VisualCode message, VisualPluginMessageInfo* record);

    /// The visualizer's "init" with the host connection.
    VisualStatus sendVisualInit();

    struct ShutdownStatus {
        VisualStatus visualCleanup = kVisualUnimplementedErr;
        VisualStatus mainCleanup = kVisualUnimplementedErr;
    };
    /// Visualizer "clr ", then iTunesPluginMain("clr "), then unloads. Once.
    ShutdownStatus shutdown();

    int coverArtRequests() const { return coverArtRequestCount; }
    PluginMainProc entryPoint() const { return library.entryPoint(); }

private:
    static VisualStatus appProc(void* appCookie, VisualCode message, HostMessageRecord* record);
    VisualStatus handleHostCall(VisualCode message, HostMessageRecord* record);

    PluginLibrary library;
    bool registered = false;
    VisualRegistrationRecord registrationRecord{};
    HostMessageRecord registrationMessage{};
    int coverArtRequestCount = 0;
};

} // namespace DararizudHost
