#pragma once

#include <string>

namespace DararizudHost {

/// What went wrong in a script, and on which line (1-based; 0 when no line is to blame).
struct ScriptError {
    int line = 0;
    std::string message;

    /// "NAME:LINE: message", or "NAME: message" without a line.
    std::string describe(const std::string& scriptName) const {
        return line > 0 ? scriptName + ":" + std::to_string(line) + ": " + message
                        : scriptName + ": " + message;
    }
};

} // namespace DararizudHost
