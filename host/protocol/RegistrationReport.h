#pragma once

#include "VisualHostProtocol.h"

#include <string>

namespace DararizudHost {

/// Text of what a plug-in registered, the same on every platform so that runs can be compared.
class RegistrationReport {
public:
    static std::string format(const HostMessageRecord& header, const VisualRegistrationRecord& registration);

    /// UTF-8 of a counted UTF-16 string, never reading past its 255 characters.
    static std::string countedStringToUTF8(const VisualCountedString& string);
};

} // namespace DararizudHost
