// Windows: no session bus; the plug-in reads lyrics from the player's automation server.
#include "follow/PrivateSessionBus.h"

namespace DararizudHost {

struct PrivateSessionBus::Native {};

PrivateSessionBus::PrivateSessionBus() : native(std::make_unique<Native>()) {}

PrivateSessionBus::~PrivateSessionBus() = default;

bool PrivateSessionBus::start(std::string& error) {
    error.clear();
    return false;
}

void PrivateSessionBus::stop() {}

std::string PrivateSessionBus::address() const {
    return std::string();
}

} // namespace DararizudHost
