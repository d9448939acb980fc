/*
 * Drives one plug-in through its life: load or attach, initialise, messages, shutdown. During
 * initialise the plug-in is given appProc and this session as cookie; its calls come back through
 * appProc to handleHostCall, which stores the registration. Until that has happened, send refuses
 * every message.
 */
#include "protocol/HostSession.h"

#include <cstring>

namespace DararizudHost {

HostSession::~HostSession() {
    shutdown();
}

bool HostSession::load(const std::string& path, std::string& error) {
    return library.load(path, error);
}

VisualStatus HostSession::initialise() {
    if (!library.isLoaded()) {
        return kVisualUnimplementedErr;
    }
    PluginInitRecord record;
    std::memset(&record, 0, sizeof(record));
    record.appCookie = this;
    record.appProc = &HostSession::appProc;
    return library.entryPoint()(kPluginInitMessage, &record, nullptr);
}

// Static, so that it fits a plain function pointer; the cookie leads back to the session. The
// session must therefore stay at its address, and it cannot be copied.
VisualStatus HostSession::appProc(void* appCookie, VisualCode message, HostMessageRecord* record) {
    auto* session = static_cast<HostSession*>(appCookie);
    if (session == nullptr) {
        return kVisualParamErr;
    }
    return session->handleHostCall(message, record);
}

VisualStatus HostSession::handleHostCall(VisualCode message, HostMessageRecord* record) {
    if (record == nullptr) {
        return kVisualParamErr;
    }
    switch (message) {
    case kHostRegisterVisualPluginMessage:
        // Both are copied, so nothing here depends on the plug-in's record after the call. A
        // second registration replaces the first.
        registrationMessage = *record;
        registrationRecord = record->u.registration;
        registered = true;
        return kVisualNoErr;
    case kHostRequestCoverArtMessage:
        ++coverArtRequestCount;
        return kVisualNoErr;
    default:
        return kVisualUnimplementedErr;
    }
}

VisualStatus HostSession::send(VisualCode message, VisualPluginMessageInfo* record) {
    if (!registered || registrationRecord.handler == nullptr) {
        return kVisualUnimplementedErr;
    }
    return registrationRecord.handler(message, record, registrationRecord.refCon);
}

VisualStatus HostSession::sendVisualInit() {
    VisualPluginMessageInfo info;
    std::memset(&info, 0, sizeof(info));
    info.init.appCookie = this;
    info.init.appProc = &HostSession::appProc;
    // The plug-in must write 0 here; start from something else to see that it does.
    info.init.refCon = &info;
    const VisualStatus status = send(kVisualPluginInitMessage, &info);
    // The handler's own reference from "init" replaces the registered one, and send passes it with
    // each later message. It is taken over whatever the status is.
    registrationRecord.refCon = info.init.refCon;
    return status;
}

// With no library loaded, both statuses keep their default, kVisualUnimplementedErr.
HostSession::ShutdownStatus HostSession::shutdown() {
    ShutdownStatus status;
    if (!library.isLoaded()) {
        return status;
    }
    if (registered) {
        // Like every handler message from the host, with its (here empty) message record.
        VisualPluginMessageInfo info;
        std::memset(&info, 0, sizeof(info));
        // The handler's code may lie in the library, so it has to be called before the unload.
        status.visualCleanup = send(kVisualPluginCleanupMessage, &info);
    }
    status.mainCleanup = library.entryPoint()(kPluginCleanupMessage, nullptr, nullptr);
    library.unload();
    registered = false;
    return status;
}

} // namespace DararizudHost
