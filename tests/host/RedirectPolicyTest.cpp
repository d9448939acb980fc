// Where a redirect of a cover download may lead: the scope of every kind of address, and the one
// step refused, from a public server to the machine itself or its network.
#include "follow/RedirectPolicy.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DararizudHost;
using Scope = RedirectPolicy::Scope;

namespace {

// The address is only a label for failure messages and may carry a remark; scopeOf sees nothing
// but the bytes, in network order.
struct ScopeCase {
    const char* address;
    std::vector<uint8_t> bytes;
    Scope scope;
};

// Builds 16 bytes the way "::" does in a written address: start fills the front, end the back,
// zeroes the gap. Neither may be longer than 16 bytes. For example {0xfe, 0x80} and {1} give
// fe80::1, and two empty lists give "::".
std::vector<uint8_t> ipv6(std::vector<uint8_t> start, std::vector<uint8_t> end = {}) {
    std::vector<uint8_t> bytes(16, 0);
    std::copy(start.begin(), start.end(), bytes.begin());
    std::copy(end.begin(), end.end(), bytes.end() - std::ptrdiff_t(end.size()));
    return bytes;
}

} // namespace

TEST(RedirectPolicyTest, TellsTheScopeOfEveryKindOfAddress) {
    // Ranges are tried on both sides of their borders: 172.16 and 172.31 are private, 172.15 and
    // 172.32 public. An IPv4 address wrapped as ::ffff:a.b.c.d takes the scope of the inner
    // address, so the wrapping cannot turn loopback into public. A length that is neither 4 nor 16
    // counts as private.
    const std::vector<ScopeCase> cases = {
        {"93.184.216.34", {93, 184, 216, 34}, Scope::kPublic},
        {"8.8.8.8", {8, 8, 8, 8}, Scope::kPublic},
        {"127.0.0.1", {127, 0, 0, 1}, Scope::kLoopback},
        {"127.255.0.9", {127, 255, 0, 9}, Scope::kLoopback},
        {"0.0.0.0 (reaches the machine itself)", {0, 0, 0, 0}, Scope::kLoopback},
        {"169.254.169.254 (a cloud's metadata service)", {169, 254, 169, 254}, Scope::kLinkLocal},
        {"10.1.2.3", {10, 1, 2, 3}, Scope::kPrivate},
        {"172.16.0.1", {172, 16, 0, 1}, Scope::kPrivate},
        {"172.31.255.255", {172, 31, 255, 255}, Scope::kPrivate},
        {"172.32.0.1", {172, 32, 0, 1}, Scope::kPublic},
        {"172.15.0.1", {172, 15, 0, 1}, Scope::kPublic},
        {"192.168.1.20", {192, 168, 1, 20}, Scope::kPrivate},
        {"192.169.1.20", {192, 169, 1, 20}, Scope::kPublic},
        {"100.64.0.1 (shared by carriers)", {100, 64, 0, 1}, Scope::kPrivate},
        {"100.128.0.1", {100, 128, 0, 1}, Scope::kPublic},
        {"::1", ipv6({}, {1}), Scope::kLoopback},
        {"::", ipv6({}), Scope::kLoopback},
        {"::2", ipv6({}, {2}), Scope::kPublic},
        {"fe80::1", ipv6({0xfe, 0x80}, {1}), Scope::kLinkLocal},
        {"febf::1", ipv6({0xfe, 0xbf}, {1}), Scope::kLinkLocal},
        {"fec0::1 (site-local)", ipv6({0xfe, 0xc0}, {1}), Scope::kPrivate},
        {"fd12:3456::1", ipv6({0xfd, 0x12, 0x34, 0x56}, {1}), Scope::kPrivate},
        {"fc00::1", ipv6({0xfc, 0x00}, {1}), Scope::kPrivate},
        {"2001:db8::1", ipv6({0x20, 0x01, 0x0d, 0xb8}, {1}), Scope::kPublic},
        {"::ffff:127.0.0.1", ipv6({}, {0xff, 0xff, 127, 0, 0, 1}), Scope::kLoopback},
        {"::ffff:192.168.0.1", ipv6({}, {0xff, 0xff, 192, 168, 0, 1}), Scope::kPrivate},
        {"::ffff:93.184.216.34", ipv6({}, {0xff, 0xff, 93, 184, 216, 34}), Scope::kPublic},
        {"an address of 5 bytes", {1, 2, 3, 4, 5}, Scope::kPrivate},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RedirectPolicy::scopeOf(c.bytes.data(), c.bytes.size()), c.scope);
    }
    // No bytes at all also count as private, although the length of 4 is a valid one. An address
    // that cannot be read is thus never taken for a public one, and a redirect from a public
    // server to it is refused.
    EXPECT_EQ(RedirectPolicy::scopeOf(nullptr, 4), Scope::kPrivate);
}

TEST(RedirectPolicyTest, RefusesOnlyRedirectsFromAPublicServerToAnyOther) {
    const Scope all[] = {Scope::kPublic, Scope::kLoopback, Scope::kLinkLocal, Scope::kPrivate};
    for (Scope from : all) {
        for (Scope to : all) {
            SCOPED_TRACE(std::string(RedirectPolicy::nameOf(from)) + " to " + RedirectPolicy::nameOf(to));
            // Of the 16 pairs only three are refused: public to loopback, to link-local and to
            // private. A server that is not public itself may lead anywhere.
            const bool refused = from == Scope::kPublic && to != Scope::kPublic;
            EXPECT_EQ(RedirectPolicy::allows(from, to), !refused);
        }
    }
}
