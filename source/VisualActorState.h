#pragma once

#include <cstdint>

namespace Vavavo {

/// Whether the stage draws an actor. Only kVisActNoShow keeps an actor from being asked to show;
/// an actor that is off still shows and decides itself what that means (a fade-out, nothing).
enum VisualActorState : int32_t {
    kVisActUndefinedState = 0,
    kVisActOff = 1,
    kVisActOn = 2,
    kVisActNoShow = 3
};

} // namespace Vavavo
