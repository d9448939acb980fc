// A stand-in for a media player's automation server, for tests: a COM local server of the player's
// application class whose current track answers the lyrics kept in a UTF-8 file, read at each call
// (the tests change the file between reads). A missing file means no current track.
//   dararizud_stand_in_player /regserver LYRICS-FILE   registers the class (started with the file) and
//                                                      the type library in the server's resources
//   dararizud_stand_in_player /unregserver             removes both
//   dararizud_stand_in_player LYRICS-FILE -Embedding   serves, as COM starts it, until the last object
//                                                      goes (or 30 s without one)
// The objects are plain tables of functions: only the slots the plug-in calls do anything, the others
// answer E_NOTIMPL; COM's type library marshaller calls them by their place in the table.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// {DC0C2640-1415-4644-875C-6F4D769839BA}
const CLSID kApplicationClass = {
    0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
const wchar_t kClassKey[] = L"CLSID\\{DC0C2640-1415-4644-875C-6F4D769839BA}";
// {9DD6680B-3EDC-40DB-A771-E6FE4832E34A}
const IID kApplicationInterface = {
    0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
// {00D7FE99-7868-4CC7-AD9E-ACFD70D09566}
const IID kFileTrackInterface = {
    0x00D7FE99, 0x7868, 0x4CC7, {0xAD, 0x9E, 0xAC, 0xFD, 0x70, 0xD0, 0x95, 0x66}};
// The type library's own id (StandInPlayer.idl.in).
const GUID kLibrary = {0x5B1E6D2A, 0x7C4F, 0x4E8B, {0x9A, 0x31, 0x2D, 0x6C, 0x0F, 0x4B, 0x8E, 0x17}};

constexpr int kCurrentTrackSlot = 62;
constexpr int kLyricsSlot = 80;
constexpr UINT kIdleTimeoutMS = 30000;

// Any function fits a slot of this type; each is called with its own signature.
using Slot = void (*)();

std::wstring lyricsPath;
DWORD serverThread = 0;
LONG liveObjects = 0;
LONG serverLocks = 0;

void quitWhenUnused() {
    if (liveObjects == 0 && serverLocks == 0) {
        PostThreadMessageW(serverThread, WM_QUIT, 0, 0);
    }
}

/// An automation object: its table and its references. own is the interface beside IUnknown and
/// IDispatch that it answers to.
struct Object {
    const Slot* table;
    LONG references;
    const IID* own;
};

HRESULT STDMETHODCALLTYPE queryInterface(Object* self, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, *self->own)) {
        InterlockedIncrement(&self->references);
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addReference(Object* self) {
    return ULONG(InterlockedIncrement(&self->references));
}

ULONG STDMETHODCALLTYPE release(Object* self) {
    const LONG left = InterlockedDecrement(&self->references);
    if (left == 0) {
        delete self;
        --liveObjects;
        quitWhenUnused();
    }
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE typeInfoCount(Object*, UINT* count) {
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE typeInfo(Object*, UINT, LCID, ITypeInfo** info) {
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE idsOfNames(Object*, REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE invoke(Object*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE unused(Object*) {
    return E_NOTIMPL;
}

/// The file's bytes as UTF-16; false when there is no file.
bool readLyrics(std::wstring& text) {
    std::ifstream file(lyricsPath.c_str(), std::ios::binary);
    if (!file) {
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    text.clear();
    if (!bytes.empty()) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        text.resize(size_t(units));
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &text[0], units);
    }
    return true;
}

HRESULT STDMETHODCALLTYPE lyrics(Object*, BSTR* out) {
    std::wstring text;
    if (!readLyrics(text)) {
        *out = nullptr;
        return E_FAIL;
    }
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

/// A table of slots with IUnknown and IDispatch first, the one working method at its place and
/// E_NOTIMPL in between.
template <int Size> struct Table {
    Slot slots[Size];
    Table(int place, Slot method) {
        slots[0] = reinterpret_cast<Slot>(&queryInterface);
        slots[1] = reinterpret_cast<Slot>(&addReference);
        slots[2] = reinterpret_cast<Slot>(&release);
        slots[3] = reinterpret_cast<Slot>(&typeInfoCount);
        slots[4] = reinterpret_cast<Slot>(&typeInfo);
        slots[5] = reinterpret_cast<Slot>(&idsOfNames);
        slots[6] = reinterpret_cast<Slot>(&invoke);
        for (int i = 7; i < Size; ++i) {
            slots[i] = reinterpret_cast<Slot>(&unused);
        }
        slots[place] = method;
    }
};

const Table<kLyricsSlot + 1> fileTrackTable(kLyricsSlot, reinterpret_cast<Slot>(&lyrics));

Object* newObject(const Slot* table, const IID& own) {
    ++liveObjects;
    return new Object{table, 1, &own};
}

HRESULT STDMETHODCALLTYPE currentTrack(Object*, IDispatch** out) {
    std::wstring text;
    *out = readLyrics(text)
               ? reinterpret_cast<IDispatch*>(newObject(fileTrackTable.slots, kFileTrackInterface))
               : nullptr;
    return S_OK;
}

const Table<kCurrentTrackSlot + 1> applicationTable(kCurrentTrackSlot, reinterpret_cast<Slot>(&currentTrack));

// The class factory of the application, a table too: one for the process, never deleted.
HRESULT STDMETHODCALLTYPE factoryQueryInterface(Object* self, REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE factoryReference(Object*) {
    return 1;
}

HRESULT STDMETHODCALLTYPE createInstance(Object*, IUnknown* outer, REFIID iid, void** out) {
    *out = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    Object* application = newObject(applicationTable.slots, kApplicationInterface);
    const HRESULT result = queryInterface(application, iid, out);
    release(application);
    return result;
}

HRESULT STDMETHODCALLTYPE lockServer(Object*, BOOL lock) {
    serverLocks += lock ? 1 : -1;
    quitWhenUnused();
    return S_OK;
}

const Slot factoryTable[] = {reinterpret_cast<Slot>(&factoryQueryInterface),
                             reinterpret_cast<Slot>(&factoryReference),
                             reinterpret_cast<Slot>(&factoryReference),
                             reinterpret_cast<Slot>(&createInstance), reinterpret_cast<Slot>(&lockServer)};
Object factory = {factoryTable, 1, &IID_IClassFactory};

std::wstring ownPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

int registerServer(const std::wstring& lyricsFile) {
    const std::wstring command = L"\"" + ownPath() + L"\" \"" + lyricsFile + L"\"";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\LocalServer32").c_str(), 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    const LSTATUS set =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       DWORD((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ITypeLib* library = nullptr;
    if (set != ERROR_SUCCESS || FAILED(LoadTypeLibEx(ownPath().c_str(), REGKIND_REGISTER, &library))) {
        return 1;
    }
    library->Release();
    return 0;
}

int unregisterServer() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    UnRegisterTypeLib(kLibrary, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    return 0;
}

int serve() {
    serverThread = GetCurrentThreadId();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(kApplicationClass, reinterpret_cast<IUnknown*>(&factory),
                                     CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
        CoUninitialize();
        return 1;
    }
    // Started for nothing, or left by a client that died: gone after a while all the same.
    SetTimer(nullptr, 0, kIdleTimeoutMS, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && liveObjects == 0) {
            break;
        }
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring action;
    std::wstring file;
    for (int i = 1; i < count; ++i) {
        const std::wstring word = arguments[i];
        if (word == L"/regserver" || word == L"/unregserver") {
            action = word;
        } else if (!word.empty() && word[0] != L'-' && word[0] != L'/') {
            file = word;
        }
    }
    LocalFree(arguments);
    if (action == L"/regserver") {
        return file.empty() ? 2 : registerServer(file);
    }
    if (action == L"/unregserver") {
        return unregisterServer();
    }
    lyricsPath = file;
    return serve();
}
