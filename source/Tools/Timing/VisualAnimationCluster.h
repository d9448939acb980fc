#pragma once

#include "Tools/Timing/VisualAnimationCollection.h"

namespace Vavavo {

/// Runs its members side by side; dies when the last of them has died. Render thread only.
class VisualAnimationCluster : public VisualAnimationCollection {
public:
    VisualAnimationCluster() = default;
    VisualAnimationCluster(const VisualAnimationCluster& other) = default;
    VisualAnimationCluster& operator=(const VisualAnimationCluster& other) = default;
    ~VisualAnimationCluster() override = default;

    VisualAnimationCluster* clone() const override;

    /// Animates every member that is not dead, then calls the after-animate hook.
    void animate() override;
    void update() override;
    void start() override;
    void stop() override;
    /// When every member is dead, tells the enclosing collection.
    void handleOneCollectionItemAnimationDied() override;
};

} // namespace Vavavo
