// Windows: MPRIS is a D-Bus interface and Windows players publish nothing of the kind (the plug-in
// reads lyrics through the player's automation server there). Nothing is published; start() fails
// without a reason, so the host says nothing about it.
#include "follow/MprisPublisher.h"

namespace DararizudHost {

struct MprisPublisher::Native {};

MprisPublisher::MprisPublisher() = default;
MprisPublisher::~MprisPublisher() = default;

bool MprisPublisher::start(std::string& error) {
    error.clear();
    return false;
}

void MprisPublisher::stop() {}

bool MprisPublisher::isPublishing() const {
    return false;
}

std::string MprisPublisher::busName() const {
    return std::string();
}

void MprisPublisher::publish(const State&) {}

void MprisPublisher::publishPosition(int64_t, bool) {}

void MprisPublisher::announceSeek() {}

} // namespace DararizudHost
