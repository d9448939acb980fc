/*
 * Sorts a raw address into the scope that allows() judges redirects by. The ranges are tested one
 * after another, and an address that none of them matches is public.
 */
#include "follow/RedirectPolicy.h"

namespace DararizudHost {

namespace {

RedirectPolicy::Scope scopeOfIpv4(const uint8_t* a) {
    using Scope = RedirectPolicy::Scope;
    if (a[0] == 127 || a[0] == 0) {
        return Scope::kLoopback;
    }
    if (a[0] == 169 && a[1] == 254) {
        return Scope::kLinkLocal;
    }
    // The masks keep the bits of the prefix: 172.31 passes since 31 & 0xf0 is 16, 172.32 does not;
    // 100.64 to 100.127 pass.
    if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
        (a[0] == 100 && (a[1] & 0xc0) == 64)) {
        return Scope::kPrivate;
    }
    return Scope::kPublic;
}

} // namespace

RedirectPolicy::Scope RedirectPolicy::scopeOf(const uint8_t* address, size_t size) {
    if (address == nullptr || (size != 4 && size != 16)) {
        // An address that cannot be read is thus refused as the target of a public server's
        // redirect.
        return Scope::kPrivate;
    }
    if (size == 4) {
        return scopeOfIpv4(address);
    }
    bool leadingZeros = true;
    for (size_t i = 0; i < 10; ++i) {
        leadingZeros = leadingZeros && address[i] == 0;
    }
    if (leadingZeros && address[10] == 0xff && address[11] == 0xff) {
        return scopeOfIpv4(address + 12);
    }
    bool zerosTo15 = leadingZeros && address[10] == 0 && address[11] == 0;
    for (size_t i = 12; i < 15; ++i) {
        zerosTo15 = zerosTo15 && address[i] == 0;
    }
    if (zerosTo15 && (address[15] == 0 || address[15] == 1)) {
        return Scope::kLoopback; // :: and ::1
    }
    if (address[0] == 0xfe && (address[1] & 0xc0) == 0x80) {
        return Scope::kLinkLocal;
    }
    if ((address[0] & 0xfe) == 0xfc || (address[0] == 0xfe && (address[1] & 0xc0) == 0xc0)) {
        return Scope::kPrivate;
    }
    return Scope::kPublic;
}

const char* RedirectPolicy::nameOf(Scope scope) {
    switch (scope) {
    case Scope::kPublic:
        return "public";
    case Scope::kLoopback:
        return "loopback";
    case Scope::kLinkLocal:
        return "link-local";
    case Scope::kPrivate:
        break;
    }
    return "private";
}

} // namespace DararizudHost
