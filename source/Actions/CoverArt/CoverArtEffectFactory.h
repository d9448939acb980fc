#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

#include <memory>

namespace Vavavo {

class CoverArtActor;

/// Makes the effect of a type for a cover-art actor.
class CoverArtEffectFactory {
public:
    /// A new effect of the type, working for actor; null (and a log line) for a type that has no
    /// effect to make.
    static std::unique_ptr<CoverArtEffect> createEffect(CoverArtEffectType type, CoverArtActor* actor);
};

} // namespace Vavavo
