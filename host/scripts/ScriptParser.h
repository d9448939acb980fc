#pragma once

#include "scripts/ScriptCommand.h"
#include "scripts/ScriptError.h"

#include <string>
#include <vector>

namespace DararizudHost {

/// Reads host scripts: one command per line; words, "quoted strings" (UTF-8, escapes \" \\ \n \t)
/// and key=value or key="value" arguments; '#' where a word could start begins a comment. The
/// commands are listed in host/README.md and by dararizud-host --help.
class ScriptParser {
public:
    /// Parses the whole script; stops at the first faulty line and tells which in error.
    static bool parse(const std::string& script, std::vector<ScriptCommand>& commands, ScriptError& error);

    /// Parses one line (without its line end); false with a message when it is faulty. A blank or
    /// comment line gives no command (returns true, isCommand false).
    static bool parseLine(const std::string& line, int lineNumber, ScriptCommand& command, bool& isCommand,
                          std::string& error);

    /// The summary of the commands for --help.
    static const char* commandSummary();
};

} // namespace DararizudHost
