#pragma once

#include "VisualActor.h"

#include <memory>
#include <vector>

namespace Vavavo {

/// Which actors the stage is made of. Adding an actor means adding it here, in its drawing place;
/// the stage itself stays as it is.
class VisualActorCast {
public:
    /// Newly constructed actors in drawing order: cover art, track title, track lyrics, update
    /// service, as far as they exist. Not yet initialised; the caller owns them.
    static std::vector<std::unique_ptr<VisualActor>> createActors();
};

} // namespace Vavavo
