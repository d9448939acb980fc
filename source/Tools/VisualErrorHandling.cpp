/*
 * Sends each line through writeLog, which adds the product name; writeLastError builds on
 * writeLogFormat, which formats first and drops the line if formatting fails.
 */
#include "VisualErrorHandling.h"

#include "VisualConfiguration.h"
#include "VisualSystemLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Vavavo {

void VisualErrorHandling::writeLog(const char* text) {
    if (text == nullptr) {
        return;
    }
    VisualSystemLog::write(VisualConfiguration::getProductName(), text);
}

void VisualErrorHandling::writeLogFormat(const char* format, ...) {
    char stackBuffer[512];
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf uses up arguments, so the second pass needs its own copy, ended on every
    // path out.
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(stackBuffer, sizeof(stackBuffer), format, arguments);
    va_end(arguments);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    // needed excludes the terminating null: 511 characters fit the 512-byte buffer, 512 take the
    // heap path.
    if (static_cast<size_t>(needed) < sizeof(stackBuffer)) {
        va_end(copy);
        writeLog(stackBuffer);
        return;
    }
    // Long lines (a path, a long description) are written whole rather than cut.
    std::string line(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, copy);
    va_end(copy);
    line.resize(static_cast<size_t>(needed));
    writeLog(line.c_str());
}

void VisualErrorHandling::writeLastError(const char* operationName) {
    // Read first, because later calls could overwrite the thread's last error.
    const int code = VisualSystemLog::lastErrorCode();
    const std::string text = VisualSystemLog::errorText(code);
    writeLogFormat("%s failed with error %d: %s", operationName ? operationName : "", code, text.c_str());
}

} // namespace Vavavo

namespace Vavavo {

std::string VisualErrorHandling::excerpt(const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < kExcerptLength; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    // 24 bytes pass without dots; 25 give 27 characters.
    if (text.size() > kExcerptLength) {
        shown += "...";
    }
    return shown;
}

} // namespace Vavavo
