// One HTTP(S) GET with WinINet in its synchronous mode, with the system's proxy settings.
// - Every blocking call is bounded by time-outs on the request's handle: connecting, sending the
//   request and receiving the response headers by kOpenTimeoutInMS (a slow server is given as long
//   as the download queue gives a silent transfer), waiting for body bytes by the step's wait. A
//   server that sends no headers in that time fails the transfer; one that pauses in the body keeps
//   it running. (The name look-up has no time-out, nor has the TLS handshake under Wine, where neither
//   closing the handles from another thread nor cancelling the socket ends it.) Wine keeps the
//   time-outs a connection was opened with, so there the body waits are bounded by kOpenTimeoutInMS.
//   The worker may thus sit in a step for seconds; nobody waits for it, and it keeps the library
//   loaded until it ends.
// - The request is made with InternetConnectW and HttpOpenRequestW rather than InternetOpenUrlW,
//   so that its time-outs can be set on its handle before it is sent.
// - Redirects are followed here, one per step, rather than by WinINet, which neither limits their
//   number as asked nor refuses every scheme other than http and https.
#include "Tools/VisualHttpTransfer.h"

#include "Tools/VisualTextConversion.h"

#include <windows.h>
#include <wininet.h>

#include <new>

namespace Vavavo {

namespace {

/// WSAETIMEDOUT: what Wine's WinINet reports when the receive time-out passes in the body.
constexpr DWORD kSocketTimedOut = 10060;

std::wstring toWide(const std::string& text) {
    const size_t count = VisualTextConversion::utf8ToUtf16(text.data(), text.size(), nullptr, 0);
    std::wstring wide(count, L'\0');
    VisualTextConversion::utf8ToUtf16(text.data(), text.size(), reinterpret_cast<uint16_t*>(wide.data()),
                                      wide.size());
    return wide;
}

std::string toUtf8(const std::wstring& wide) {
    const auto* units = reinterpret_cast<const uint16_t*>(wide.data());
    const size_t count = VisualTextConversion::utf16ToUtf8(units, wide.size(), nullptr, 0);
    std::string text(count, '\0');
    VisualTextConversion::utf16ToUtf8(units, wide.size(), text.data(), text.size());
    return text;
}

bool isSecure(const std::string& url) {
    return url.size() > 8 && (url[0] | 0x20) == 'h' && (url[1] | 0x20) == 't' && (url[2] | 0x20) == 't' &&
           (url[3] | 0x20) == 'p' && (url[4] | 0x20) == 's' && url[5] == ':';
}

bool isRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void setTimeouts(HINTERNET handle, DWORD timeoutInMS, bool includingOpen) {
    const DWORD dataOptions[] = {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
    const DWORD openOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_DATA_SEND_TIMEOUT};
    for (const DWORD option : dataOptions) {
        InternetSetOptionW(handle, option, &timeoutInMS, sizeof timeoutInMS);
    }
    if (includingOpen) {
        for (const DWORD option : openOptions) {
            InternetSetOptionW(handle, option, &timeoutInMS, sizeof timeoutInMS);
        }
    }
}

/// A response header as text; false when the response has none.
bool queryHeader(HINTERNET request, DWORD query, std::wstring& value) {
    DWORD size = 0;
    HttpQueryInfoW(request, query, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return false;
    }
    value.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, query, value.data(), &size, nullptr)) {
        return false;
    }
    value.resize(size / sizeof(wchar_t));
    return true;
}

} // namespace

struct VisualHttpTransfer::Native {
    /// The address being opened: the given one, then each redirect's.
    std::string url;
    uint32_t maxBytes = 0;
    HINTERNET root = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    State state = State::kRunning;
    int redirects = 0;
    uint64_t received = 0;
    /// The announced body length; negative when none was announced.
    long long announced = -1;

    /// Connects to the current address's server and sends the request, with the time-outs on the
    /// request's own handle (Wine applies none set on the root handle, where InternetOpenUrlW would
    /// take them from).
    bool sendRequest(DWORD timeoutInMS) {
        const std::wstring address = toWide(url);
        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        // Non-zero lengths without buffers: the parts are pointed to inside the address.
        parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
        parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
        if (!InternetCrackUrlW(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
            parts.dwHostNameLength == 0) {
            return false;
        }
        const auto part = [](const wchar_t* text, DWORD length) {
            return text ? std::wstring(text, length) : std::wstring();
        };
        const std::wstring host = part(parts.lpszHostName, parts.dwHostNameLength);
        const std::wstring user = part(parts.lpszUserName, parts.dwUserNameLength);
        const std::wstring password = part(parts.lpszPassword, parts.dwPasswordLength);
        std::wstring object = part(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              part(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        // The fragment stays with the client.
        object = object.substr(0, object.find(L'#'));
        if (object.empty() || object[0] != L'/') {
            object.insert(0, L"/");
        }
        connection =
            InternetConnectW(root, host.c_str(), parts.nPort, user.empty() ? nullptr : user.c_str(),
                             password.empty() ? nullptr : password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
        if (!connection) {
            return false;
        }
        const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI |
                            INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                            (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
        request = HttpOpenRequestW(connection, L"GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0);
        if (!request) {
            return false;
        }
        setTimeouts(request, timeoutInMS, true);
        return HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    }

    /// Opens the current address; a redirect leaves the next address to open in url.
    State open() {
        if (!root) {
            root = InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            if (!root) {
                return State::kFailed;
            }
        }
        if (!sendRequest(kOpenTimeoutInMS)) {
            return State::kFailed;
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                            nullptr)) {
            return State::kFailed;
        }
        if (isRedirect(status)) {
            return redirect();
        }
        if (status < 200 || status > 299) {
            return State::kFailed;
        }
        std::wstring length;
        if (queryHeader(request, HTTP_QUERY_CONTENT_LENGTH, length)) {
            announced = 0;
            for (const wchar_t c : length) {
                if (c < L'0' || c > L'9') {
                    return State::kFailed;
                }
                // Any length of more than 18 digits is over every limit.
                announced = announced > 100000000000000000LL ? announced : announced * 10 + (c - L'0');
            }
            if (announced > static_cast<long long>(maxBytes)) {
                return State::kFailed;
            }
        }
        return State::kRunning;
    }

    State redirect() {
        std::wstring location;
        if (++redirects > kMaxRedirects || !queryHeader(request, HTTP_QUERY_LOCATION, location)) {
            return State::kFailed;
        }
        const std::wstring base = toWide(url);
        std::wstring next(base.size() + location.size() + 64, L'\0');
        DWORD length = static_cast<DWORD>(next.size());
        if (!InternetCombineUrlW(base.c_str(), location.c_str(), next.data(), &length, ICU_NO_ENCODE)) {
            return State::kFailed;
        }
        next.resize(length);
        const std::string nextUrl = toUtf8(next);
        // Only to http and https, and never from https to plain http.
        if (!isFetchableAddress(nextUrl) || (isSecure(url) && !isSecure(nextUrl))) {
            return State::kFailed;
        }
        closeRequest();
        url = nextUrl;
        return State::kRunning;
    }

    void closeRequest() {
        for (HINTERNET* handle : {&request, &connection}) {
            if (*handle) {
                InternetCloseHandle(*handle);
                *handle = nullptr;
            }
        }
    }

    /// The body ends: whole when it has the announced length (if any).
    State end() const {
        return announced < 0 || static_cast<uint64_t>(announced) == received ? State::kEnded : State::kFailed;
    }

    State read(uint32_t waitInMS, std::vector<uint8_t>& chunk) {
        setTimeouts(request, waitInMS > 0 ? waitInMS : 1, false);
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
            // Nothing arrived within the wait: the connection is still usable.
            const DWORD error = GetLastError();
            return error == ERROR_INTERNET_TIMEOUT || error == kSocketTimedOut ? State::kRunning
                                                                               : State::kFailed;
        }
        if (available == 0) {
            return end();
        }
        if (available > maxBytes - received) {
            return State::kFailed;
        }
        const size_t start = chunk.size();
        chunk.resize(start + available);
        DWORD count = 0;
        if (!InternetReadFile(request, chunk.data() + start, available, &count)) {
            chunk.resize(start);
            return State::kFailed;
        }
        chunk.resize(start + count);
        received += count;
        return count == 0 ? end() : State::kRunning;
    }
};

VisualHttpTransfer::VisualHttpTransfer(const std::string& url, uint32_t maxBytes) {
    native = new (std::nothrow) Native;
    if (!native) {
        return;
    }
    native->url = url;
    native->maxBytes = maxBytes;
    if (!isFetchableAddress(url)) {
        native->state = State::kFailed;
    }
}

VisualHttpTransfer::~VisualHttpTransfer() {
    if (!native) {
        return;
    }
    native->closeRequest();
    if (native->root) {
        InternetCloseHandle(native->root);
    }
    delete native;
}

VisualHttpTransfer::State VisualHttpTransfer::step(uint32_t waitInMS, std::vector<uint8_t>& chunk) {
    if (!native) {
        return State::kFailed;
    }
    if (native->state != State::kRunning) {
        return native->state;
    }
    // A step that fails delivers nothing.
    const size_t sizeBefore = chunk.size();
    native->state = native->request ? native->read(waitInMS, chunk) : native->open();
    if (native->state == State::kFailed) {
        chunk.resize(sizeBefore);
    }
    return native->state;
}

bool VisualHttpTransfer::setTrustedCertificatesForTesting(const std::string& pemFile) {
    return pemFile.empty();
}

} // namespace Vavavo
