// Windows page opener: the shell's "open" verb on the address, as wide text, so that the user's
// browser shows it. The shell may hand the work to extensions that need COM on the calling thread;
// the host's thread usually has it already, otherwise it is set up for the call and taken down again.
// The result of the shell is not examined. Wine's shell (8.0) reads past the end of a buffer when it
// builds the browser's command line for an address of 997 characters or more, which ends the host:
// longer addresses than kLongestShellAddress are logged and not opened.
#include "Tools/VisualPageOpener.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualTextConversion.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <vector>

namespace Vavavo {

namespace {

/// Characters of the longest address handed to the shell, below what Wine's shell takes.
constexpr size_t kLongestShellAddress = 960;

} // namespace

void VisualPageOpener::openWithSystem(const std::string& url) {
    const size_t needed = VisualTextConversion::utf8ToUtf16(url.data(), url.size(), nullptr, 0);
    if (needed == 0) {
        return;
    }
    if (needed > kLongestShellAddress) {
        VisualErrorHandling::writeLogFormat(
            "Err: Unable to open \"%s\": longer than %lu characters in file: %s (line: %d) [%s])",
            VisualErrorHandling::excerpt(url).c_str(), static_cast<unsigned long>(kLongestShellAddress),
            "..\\..\\source\\win\\VisualPageOpenerWin", __LINE__, "Vavavo::VisualPageOpener::openWithSystem");
        return;
    }
    std::vector<uint16_t> wide(needed + 1, 0);
    if (VisualTextConversion::utf8ToUtf16(url.data(), url.size(), wide.data(), needed) != needed) {
        return;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.data()), nullptr, nullptr, SW_SHOW);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

} // namespace Vavavo
