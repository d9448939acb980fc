// Linux: resources are a table compiled into the library. The table counts as the plug-in's only
// when the module holding it is the file "<product name>.so", as the module name decides on Windows.
// Nothing is read from disk; the library ships no resources yet (no embedded font).
#include "Tools/VisualModuleResource.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualConfiguration.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace Vavavo {

namespace {

struct ModuleResource {
    uint16_t id;
    const char* type;
    const uint8_t* bytes;
    uint32_t size;
};

/// Ends with an entry without type.
const ModuleResource kModuleResources[] = {
    {0, nullptr, nullptr, 0},
};

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

bool getModuleResource(uint16_t id, const char* type, const uint8_t*& data, uint32_t& size) {
    char moduleName[256] = {};
    std::snprintf(moduleName, sizeof(moduleName), "%s.so", VisualConfiguration::getProductName());
    Dl_info module = {};
    if (dladdr(static_cast<const void*>(kModuleResources), &module) == 0 || module.dli_fname == nullptr ||
        std::strcmp(baseName(module.dli_fname), moduleName) != 0) {
        VisualErrorHandling::writeLog("pluginHandle is NULL");
        return false;
    }
    // Type names compare without regard to letter case, as resource types do on Windows.
    for (const ModuleResource* resource = kModuleResources; type != nullptr && resource->type != nullptr;
         ++resource) {
        if (resource->id == id && strcasecmp(resource->type, type) == 0) {
            data = resource->bytes;
            size = resource->size;
            return true;
        }
    }
    VisualErrorHandling::writeLog("resInfoHandle is NULL");
    return false;
}

} // namespace Vavavo
