// Windows: the fake plug-in replaces the host window's procedure to see WM_CHAR, as the real
// plug-in does, and fills the client area with GDI. One window at a time; no redraw on WM_PAINT.
#include "FakeWindow.h"

#include <windows.h>

namespace {

// These are file-wide because Windows calls the procedure as a plain function, with no object of
// ours passed along.
HWND window = nullptr;
WNDPROC previousProcedure = nullptr;
std::string typed;
// WM_CHAR brings UTF-16 one unit at a time, so a character above U+FFFF takes two messages. The
// first half waits here; 0 means that none is waiting.
WCHAR pendingHighSurrogate = 0;

// Writes one to four bytes, by the size of the value. U+20AC takes the third branch and gives E2
// 82 AC.
void appendUTF8(std::string& out, uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

LRESULT CALLBACK fakeProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        const auto unit = static_cast<WCHAR>(wParam);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHighSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHighSurrogate != 0) {
            // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendUTF8(typed, 0x10000 + ((pendingHighSurrogate - 0xD800u) << 10) + (unit - 0xDC00u));
            pendingHighSurrogate = 0;
        } else {
            appendUTF8(typed, unit);
        }
        // Like a plug-in, it keeps its own keys and passes the others on to the host.
        if (unit == 'i' || unit == 'd') {
            // The key is already in typed; returning here only keeps it from the host's procedure.
            return 1;
        }
    }
    return CallWindowProcW(previousProcedure, handle, message, wParam, lParam);
}

} // namespace

bool FakeWindow::attach(void* handle, std::string& error) {
    // Puts back the procedure of an earlier attach first. Otherwise attaching the same window
    // twice would save fakeProcedure as its own predecessor, and it would call itself without end.
    detach();
    window = static_cast<HWND>(handle);
    previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&fakeProcedure)));
    if (previousProcedure == nullptr) {
        error = "cannot replace the window procedure: error " + std::to_string(GetLastError());
        window = nullptr;
        return false;
    }
    return true;
}

void FakeWindow::detach() {
    if (window != nullptr && previousProcedure != nullptr) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
    }
    window = nullptr;
    previousProcedure = nullptr;
}

bool FakeWindow::isAttached() {
    return window != nullptr;
}

void FakeWindow::fill(uint8_t red, uint8_t green, uint8_t blue) {
    if (window == nullptr) {
        return;
    }
    HDC context = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(RGB(red, green, blue));
    FillRect(context, &client, brush);
    DeleteObject(brush);
    // GDI may batch drawing calls; the flush has them carried out before fill returns.
    GdiFlush();
    ReleaseDC(window, context);
}

void FakeWindow::requestClose() {
    if (window != nullptr) {
        // Posted, not sent, so this returns at once and the host handles the close from its own
        // message loop.
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

std::string FakeWindow::takeTypedText() {
    std::string text;
    // The swap leaves typed empty, so each call returns just the text since the one before.
    text.swap(typed);
    return text;
}
