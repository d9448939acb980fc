// Built into the test programs of LeakSanitizer builds only. Mesa's software driver keeps a small
// block in its own globals for as long as it is loaded; eglTerminate unloads the driver, and then
// LeakSanitizer finds the block with nothing pointing at it and no module to name ("<unknown
// module>"), so no suppression can match it. Loading the driver once more here, never to be
// unloaded, keeps its globals in sight: the block is reachable and our own leaks still show.
#include <dlfcn.h>
#include <link.h>

#include <string>

namespace {

struct KeepGraphicsDriver {
    KeepGraphicsDriver() {
        // The drivers live in "dri" beside Mesa's EGL library, whatever the distribution's folder.
        void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW);
        link_map* map = nullptr;
        if (egl == nullptr || dlinfo(egl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
            return; // no Mesa: nothing to keep
        }
        const std::string library = map->l_name;
        const std::string folder = library.substr(0, library.rfind('/'));
        dlopen((folder + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        dlclose(egl);
    }
};

const KeepGraphicsDriver keepGraphicsDriver;

} // namespace
