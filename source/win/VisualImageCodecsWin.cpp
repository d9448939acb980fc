// Windows image codecs: starts GDI+ (version 1, no debug callback, background thread and external
// codecs not suppressed) and shuts it down with the token. Decoding itself lives in the image code.
#include "VisualImageCodecs.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

namespace Vavavo {

bool VisualImageCodecs::start(uintptr_t& token) {
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    ULONG_PTR started = 0;
    if (Gdiplus::GdiplusStartup(&started, &input, nullptr) != Gdiplus::Ok) {
        token = 0;
        return false;
    }
    token = static_cast<uintptr_t>(started);
    return true;
}

void VisualImageCodecs::stop(uintptr_t token) {
    Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(token));
}

} // namespace Vavavo
