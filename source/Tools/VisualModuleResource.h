#pragma once

#include <cstdint>

namespace Vavavo {

/// Finds the resource of numeric id and type name in the plug-in's own module, which must be loaded
/// under the file name "<product name>.dll" (Windows) or "<product name>.so" (Linux). data then points
/// to its bytes inside the loaded module (never to be freed) and size is their count. False, with
/// "pluginHandle is NULL" or "resInfoHandle is NULL" in the log and data and size untouched, when the
/// module or the resource is missing. Any thread.
bool getModuleResource(uint16_t id, const char* type, const uint8_t*& data, uint32_t& size);

} // namespace Vavavo
