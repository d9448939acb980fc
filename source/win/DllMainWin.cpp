// Windows: the DLL's entry point, which gives back at unload what the statically linked C++ runtime
// keeps for the life of the module. A player loads and unloads the plug-in each time the user picks
// a visualizer, so whatever stays behind adds up in the player's process.
#include <windows.h>

#include <cstddef> // names the C++ library (__GLIBCXX__)

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// libstdc++'s emergency pool for exceptions thrown while memory is short (72 KiB on 64-bit),
// allocated when the module starts and otherwise freed only by a C library that knows to call this.
void __freeres() noexcept;
} // namespace __gnu_cxx
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // reserved is null when the module is unloaded by FreeLibrary and not when the process ends, whose
    // memory goes anyway. Nothing of the module runs after this but its own static destructors, which
    // throw nothing.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
#if defined(__GLIBCXX__)
        __gnu_cxx::__freeres();
#endif
    }
    return TRUE;
}
