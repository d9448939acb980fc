// Windows: frames are encoded as PNG through GDI+ (its flat interface and PNG encoder), saved to
// a stream on global memory. Encodes 24-bit RGB only (alpha is dropped); no other formats, no metadata.
#include "media/FrameWriter.h"

// GDI+ needs the Windows and COM declarations first.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>

#include <gdiplus.h>

namespace DararizudHost {

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// Fills clsid only when it returns true. GDI+ is asked twice: first for the number of encoders and
// the bytes their list takes, then for the list itself.
bool findPngEncoder(CLSID& clsid) {
    UINT count = 0;
    UINT size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) {
        return false;
    }
    // The size is more than count times sizeof(ImageCodecInfo): the strings that MimeType and the
    // other members point to lie in the same block. It must stay alive while the entries are read.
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
    // A failed start leaves started false, so the destructor does not shut down what never ran.
    GdiplusSession() {
        GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        input.DebugEventCallback = nullptr;
        input.SuppressBackgroundThread = FALSE;
        input.SuppressExternalCodecs = FALSE;
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    // GDI+ objects must be gone before the shutdown. encodePng disposes its bitmap by hand before
    // it returns, and this runs only at that return.
    ~GdiplusSession() {
        if (started) {
            GdiplusShutdown(token);
        }
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool isStarted() const { return started; }

private:
    ULONG_PTR token = 0;
    bool started = false;
};

/// The bytes a stream holds, from its start.
bool readStream(IStream* stream, std::vector<uint8_t>& bytes) {
    STATSTG stat;
    // The limit keeps the size within one Read, whose length is a 32-bit ULONG.
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK || stat.cbSize.QuadPart > 0x7FFFFFFF) {
        return false;
    }
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start;
    start.QuadPart = 0;
    ULONG read = 0;
    // Saving leaves the position behind the last byte written, so reading has to go back to the
    // start. An empty stream skips Read, and 0 read bytes then match the size 0.
    return stream->Seek(start, STREAM_SEEK_SET, nullptr) == S_OK &&
           (bytes.empty() || stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read) == S_OK) &&
           read == bytes.size();
}

} // namespace

bool FrameWriter::encodePng(const HostFrame& frame, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    if (!holdsPixels(frame)) {
        error = "there is no frame to encode";
        return false;
    }
    GdiplusSession gdiplus;
    CLSID encoder;
    if (!gdiplus.isStarted() || !findPngEncoder(encoder)) {
        error = "GDI+ or its PNG encoder is not available";
        return false;
    }
    // 24-bit rows are B, G, R, padded to four bytes.
    const size_t stride = (size_t(frame.width) * 3 + 3) & ~size_t(3);
    // A width of 5 has 15 bytes of pixels and a stride of (15 + 3) & ~3 = 16; the padding byte
    // stays zero.
    std::vector<uint8_t> bgr(stride * frame.height);
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* in = frame.pixel(x, y);
            uint8_t* out = &bgr[y * stride + x * 3];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    GpBitmap* bitmap = nullptr;
    // GDI+ does not copy the pixels here: bgr must outlive the bitmap.
    if (GdipCreateBitmapFromScan0(static_cast<INT>(frame.width), static_cast<INT>(frame.height),
                                  static_cast<INT>(stride), PixelFormat24bppRGB, bgr.data(), &bitmap) != Ok) {
        error = "GDI+ cannot make the bitmap";
        return false;
    }
    IStream* stream = nullptr;
    // TRUE makes the stream own its global memory, which the last Release frees.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) {
        GdipDisposeImage(bitmap);
        error = "cannot make a stream in memory";
        return false;
    }
    const Status status = GdipSaveImageToStream(bitmap, stream, &encoder, nullptr);
    // The bitmap is not needed once the save has returned, whatever its status, so both outcomes
    // share this one disposal.
    GdipDisposeImage(bitmap);
    bool ok = status == Ok;
    if (!ok) {
        error = "GDI+ cannot encode the frame: status " + std::to_string(static_cast<int>(status));
    } else if (!readStream(stream, bytes)) {
        error = "cannot read the encoded frame back from its stream";
        // A failed read may have resized or partly filled bytes; the caller gets them empty on
        // failure.
        bytes.clear();
        ok = false;
    }
    stream->Release();
    return ok;
}

} // namespace DararizudHost
