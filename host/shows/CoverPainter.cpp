#include "shows/CoverPainter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace DararizudHost {

namespace {

/// Positions and lengths are fixed point: kUnit is the side of the cover.
constexpr int64_t kUnit = 1 << 16;

struct Colour {
    int64_t r;
    int64_t g;
    int64_t b;
};

/// Two gradient ends, two accents for the discs and bars, and the frame.
struct Palette {
    Colour from;
    Colour to;
    Colour accent;
    Colour highlight;
    Colour frame;
};

constexpr Palette kPalettes[] = {
    {{43, 16, 85}, {255, 122, 47}, {239, 71, 111}, {255, 209, 102}, {248, 241, 229}},  // dusk
    {{3, 29, 68}, {0, 150, 136}, {255, 107, 107}, {142, 249, 243}, {236, 248, 248}},   // deep sea
    {{27, 67, 50}, {149, 213, 178}, {231, 111, 81}, {233, 196, 106}, {244, 241, 222}}, // forest
    {{20, 20, 40}, {88, 70, 200}, {0, 212, 255}, {255, 0, 110}, {230, 230, 250}},      // neon
    {{110, 20, 30}, {240, 180, 60}, {30, 60, 110}, {255, 245, 200}, {40, 24, 16}},     // brass band
    {{10, 40, 90}, {90, 190, 230}, {240, 90, 40}, {255, 230, 150}, {250, 250, 245}},   // harbour
    {{60, 10, 80}, {235, 60, 140}, {250, 200, 40}, {60, 220, 190}, {20, 20, 30}},      // carnival
    {{90, 20, 50}, {250, 160, 170}, {40, 90, 120}, {255, 240, 220}, {30, 30, 30}},     // rose
};
constexpr uint32_t kPaletteCount = sizeof(kPalettes) / sizeof(kPalettes[0]);

/// A 32-bit integer hash with good avalanche (two multiply-xorshift rounds).
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/// The numbers a seed stands for, one after another; the same on every platform.
class SeedSequence {
public:
    explicit SeedSequence(uint32_t seed) : state(mix(seed ^ 0xC0DA5EEDu)) {}

    uint32_t next() {
        state += 0x9E3779B9u;
        return mix(state);
    }

    /// A number in [low, high].
    int64_t between(int64_t low, int64_t high) { return low + int64_t(next() % uint32_t(high - low + 1)); }

private:
    uint32_t state;
};

/// The largest r with r * r <= n.
int64_t squareRoot(int64_t n) {
    uint64_t value = uint64_t(n);
    uint64_t root = 0;
    uint64_t bit = uint64_t(1) << 62;
    while (bit > value) {
        bit >>= 2;
    }
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return int64_t(root);
}

int64_t clampUnit(int64_t value) {
    return std::min(std::max(value, int64_t(0)), kUnit);
}

/// From a towards b by amount (0 to kUnit).
Colour blend(const Colour& a, const Colour& b, int64_t amount) {
    return {a.r + (b.r - a.r) * amount / kUnit, a.g + (b.g - a.g) * amount / kUnit,
            a.b + (b.b - a.b) * amount / kUnit};
}

/// A palette with its channels exchanged: the same contrasts in other hues.
Palette permuted(const Palette& palette, uint32_t permutation) {
    auto swap = [permutation](const Colour& c) -> Colour {
        switch (permutation % 6) {
        case 1:
            return {c.r, c.b, c.g};
        case 2:
            return {c.g, c.r, c.b};
        case 3:
            return {c.g, c.b, c.r};
        case 4:
            return {c.b, c.r, c.g};
        case 5:
            return {c.b, c.g, c.r};
        default:
            return c;
        }
    };
    return {swap(palette.from), swap(palette.to), swap(palette.accent), swap(palette.highlight),
            swap(palette.frame)};
}

struct Disc {
    int64_t x;
    int64_t y;
    int64_t radius;
    Colour colour;
    int64_t opacity;
};

struct Bar {
    int64_t left;
    int64_t right;
    int64_t top;
};

/// Everything the seed decides, drawn from it in a fixed order.
struct Design {
    Palette palette;
    uint32_t direction;
    int64_t ringX;
    int64_t ringY;
    int64_t ringPeriod;
    int64_t ringPhase;
    std::vector<Disc> discs;
    std::vector<Bar> bars;
    int64_t barBottom;
    Colour barColour;
    int64_t frameWidth;

    explicit Design(uint32_t seed) {
        SeedSequence numbers(seed);
        // One number per statement: the order of evaluation of arguments differs between compilers.
        const uint32_t paletteIndex = numbers.next() % kPaletteCount;
        const uint32_t permutation = numbers.next();
        palette = permuted(kPalettes[paletteIndex], permutation);
        direction = numbers.next() % 4;
        ringX = numbers.between(kUnit / 5, kUnit * 4 / 5);
        ringY = numbers.between(kUnit / 5, kUnit * 3 / 5);
        ringPeriod = numbers.between(kUnit / 16, kUnit / 7);
        ringPhase = numbers.between(0, ringPeriod - 1);
        const int64_t discCount = numbers.between(2, 4);
        for (int64_t i = 0; i < discCount; ++i) {
            Disc disc;
            disc.radius = numbers.between(kUnit / 20, kUnit / 5);
            disc.x = numbers.between(kUnit / 8, kUnit * 7 / 8);
            disc.y = numbers.between(kUnit / 8, kUnit * 5 / 8);
            disc.colour = i % 2 == 0 ? palette.accent : palette.highlight;
            disc.opacity = numbers.between(kUnit * 5 / 8, kUnit * 15 / 16);
            discs.push_back(disc);
        }
        const int64_t barCount = numbers.between(5, 11);
        const int64_t left = kUnit / 8;
        const int64_t pitch = (kUnit - 2 * left) / barCount;
        barBottom = kUnit * 7 / 8;
        for (int64_t i = 0; i < barCount; ++i) {
            const int64_t height = numbers.between(kUnit / 20, kUnit * 3 / 10);
            bars.push_back(
                {left + i * pitch + pitch / 6, left + (i + 1) * pitch - pitch / 6, barBottom - height});
        }
        barColour = numbers.next() % 2 == 0 ? palette.frame : palette.highlight;
        frameWidth = kUnit / 32;
    }
};

/// How much of a pixel of the given width lies inside an edge at this signed distance (positive
/// inside): a one-pixel ramp, so that edges stay smooth at any size.
int64_t coverage(int64_t inside, int64_t pixelWidth) {
    return clampUnit(inside * kUnit / pixelWidth + kUnit / 2);
}

Colour paintPixel(const Design& design, int64_t u, int64_t v, int64_t pixelWidth) {
    const Palette& palette = design.palette;

    int64_t along = 0;
    switch (design.direction) {
    case 0:
        along = (u + v) / 2;
        break;
    case 1:
        along = (kUnit - u + v) / 2;
        break;
    case 2:
        along = (u + kUnit - v) / 2;
        break;
    default:
        along = (2 * kUnit - u - v) / 2;
        break;
    }
    Colour colour = blend(palette.from, palette.to, clampUnit(along));

    // Rings: a triangle wave of the distance, sharpened into thin crests that fade outwards.
    const int64_t dx = u - design.ringX;
    const int64_t dy = v - design.ringY;
    const int64_t distance = squareRoot(dx * dx + dy * dy);
    const int64_t phase = (distance + design.ringPhase) % design.ringPeriod;
    const int64_t wave =
        (design.ringPeriod - std::abs(2 * phase - design.ringPeriod)) * kUnit / design.ringPeriod;
    const int64_t crest = wave * wave / kUnit * wave / kUnit;
    const int64_t fade = clampUnit(kUnit - distance * 4 / 5);
    colour = blend(colour, palette.highlight, crest * fade / kUnit * 2 / 5);

    for (const Disc& disc : design.discs) {
        const int64_t ddx = u - disc.x;
        const int64_t ddy = v - disc.y;
        const int64_t reach = disc.radius + pixelWidth;
        if (std::abs(ddx) > reach || std::abs(ddy) > reach) {
            continue;
        }
        const int64_t inside = coverage(disc.radius - squareRoot(ddx * ddx + ddy * ddy), pixelWidth);
        colour = blend(colour, disc.colour, inside * disc.opacity / kUnit);
    }

    for (const Bar& bar : design.bars) {
        const int64_t across = coverage(std::min(u - bar.left, bar.right - u), pixelWidth);
        const int64_t up = coverage(std::min(v - bar.top, design.barBottom - v), pixelWidth);
        colour = blend(colour, design.barColour, across * up / kUnit * 7 / 8);
    }

    const int64_t edge = std::min(std::min(u, v), std::min(kUnit - u, kUnit - v));
    const int64_t rule = design.frameWidth + kUnit / 160;
    colour = blend(colour, palette.from, coverage(rule - edge, pixelWidth) * 3 / 4);
    colour = blend(colour, palette.frame, coverage(design.frameWidth - edge, pixelWidth));
    return colour;
}

uint8_t channel(int64_t value) {
    return uint8_t(std::min(std::max(value, int64_t(0)), int64_t(255)));
}

} // namespace

HostFrame CoverPainter::paint(uint32_t seed, uint32_t size) {
    HostFrame frame;
    if (size == 0 || size > kLargestSize) {
        return frame;
    }
    const Design design(seed);
    const int64_t pixelWidth = std::max(kUnit / size, int64_t(1));
    frame.width = size;
    frame.height = size;
    frame.pixels.resize(size_t(size) * size * 4);
    uint8_t* out = frame.pixels.data();
    for (uint32_t y = 0; y < size; ++y) {
        // The centre of the pixel.
        const int64_t v = (2 * int64_t(y) + 1) * kUnit / (2 * int64_t(size));
        for (uint32_t x = 0; x < size; ++x) {
            const int64_t u = (2 * int64_t(x) + 1) * kUnit / (2 * int64_t(size));
            const Colour colour = paintPixel(design, u, v, pixelWidth);
            out[0] = channel(colour.r);
            out[1] = channel(colour.g);
            out[2] = channel(colour.b);
            out[3] = 255;
            out += 4;
        }
    }
    return frame;
}

} // namespace DararizudHost
