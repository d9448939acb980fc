#include "Tools/VisualRandom.h"

#include <chrono>
#include <random>

namespace Vavavo {

namespace {

std::minstd_rand& generator() {
    static std::minstd_rand engine(1u);
    return engine;
}

} // namespace

double VisualRandom::nextUnit() {
    std::minstd_rand& engine = generator();
    const double range = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min());
    return static_cast<double>(engine() - std::minstd_rand::min()) / range;
}

void VisualRandom::seed(uint32_t value) {
    // minstd_rand takes no 0 seed state; the engine maps it to 1 itself.
    generator().seed(value);
}

uint32_t VisualRandom::seedOfText(const char* text) {
    // FNV-1a: stable across platforms and runs, unlike std::hash.
    uint32_t hash = 2166136261u;
    for (const char* character = text; character != nullptr && *character != '\0'; ++character) {
        hash ^= static_cast<unsigned char>(*character);
        hash *= 16777619u;
    }
    return hash;
}

uint32_t VisualRandom::seedFromClock() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

} // namespace Vavavo
