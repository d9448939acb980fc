#pragma once

#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualObject.h"

#include <memory>

namespace Vavavo {

/// A finished colour histogram together with the identity of the image it was counted for: what
/// kImageHistogramCompletedMsg carries. A value of its own, so that the notification stays valid while
/// it waits in the queue, whatever happens to the image meanwhile. Copies share the (immutable)
/// entries. Made on the histogram worker, read on the render thread.
class VisualImageHistogram : public VisualObject {
public:
    VisualImageHistogram(std::shared_ptr<const Histogram> entries, const VisualIdentifier& imageIdentifier);
    VisualImageHistogram(const VisualImageHistogram& other) = default;
    VisualImageHistogram& operator=(const VisualImageHistogram& other) = default;
    ~VisualImageHistogram() override;

    VisualImageHistogram* clone() const override;

    /// The entries, most frequent colour first; never null (empty when made from nothing).
    const Histogram& getEntries() const { return *entries; }
    /// Identity of the image the histogram was counted for (copies of an image share it).
    const VisualIdentifier& getImageIdentifier() const { return imageIdentifier; }

private:
    std::shared_ptr<const Histogram> entries;
    VisualIdentifier imageIdentifier;
};

} // namespace Vavavo
