// Windows lyrics: the host application's automation server (COM, local server). Only two methods
// are used, called through their vtable slots: the application's current track (slot 62) and the
// file track's lyrics (slot 80). Where no such server is registered the text stays empty.
#include "Tools/VisualLyricsReader.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

namespace Vavavo {

namespace {

// {DC0C2640-1415-4644-875C-6F4D769839BA}
const CLSID kApplicationClass = {
    0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
// {9DD6680B-3EDC-40DB-A771-E6FE4832E34A}
const IID kApplicationInterface = {
    0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
// {00D7FE99-7868-4CC7-AD9E-ACFD70D09566}
const IID kFileTrackInterface = {
    0x00D7FE99, 0x7868, 0x4CC7, {0xAD, 0x9E, 0xAC, 0xFD, 0x70, 0xD0, 0x95, 0x66}};

constexpr int kCurrentTrackSlot = 62;
constexpr int kLyricsSlot = 80;

using GetObjectMethod = HRESULT(STDMETHODCALLTYPE*)(IUnknown* self, IUnknown** result);
using GetTextMethod = HRESULT(STDMETHODCALLTYPE*)(IUnknown* self, BSTR* result);

template <typename Method> Method methodAt(IUnknown* object, int slot) {
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Method>(table[slot]);
}

class ComApartment {
public:
    ComApartment() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool isInitialised() const { return initialised; }

private:
    bool initialised;
};

// The class's local server as registered (HKEY_CLASSES_ROOT merges the user's and the machine's).
const wchar_t kApplicationServerKey[] = L"CLSID\\{DC0C2640-1415-4644-875C-6F4D769839BA}\\LocalServer32";

// Asked before COM is started: without a server there is nothing to read, and Wine's COM leaves
// two registry handles open for every failed activation of an unregistered class. The player that
// loads the plug-in has its bitness, so its server is registered in this process's registry view
// (naming a view explicitly would make Wine open a new root handle each time).
bool isServerRegistered() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kApplicationServerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

void release(IUnknown*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

VisualString VisualLyricsReader::readLyricsOfCurrentTrack() {
    VisualString text;
    if (!isServerRegistered()) {
        return text;
    }
    ComApartment apartment;
    if (!apartment.isInitialised()) {
        return text;
    }
    IUnknown* application = nullptr;
    IUnknown* track = nullptr;
    IUnknown* fileTrack = nullptr;
    try {
        if (SUCCEEDED(CoCreateInstance(kApplicationClass, nullptr, CLSCTX_LOCAL_SERVER, kApplicationInterface,
                                       reinterpret_cast<void**>(&application))) &&
            application != nullptr &&
            SUCCEEDED(methodAt<GetObjectMethod>(application, kCurrentTrackSlot)(application, &track)) &&
            track != nullptr &&
            SUCCEEDED(track->QueryInterface(kFileTrackInterface, reinterpret_cast<void**>(&fileTrack))) &&
            fileTrack != nullptr) {
            BSTR lyrics = nullptr;
            if (SUCCEEDED(methodAt<GetTextMethod>(fileTrack, kLyricsSlot)(fileTrack, &lyrics)) &&
                lyrics != nullptr) {
                text = VisualString(reinterpret_cast<const uint16_t*>(lyrics),
                                    static_cast<int32_t>(SysStringLen(lyrics)));
                SysFreeString(lyrics);
            }
        }
    } catch (...) {
        text = VisualString();
    }
    release(fileTrack);
    release(track);
    release(application);
    return text;
}

} // namespace Vavavo
