/*
 * Builds the actors in one fixed sequence, which is also their drawing order, so moving a
 * push_back changes the picture. The vector owns them; init is still to come.
 */
#include "VisualActorCast.h"

#include "Actors/CoverArtActor.h"
#include "Actors/TrackLyricsActor.h"
#include "Actors/TrackTitleActor.h"
#include "Actors/UpdateServiceActor.h"

namespace Vavavo {

std::vector<std::unique_ptr<VisualActor>> VisualActorCast::createActors() {
    std::vector<std::unique_ptr<VisualActor>> cast;
    cast.push_back(std::make_unique<CoverArtActor>());
    cast.push_back(std::make_unique<TrackTitleActor>());
    cast.push_back(std::make_unique<TrackLyricsActor>());
    cast.push_back(std::make_unique<UpdateServiceActor>());
    return cast;
}

} // namespace Vavavo
