/*
 * Checks both outcomes of the effect factory. A type that names an effect must give an object that
 * reports that same type and the actor it was made for; the other values tried must give null and
 * exactly one log line. No cover is delivered, because creation alone is looked at.
 */
#include "Actions/CoverArt/CoverArtEffectFactory.h"

#include "CoverArtFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace Vavavo;

namespace {
class CoverArtEffectFactoryTest : public CoverArtFixture {};
} // namespace

TEST_F(CoverArtEffectFactoryTest, MakesTheEffectOfEveryNamedTypeForItsActor) {
    CoverArtActor actor;
    for (CoverArtEffectType type : {kNoneEffect, kFlagEffect, kCuboidEffect, kKaleidoscopeEffect,
                                    kVertigoEffect, kSlideEffect, kPlasmaEffect}) {
        const std::unique_ptr<CoverArtEffect> effect = CoverArtEffectFactory::createEffect(type, &actor);
        ASSERT_NE(effect, nullptr) << type;
        EXPECT_EQ(effect->getType(), type);
        EXPECT_EQ(effect->getActor(), &actor);
    }
}

TEST_F(CoverArtEffectFactoryTest, TypesWithoutAnEffectToMakeGiveNoneAndALogLine) {
    CoverArtActor actor;
    for (int32_t value : std::initializer_list<int32_t>{kUnknownEffect, 8, -1}) {
        // A new capture for each value, so that the count of one line belongs to this call alone.
        LogCapture capture;
        EXPECT_EQ(CoverArtEffectFactory::createEffect(static_cast<CoverArtEffectType>(value), &actor),
                  nullptr)
            << value;
        if (LogCapture::isAvailable()) {
            ASSERT_EQ(capture.texts().size(), 1u) << value;
            // Finding the text at position 0 makes this a prefix test, which leaves the line
            // number after it open.
            EXPECT_EQ(
                capture.texts()[0].rfind("Unknown CoverArtEffectType in file: "
                                         "..\\..\\source\\Actions\\CoverArt\\CoverArtEffectFactory (line: ",
                                         0),
                0u)
                << value;
            EXPECT_NE(capture.texts()[0].find("[Vavavo::CoverArtEffectFactory::createEffect])"),
                      std::string::npos);
        }
    }
}
