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

TEST_F(CoverArtEffectFactoryTest, MakesTheEffectNoneForItsActor) {
    CoverArtActor actor;
    const std::unique_ptr<CoverArtEffect> effect = CoverArtEffectFactory::createEffect(kNoneEffect, &actor);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getType(), kNoneEffect);
    EXPECT_EQ(effect->getActor(), &actor);
}

// Flag, Cuboid, Kaleidoscope, Vertigo, Slide and Plasma are known names whose effects arrive later:
// until then they make no effect, as an unknown type does.
TEST_F(CoverArtEffectFactoryTest, TypesWithoutAnEffectToMakeGiveNoneAndALogLine) {
    CoverArtActor actor;
    for (int32_t value :
         std::initializer_list<int32_t>{kUnknownEffect, kFlagEffect, kCuboidEffect, kKaleidoscopeEffect,
                                        kVertigoEffect, kSlideEffect, kPlasmaEffect, 8, -1}) {
        LogCapture capture;
        EXPECT_EQ(CoverArtEffectFactory::createEffect(static_cast<CoverArtEffectType>(value), &actor),
                  nullptr)
            << value;
        if (LogCapture::isAvailable()) {
            ASSERT_EQ(capture.texts().size(), 1u) << value;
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
