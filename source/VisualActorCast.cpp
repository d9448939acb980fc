#include "VisualActorCast.h"

namespace Vavavo {

std::vector<std::unique_ptr<VisualActor>> VisualActorCast::createActors() {
    std::vector<std::unique_ptr<VisualActor>> cast;
    // Cover art, track title, track lyrics and update service join here, in this order.
    return cast;
}

} // namespace Vavavo
