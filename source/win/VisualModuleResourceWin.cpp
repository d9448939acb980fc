// Windows: resources of the plug-in's DLL, found by its module name with FindResource and handed
// out as locked resource memory. Looks at no other module.
#include "Tools/VisualModuleResource.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualConfiguration.h"

#include <windows.h>

#include <cstdio>

namespace Vavavo {

bool getModuleResource(uint16_t id, const char* type, const uint8_t*& data, uint32_t& size) {
    char moduleName[MAX_PATH] = {};
    std::snprintf(moduleName, sizeof(moduleName), "%s.dll", VisualConfiguration::getProductName());
    HMODULE module = GetModuleHandleA(moduleName);
    if (module == nullptr) {
        VisualErrorHandling::writeLog("pluginHandle is NULL");
        return false;
    }
    const auto numericName = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
    HRSRC resourceInfo = type != nullptr ? FindResourceA(module, numericName, type) : nullptr;
    if (resourceInfo == nullptr) {
        VisualErrorHandling::writeLog("resInfoHandle is NULL");
        return false;
    }
    HGLOBAL resource = LoadResource(module, resourceInfo);
    const void* bytes = resource != nullptr ? LockResource(resource) : nullptr;
    if (bytes == nullptr) {
        VisualErrorHandling::writeLastError("LoadResource");
        return false;
    }
    data = static_cast<const uint8_t*>(bytes);
    size = SizeofResource(module, resourceInfo);
    return true;
}

} // namespace Vavavo
