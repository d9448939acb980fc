#include "VisualMain.h"

#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualConfiguration.h"

#include <cstring>
#include <exception>

namespace Vavavo {

namespace {

constexpr int kAppProcLock = 10;
constexpr int kAppCookieLock = 11;
constexpr const char* kSourcePath = "..\\..\\source\\VisualMain";

void* appCookie = nullptr;
HostAppProc appProc = nullptr;

VisualStatus callHost(void* cookie, HostAppProc proc, VisualCode code, uint32_t majorVersion,
                      uint32_t minorVersion, const VisualRegistrationRecord* payload) {
    if (proc == nullptr) {
        return kVisualUnimplementedErr;
    }
    HostMessageRecord record;
    std::memset(&record, 0, sizeof(record));
    record.majorVersion = majorVersion;
    record.minorVersion = minorVersion;
    record.messageInfoSize = sizeof(HostMessageRecord);
    if (payload != nullptr) {
        record.u.registration = *payload;
    }
    return proc(cookie, code, &record);
}

void writeMissingRecord(VisualCode message, int line) {
    VisualErrorHandling::writeLogFormat(
        "Err: Message %d arrived without its record in file: %s (line: %d) [%s])", static_cast<int>(message),
        kSourcePath, line, "Vavavo::VisualMain::VisualPluginHandler");
}

} // namespace

void VisualMain::setHostConnection(void* cookie, HostAppProc proc) {
    VisualThreadingManager::lock(kAppCookieLock);
    appCookie = cookie;
    VisualThreadingManager::unlock(kAppCookieLock);
    VisualThreadingManager::lock(kAppProcLock);
    appProc = proc;
    VisualThreadingManager::unlock(kAppProcLock);
}

void* VisualMain::getAppCookie() {
    VisualThreadingManager::lock(kAppCookieLock);
    void* cookie = appCookie;
    VisualThreadingManager::unlock(kAppCookieLock);
    return cookie;
}

HostAppProc VisualMain::getAppProc() {
    VisualThreadingManager::lock(kAppProcLock);
    HostAppProc proc = appProc;
    VisualThreadingManager::unlock(kAppProcLock);
    return proc;
}

void VisualMain::fillRegistrationRecord(VisualRegistrationRecord& registration) {
    std::memset(&registration, 0, sizeof(registration));
    registration.options = kVisualRegistrationOptions;
    uint32_t count = 0;
    const uint16_t* showName = VisualConfiguration::getShowNameUTF16(count);
    const uint32_t maxCount = sizeof(registration.name.units) / sizeof(registration.name.units[0]) - 1;
    if (count > maxCount) {
        count = maxCount;
    }
    registration.name.units[0] = static_cast<VisualUniChar>(count);
    if (showName != nullptr && count > 0) {
        std::memcpy(&registration.name.units[1], showName, count * sizeof(uint16_t));
    }
    registration.version[0] = VisualConfiguration::getMajorVersionBCD();
    registration.version[1] = VisualConfiguration::getMinorVersionBCD();
    registration.version[2] = kVisualReleaseStage;
    registration.version[3] = VisualConfiguration::getRevisionVersion();
    registration.handler = &VisualMain::VisualPluginHandler;
    registration.refCon = nullptr;
    registration.creator = kVisualCreatorCode;
    registration.timeBetweenDataInMS = 5;
    registration.numWaveformChannels = 2;
    registration.numSpectrumChannels = 2;
    registration.minWidth = 64;
    registration.minHeight = 64;
    registration.maxWidth = 0;
    registration.maxHeight = 0;
}

VisualStatus VisualMain::registerWithHost(void* cookie, HostAppProc proc) {
    VisualRegistrationRecord registration;
    fillRegistrationRecord(registration);
    return callHost(cookie, proc, kHostRegisterVisualPluginMessage, kHostRegisterMajorVersion,
                    kHostRegisterMinorVersion, &registration);
}

VisualStatus VisualMain::requestCoverArtFromHost() {
    return callHost(getAppCookie(), getAppProc(), kHostRequestCoverArtMessage, kHostCoverArtMajorVersion,
                    kHostCoverArtMinorVersion, nullptr);
}

void VisualMain::disposeAll() {
    VisualThreadingManager::dispose();
    VisualConfiguration::dispose();
    VisualTiming::dispose();
}

VisualStatus VisualMain::VisualPluginHandler(VisualCode message, VisualPluginMessageInfo* record, void*) {
    VisualStatus status = kVisualNoErr;
    try {
        VisualTiming::update();
        switch (message) {
        case kVisualPluginInitMessage:
            if (record == nullptr) {
                writeMissingRecord(message, __LINE__);
                return kVisualParamErr;
            }
            setHostConnection(record->init.appCookie, record->init.appProc);
            record->init.refCon = nullptr;
            break;
        case kVisualPluginCleanupMessage:
            disposeAll();
            break;
        case kVisualPluginEnableMessage:
        case kVisualPluginDisableMessage:
        case kVisualPluginIdleMessage:
            break;
        case kVisualPluginDisplayChangedMessage:
            status = kVisualUnimplementedErr;
            break;
        case kVisualPluginConfigureMessage:
        case kVisualPluginActivateMessage:
        case kVisualPluginWindowChangedMessage:
        case kVisualPluginDeactivateMessage:
        case kVisualPluginPulseMessage:
        case kVisualPluginDrawMessage:
        case kVisualPluginFrameChangedMessage:
        case kVisualPluginPlayMessage:
        case kVisualPluginChangeTrackMessage:
        case kVisualPluginSetPositionMessage:
        case kVisualPluginStopMessage:
        case kVisualPluginCoverArtMessage:
            // The show is not built yet: say so instead of pretending to handle it.
            status = kVisualUnimplementedErr;
            break;
        default:
            VisualErrorHandling::writeLogFormat("Err: Unhandled message %d in file: %s (line: %d) [%s])",
                                                static_cast<int>(message), kSourcePath, 526,
                                                "Vavavo::VisualMain::VisualPluginHandler");
            status = kVisualUnimplementedErr;
            break;
        }
    } catch (const std::exception& exception) {
        VisualErrorHandling::writeLogFormat("Err: %s in file: %s (line: %d) [%s])", exception.what(),
                                            kSourcePath, 526, "Vavavo::VisualMain::VisualPluginHandler");
        status = kVisualUnimplementedErr;
    } catch (...) {
        status = kVisualUnimplementedErr;
    }
    return status;
}

} // namespace Vavavo

extern "C" DARARIZUD_EXPORT VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record,
                                                          void*) {
    try {
        switch (message) {
        case kPluginInitMessage:
            if (record == nullptr) {
                Vavavo::VisualErrorHandling::writeLogFormat(
                    "Err: Message %d arrived without its record in file: %s (line: %d) [%s])",
                    static_cast<int>(message), "..\\..\\source\\VisualMain", __LINE__, "iTunesPluginMain");
                return kVisualParamErr;
            }
            return Vavavo::VisualMain::registerWithHost(record->appCookie, record->appProc);
        case kPluginCleanupMessage:
        case kPluginIdleMessage:
        case kPluginPrepareToQuitMessage:
            return kVisualNoErr;
        default:
            return kVisualUnimplementedErr;
        }
    } catch (...) {
        // Nothing may leave the library by exception.
        return kVisualUnimplementedErr;
    }
}
