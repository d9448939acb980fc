/*
 * Compares two tracks field by field, serial included, so equal texts under a new serial count as
 * a change.
 */
#include "follow/MprisPublisher.h"

namespace DararizudHost {

bool MprisPublisher::Track::operator==(const Track& other) const {
    return serial == other.serial && title == other.title && artist == other.artist && album == other.album &&
           lengthInUs == other.lengthInUs && artPath == other.artPath && lyrics == other.lyrics;
}

} // namespace DararizudHost
