#include "VisualActorCast.h"

#include "Actors/CoverArtActor.h"

namespace Vavavo {

std::vector<std::unique_ptr<VisualActor>> VisualActorCast::createActors() {
    std::vector<std::unique_ptr<VisualActor>> cast;
    cast.push_back(std::make_unique<CoverArtActor>());
    // Track title, track lyrics and update service join here, in this order.
    return cast;
}

} // namespace Vavavo
