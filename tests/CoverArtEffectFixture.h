#pragma once

#include "CoverArtFixture.h"

#include <memory>

// The cover-art fixture with an actor whose effect (chosen by the preferences before makeActor) is
// an Effect, reached through effect.
template <typename Effect> class CoverArtEffectFixture : public CoverArtFixture {
protected:
    void makeActor() {
        actor = std::make_unique<Vavavo::CoverArtActor>();
        effect = dynamic_cast<Effect*>(actor->getEffect());
        ASSERT_NE(effect, nullptr);
    }

    // A new actor whose cover arrived at start, after the 5000 ms of its fade-in.
    void makeActorWithCoverFadedIn(const Vavavo::VisualImage& image, int64_t start = 0) {
        makeActor();
        at(start);
        deliverCover(*actor, image);
        frameAt(start + 5000);
    }

    std::unique_ptr<Vavavo::CoverArtActor> actor;
    Effect* effect = nullptr; // the actor's
};
