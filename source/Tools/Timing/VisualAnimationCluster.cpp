/*
 * Steps its members together in the order they were added; the report of a dying member that finds
 * all of them dead passes the death on to the enclosing collection.
 */
#include "VisualAnimationCluster.h"

namespace Vavavo {

VisualAnimationCluster* VisualAnimationCluster::clone() const {
    return new VisualAnimationCluster(*this);
}

void VisualAnimationCluster::animate() {
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (!members[index]->isDead()) {
            members[index]->animate();
        }
    }
    callAfterAnimateHook();
}

void VisualAnimationCluster::update() {
    // A member that ends here can report its death back to this cluster while the loop is still
    // running.
    for (std::size_t index = 0; index < members.size(); ++index) {
        members[index]->update();
    }
}

void VisualAnimationCluster::start() {
    for (std::size_t index = 0; index < members.size(); ++index) {
        members[index]->start();
    }
}

void VisualAnimationCluster::stop() {
    // Each member that dies reports here; the last one makes the cluster dead and tells its parent.
    for (std::size_t index = 0; index < members.size(); ++index) {
        members[index]->stop();
    }
}

void VisualAnimationCluster::handleOneCollectionItemAnimationDied() {
    // With three members, the first two deaths stop here.
    if (isDead()) {
        tellEnclosingCollection();
    }
}

} // namespace Vavavo
