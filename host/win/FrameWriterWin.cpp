// Windows: frames are written as PNG files through GDI+ (its flat interface and PNG encoder).
// Writes 24-bit RGB only (alpha is dropped); no other formats, no metadata.
#include "FrameWriter.h"

// GDI+ needs the Windows and COM declarations first.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <vector>

namespace DararizudHost {

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// UTF-8 to UTF-16 for the wide file name GDI+ takes. With -1 as the input length the count
// includes the terminating zero: "a.png" gives 6, and the final resize leaves 5. When the
// conversion fails, the single placeholder character is cut off and the result is empty.
std::wstring widen(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    }
    wide.resize(wide.size() - 1);
    return wide;
}

bool findPngEncoder(CLSID& clsid) {
    UINT count = 0;
    UINT size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) {
        return false;
    }
    // size is in bytes and exceeds count structures, because the strings they point to, MimeType
    // among them, lie in the same block. The buffer must therefore live as long as the entries are
    // read; the CLSID is copied out by value.
    std::vector<uint8_t> buffer(size);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, size, encoders) != Ok) {
        return false;
    }
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType != nullptr && lstrcmpW(encoders[i].MimeType, L"image/png") == 0) {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

/// GDI+ for the length of one call.
class GdiplusSession {
public:
    GdiplusSession() {
        GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        input.DebugEventCallback = nullptr;
        // With the background thread left on, GdiplusStartup accepts a null output argument.
        input.SuppressBackgroundThread = FALSE;
        input.SuppressExternalCodecs = FALSE;
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    ~GdiplusSession() {
        // Shutdown has to pair with a successful startup; after a failed one the token is not
        // valid to pass.
        if (started) {
            GdiplusShutdown(token);
        }
    }
    // A copy would shut the same token down twice.
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool isStarted() const { return started; }

private:
    ULONG_PTR token = 0;
    bool started = false;
};

} // namespace

bool FrameWriter::writePng(const HostFrame& frame, const std::string& path, std::string& error) {
    // The size_t cast makes the product 64-bit on a 64-bit build, so large dimensions do not wrap
    // before the comparison. Four bytes per pixel are required, as the loop below reads by
    // coordinates without further checks.
    if (frame.isEmpty() || frame.pixels.size() < size_t(frame.width) * frame.height * 4) {
        error = "there is no frame to save";
        return false;
    }
    // Declared before the bitmap is made and destroyed on return, so GDI+ stays up for every call
    // below.
    GdiplusSession gdiplus;
    CLSID encoder;
    if (!gdiplus.isStarted() || !findPngEncoder(encoder)) {
        error = "cannot write '" + path + "': GDI+ or its PNG encoder is not available";
        return false;
    }
    // 24-bit rows are B, G, R, padded to four bytes.
    const size_t stride = (size_t(frame.width) * 3 + 3) & ~size_t(3);
    // A width of 5 needs 15 bytes a row, rounded up to a stride of 16; the vector starts zeroed,
    // so the spare byte is 0.
    std::vector<uint8_t> bgr(stride * frame.height);
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* in = frame.pixel(x, y);
            uint8_t* out = &bgr[y * stride + x * 3];
            // Red and blue trade places, and the fourth byte of the source pixel is not read.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    GpBitmap* bitmap = nullptr;
    // GDI+ does not copy these pixels: bgr must stay alive and unresized until the bitmap is
    // disposed.
    if (GdipCreateBitmapFromScan0(static_cast<INT>(frame.width), static_cast<INT>(frame.height),
                                  static_cast<INT>(stride), PixelFormat24bppRGB, bgr.data(), &bitmap) != Ok) {
        error = "cannot write '" + path + "': GDI+ cannot make the bitmap";
        return false;
    }
    const Status status = GdipSaveImageToFile(bitmap, widen(path).c_str(), &encoder, nullptr);
    // Disposed before the status is looked at, so a failed save frees the bitmap too, and while
    // the session is still running.
    GdipDisposeImage(bitmap);
    if (status != Ok) {
        error = "cannot write '" + path + "': GDI+ status " + std::to_string(static_cast<int>(status));
        return false;
    }
    return true;
}

} // namespace DararizudHost
