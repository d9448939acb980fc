/*
 * Swaps a null entries pointer for a fresh empty histogram on construction, which lets getEntries
 * dereference it unchecked; clone copies the pointer and the identity, not the entries themselves.
 */
#include "VisualImageHistogram.h"

#include <utility>

namespace Vavavo {

VisualImageHistogram::VisualImageHistogram(std::shared_ptr<const Histogram> histogramEntries,
                                           const VisualIdentifier& identifierOfImage)
    : entries(histogramEntries ? std::move(histogramEntries) : std::make_shared<const Histogram>()),
      imageIdentifier(identifierOfImage) {}

VisualImageHistogram::~VisualImageHistogram() = default;

VisualImageHistogram* VisualImageHistogram::clone() const {
    return new VisualImageHistogram(*this);
}

} // namespace Vavavo
