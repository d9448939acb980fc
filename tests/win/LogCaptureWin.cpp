// The event log cannot be read back in-process (and Wine keeps no log): the Windows line shapes are
// checked end to end through Wine's event-log trace instead.
#include "LogCapture.h"

LogCapture::LogCapture() = default;
LogCapture::~LogCapture() = default;
bool LogCapture::isAvailable() {
    return false;
}
std::vector<LogCapture::Line> LogCapture::lines() const {
    return {};
}
std::vector<std::string> LogCapture::texts() const {
    return {};
}
bool LogCapture::leftSyslogSettingsAlone() const {
    return false;
}
