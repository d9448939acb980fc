/*
 * Turns a cover effect type into a newly allocated effect object bound to the given actor, which
 * the caller then owns through the returned pointer. A type without a case of its own is logged
 * and gives null.
 */
#include "Actions/CoverArt/CoverArtEffectFactory.h"

#include "Actions/CoverArt/CoverArtEffectCuboid.h"
#include "Actions/CoverArt/CoverArtEffectFlag.h"
#include "Actions/CoverArt/CoverArtEffectKaleidoscope.h"
#include "Actions/CoverArt/CoverArtEffectNone.h"
#include "Actions/CoverArt/CoverArtEffectPlasma.h"
#include "Actions/CoverArt/CoverArtEffectSlide.h"
#include "Actions/CoverArt/CoverArtEffectVertigo.h"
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
        // Allocation does not throw here, as in the other cases: when memory runs out the
        // constructor is not run and the caller receives null without a log line, so the result
        // has to be checked for known types too.
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectNone(actor));
    case kFlagEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectFlag(actor));
    case kCuboidEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectCuboid(actor));
    case kKaleidoscopeEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectKaleidoscope(actor));
    case kVertigoEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectVertigo(actor));
    case kSlideEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectSlide(actor));
    case kPlasmaEffect:
        return std::unique_ptr<CoverArtEffect>(new (std::nothrow) CoverArtEffectPlasma(actor));
    // The explicit unknown type and a value outside the enumeration both leave the switch here and
    // reach the log call below.
    case kUnknownEffect:
    default:
        break;
    }
    VisualErrorHandling::writeLogFormat("Unknown CoverArtEffectType in file: %s (line: %d) [%s])",
                                        kSourcePath, __LINE__, "Vavavo::CoverArtEffectFactory::createEffect");
    return nullptr;
}

} // namespace Vavavo
