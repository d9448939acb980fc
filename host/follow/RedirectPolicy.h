#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace DararizudHost {

/// Where a redirect of a cover download may lead. Art a player names directly is fetched wherever it
/// is (media servers on the local network and on the player's own machine are real), but a public
/// server may not send the host on to the machine itself or its network: that way a web page that a
/// browser publishes as artwork could reach services that only trust local callers. Pure; any thread.
class RedirectPolicy {
public:
    enum class Scope { kPublic, kLoopback, kLinkLocal, kPrivate };

    /// The scope of an IPv4 (4 bytes) or IPv6 (16 bytes) address in network order. Loopback:
    /// 127.0.0.0/8, ::1, and the unspecified 0.0.0.0/8 and ::, which reach the machine itself.
    /// Link-local: 169.254.0.0/16, fe80::/10. Private: 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16,
    /// the shared 100.64.0.0/10, fc00::/7 and the old site-local fec0::/10. An IPv4 address mapped into
    /// IPv6 (::ffff:a.b.c.d) has the scope of the IPv4 one. Any other size counts as private.
    static Scope scopeOf(const uint8_t* address, size_t size);

    /// Whether a redirect from a server at one scope may lead to a server at another: everything but
    /// public to any other.
    static bool allows(Scope from, Scope to) { return from != Scope::kPublic || to == Scope::kPublic; }

    /// "public", "loopback", "link-local", "private".
    static const char* nameOf(Scope scope);
};

} // namespace DararizudHost
