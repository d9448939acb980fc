// Windows: GDI+ decodes the PNG; pixels are read one by one as ARGB.
#include "PngReader.h"

// GDI+ needs the Windows and COM declarations first.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

bool PngReader::read(const std::string& path, DararizudHost::HostFrame& frame, std::string& error) {
    GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    ULONG_PTR token = 0;
    // Startup has to succeed before any other GDI+ call, and its token is needed for the shutdown
    // below.
    if (GdiplusStartup(&token, &input, nullptr) != Ok) {
        error = "GDI+ did not start";
        return false;
    }
    // With -1 the count includes the terminating null, so "a.png" gives 6. A failed conversion
    // gives 0, and the buffer then holds a single null, an empty path.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    GpBitmap* bitmap = nullptr;
    bool ok = GdipCreateBitmapFromFile(wide.c_str(), &bitmap) == Ok;
    if (ok) {
        UINT width = 0;
        UINT height = 0;
        GdipGetImageWidth(bitmap, &width);
        GdipGetImageHeight(bitmap, &height);
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(size_t(width) * height * 4);
        // ok is part of both loop conditions, so the first pixel that cannot be read ends the
        // whole scan. The frame then keeps its size and the pixels read so far.
        for (UINT y = 0; y < height && ok; ++y) {
            for (UINT x = 0; x < width && ok; ++x) {
                ARGB colour = 0;
                ok = GdipBitmapGetPixel(bitmap, static_cast<INT>(x), static_cast<INT>(y), &colour) == Ok;
                uint8_t* pixel = &frame.pixels[(size_t(y) * width + x) * 4];
                // ARGB packs alpha in the top byte, while the frame wants R, G, B, A: 0xFF102030
                // is stored as 10 20 30 FF.
                pixel[0] = static_cast<uint8_t>(colour >> 16);
                pixel[1] = static_cast<uint8_t>(colour >> 8);
                pixel[2] = static_cast<uint8_t>(colour);
                pixel[3] = static_cast<uint8_t>(colour >> 24);
            }
        }
        // The bitmap must go before GdiplusShutdown, which ends the use of GDI+ objects.
        GdipDisposeImage(bitmap);
    }
    GdiplusShutdown(token);
    if (!ok) {
        error = "GDI+ cannot read " + path;
    }
    return ok;
}
