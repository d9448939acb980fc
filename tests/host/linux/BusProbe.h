#pragma once

#include <memory>
#include <string>
#include <vector>

/// The tests' own view of the session bus: a private connection from the test thread that reads
/// properties, calls methods and collects the player's signals, as an MPRIS client would.
class BusProbe {
public:
    BusProbe();
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    bool isConnected() const;
    const std::string& failure() const { return problem; }

    /// The property's value in GVariant text form with its types (such as "int64 5" or
    /// "{'xesam:title': <'Song'>}"); "error: ..." when the player does not answer.
    std::string property(const std::string& busName, const std::string& interfaceName,
                         const std::string& propertyName);
    /// The D-Bus error name a method call answers with, "" when it succeeds.
    std::string callError(const std::string& busName, const std::string& interfaceName,
                          const std::string& method, const std::string& arguments = "()");
    bool hasOwner(const std::string& busName);

    /// Signals of /org/mpris/MediaPlayer2 as "Member (arguments with types)", in the order they came: the
    /// ones so far, and waits (up to a guard of 10 s) until there are at least count of them.
    std::vector<std::string> signals(size_t count);

private:
    struct Native;
    std::unique_ptr<Native> native;
    std::string problem;
};
