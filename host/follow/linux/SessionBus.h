#pragma once

#include <string>

namespace DararizudHost {

/// The session bus's address, "" when there is none; never launches a bus (GLib's own lookup would
/// spawn dbus-launch). Linux.
std::string sessionBusAddress();

} // namespace DararizudHost
