#include "Actions/CoverArt/CoverArtEffectFactory.h"

#include "Actions/CoverArt/CoverArtEffectNone.h"
#include "Tools/VisualErrorHandling.h"

#include <new>

namespace Vavavo {

namespace {
constexpr const char* kSourcePath = "..\\..\\source\\Actions\\CoverArt\\CoverArtEffectFactory";
}

std::unique_ptr<CoverArtEffect> CoverArtEffectFactory::createEffect(CoverArtEffectType type,
                                                                    CoverArtActor* actor) {
    switch (type) {
    case kNoneEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectNone(actor));
    case kFlagEffect:
    case kCuboidEffect:
    case kKaleidoscopeEffect:
    case kVertigoEffect:
    case kSlideEffect:
    case kPlasmaEffect:
        // Known names whose effects are not built yet: no effect, as for an unknown type.
    case kUnknownEffect:
    default:
        break;
    }
    VisualErrorHandling::writeLogFormat("Unknown CoverArtEffectType in file: %s (line: %d) [%s])",
                                        kSourcePath, __LINE__, "Vavavo::CoverArtEffectFactory::createEffect");
    return nullptr;
}

} // namespace Vavavo
