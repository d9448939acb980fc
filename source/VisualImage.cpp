/*
 * Keeps a picture in a texture container and finds its dominant colours in the background. The
 * init methods fill the container and mark the image as set; drawing, filtering and size queries
 * are passed on to it. createHistogram scales the pixels down on the calling thread and hands them
 * in a job to histogramWorker, which clusters them with computeHistogram. Image and worker share
 * only the histogram slot, whose lock guards both the owner pointer and the result.
 */
#include "VisualImage.h"

#include "Tools/VisualColorTools.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualGraphics.h"
#include "VisualImageHistogram.h"
#include "VisualNotification.h"
#include "VisualTextureContainer.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualImage";
constexpr uint32_t kHistogramShortSide = 32;
constexpr size_t kMaxCentres = 128;
constexpr int kMaxIterations = 40;
// GL_BGRA (OpenGL 1.2); the Windows headers stop at 1.1.
constexpr uint32_t kBGRAFormat = 0x80E1;

// Words are 0xAARRGGBB, which is how BGRA bytes read on a little-endian machine: of 0xFF336699,
// shift 16 gives 0x33, shift 8 gives 0x66 and shift 0 gives 0x99.
uint32_t channel(uint32_t word, int shift) {
    return (word >> shift) & 0xFFu;
}

double hslSum(uint32_t word) {
    double hue = 0.0;
    double saturation = 0.0;
    double lightness = 0.0;
    VisualColorTools::convertRGBToHSL(channel(word, 16) / 255.0, channel(word, 8) / 255.0,
                                      channel(word, 0) / 255.0, hue, saturation, lightness);
    return hue + saturation + lightness;
}

uint32_t absoluteDifference(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// Folds entries whose colours lie close together, comparing each with its neighbour in the order of
// one channel (shift 16 red, 8 green, 0 blue).
Histogram mergeNearColours(Histogram entries, int shift) {
    if (entries.empty()) {
        return entries;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [shift](const HistogramEntry& a, const HistogramEntry& b) {
                         return channel(a.color, shift) > channel(b.color, shift);
                     });
    Histogram merged;
    merged.push_back(entries.front());
    for (size_t i = 1; i < entries.size(); ++i) {
        // The test uses the neighbour in the sorted list, not the blended colour, so a chain folds
        // as a whole: reds 100, 85 and 70 become one entry although the ends differ by 30,
        // provided green and blue change by less than 12 at each step.
        const uint32_t current = entries[i].color;
        const uint32_t previous = entries[i - 1].color;
        bool close = absoluteDifference(channel(current, shift), channel(previous, shift)) < 20;
        for (int other : {16, 8, 0}) {
            if (other != shift &&
                absoluteDifference(channel(current, other), channel(previous, other)) >= 12) {
                close = false;
            }
        }
        if (!close) {
            merged.push_back(entries[i]);
            continue;
        }
        HistogramEntry& last = merged.back();
        last.color = VisualColorTools::blendColors(current, last.color, last.pixelCount);
        last.pixelCount += entries[i].pixelCount;
        last.percent += entries[i].percent;
    }
    return merged;
}

} // namespace

/// The histogram and the image it belongs to, shared with the workers counting for it. The image
/// clears owner when it goes; a worker that finds it cleared drops its result.
struct VisualImage::HistogramSlot {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    VisualImage* owner = nullptr;
    std::shared_ptr<const Histogram> histogram;

    // Spins until the flag is free, so hold it briefly. It is not recursive: histogramWorker holds
    // it while posting, and code running inside that call must not ask the same image for its
    // histogram.
    void lock() {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { busy.clear(std::memory_order_release); }
};

// Belongs to createHistogram until the thread starts and to the worker afterwards. Its reference
// keeps the slot alive when the image goes first.
struct VisualImage::HistogramJob {
    std::shared_ptr<HistogramSlot> slot;
    std::vector<uint32_t> pixels;
    /// Identity of the image as it was counted; the worker must not read the image itself.
    VisualIdentifier imageIdentifier;
};

VisualImage::VisualImage()
    : textureContainer(std::make_unique<VisualTextureContainer>()),
      histogramSlot(std::make_shared<HistogramSlot>()) {
    histogramSlot->owner = this;
}

// The copy gets a slot of its own, so a worker still counting for the source reports to the source
// alone; only the histogram finished so far is taken over.
VisualImage::VisualImage(const VisualImage& other)
    : VisualObject(other),
      textureContainer(std::make_unique<VisualTextureContainer>(*other.textureContainer)), isSet(other.isSet),
      blendMode(other.blendMode), histogramSlot(std::make_shared<HistogramSlot>()) {
    histogramSlot->owner = this;
    histogramSlot->histogram = other.getHistogram();
}

VisualImage& VisualImage::operator=(const VisualImage& other) {
    if (this == &other) {
        return *this;
    }
    VisualObject::operator=(other);
    textureContainer->copy(*other.textureContainer);
    isSet = other.isSet;
    blendMode = other.blendMode;
    // Fetched before this image's lock is taken, so the two slot locks are never held together.
    std::shared_ptr<const Histogram> histogram = other.getHistogram();
    histogramSlot->lock();
    histogramSlot->histogram = std::move(histogram);
    histogramSlot->unlock();
    return *this;
}

VisualImage::~VisualImage() {
    // Waits for a worker that is storing or posting; one that comes later finds owner null.
    histogramSlot->lock();
    histogramSlot->owner = nullptr;
    histogramSlot->unlock();
}

VisualImage* VisualImage::clone() const {
    return new VisualImage(*this);
}

void VisualImage::dataLoadDidEnd(const VisualIdentifier& identifier) {
    VisualNotification notification(identifier);
    notification.setKey(kLoadingEncodedImageDataCompletedMsg);
    notification.setPointer(this);
    notification.post();
}

std::unique_ptr<VisualImage> VisualImage::createWithStyledString(VisualStyledString& styledString) {
    auto image = std::make_unique<VisualImage>();
    if (!image->initWithStyledString(styledString)) {
        return nullptr;
    }
    return image;
}

bool VisualImage::initWithStyledString(VisualStyledString& styledString) {
    const bool success = textureContainer->initWithStyledString(styledString);
    // A failure leaves isSet alone: an image that was set before still counts as set.
    if (success) {
        isSet = true;
    }
    return success;
}

bool VisualImage::initWithARGBPixelData(const uint32_t* pixels, uint32_t width, uint32_t height) {
    const bool success = textureContainer->initWithARGBPixelData(pixels, width, height);
    if (success) {
        isSet = true;
    }
    return success;
}

bool VisualImage::initWithLoadedEncodedData() {
    bool success = false;
    if (hasData()) {
        success = textureContainer->initWithEncodedData(getData(), getSize());
    }
    // Runs after a failed decode too, so another attempt needs the bytes loaded again.
    freeData();
    if (success) {
        isSet = true;
    }
    return success;
}

void VisualImage::draw(const VertexChain& chain) const {
    VisualGraphics::getInstance()->drawTexturedVertexChain(textureContainer->getTextureName(), chain,
                                                           blendMode);
}

// A stored histogram is not recounted here or in resample; that takes a new createHistogram call.
void VisualImage::applyConvolutionFilter(const VisualConvolutionFilter& filter) {
    textureContainer->applyConvolutionFilter(filter);
}

void VisualImage::resample(uint32_t width, uint32_t height) {
    textureContainer->resample(width, height);
}

uint32_t VisualImage::getWidth() const {
    return textureContainer->getImageWidth();
}

uint32_t VisualImage::getHeight() const {
    return textureContainer->getImageHeight();
}

double VisualImage::getLogicalWidth() const {
    return textureContainer->getLogicalWidth();
}

double VisualImage::getLogicalHeight() const {
    return textureContainer->getLogicalHeight();
}

void VisualImage::getHistogramSampleSize(uint32_t width, uint32_t height, uint32_t& sampleWidth,
                                         uint32_t& sampleHeight) {
    sampleWidth = kHistogramShortSide;
    sampleHeight = kHistogramShortSide;
    // Fractions are cut off: 1920 x 1080 gives 56 x 32, and 1080 x 1920 gives 32 x 56. A square
    // image, or one with a zero side, keeps 32 x 32.
    if (width > height && height > 0) {
        sampleWidth = static_cast<uint32_t>(static_cast<double>(width) / height * kHistogramShortSide);
    } else if (height > width && width > 0) {
        sampleHeight = static_cast<uint32_t>(static_cast<double>(height) / width * kHistogramShortSide);
    }
}

bool VisualImage::createHistogram() {
    auto job = std::make_unique<HistogramJob>();
    job->slot = histogramSlot;
    job->imageIdentifier = getIdentifier();
    // One read-back scaled in memory gives the same pixels as scaling a copy of the texture and
    // reading that back, at a fraction of the cost on the render thread.
    uint32_t sampleWidth = 0;
    uint32_t sampleHeight = 0;
    getHistogramSampleSize(getWidth(), getHeight(), sampleWidth, sampleHeight);
    const std::unique_ptr<uint32_t[]> pixels = textureContainer->getTexturePixels();
    const size_t count = static_cast<size_t>(sampleWidth) * sampleHeight;
    std::vector<uint32_t> sample(count);
    // If read-back or scaling fails, the job goes out without pixels: the worker then clears the
    // stored histogram and posts nothing, though this method still returns true once the thread
    // has started.
    if (pixels && VisualGraphics::getInstance()->scaleImage(
                      kBGRAFormat, static_cast<int>(getWidth()), static_cast<int>(getHeight()),
                      GL_UNSIGNED_BYTE, pixels.get(), static_cast<int>(sampleWidth),
                      static_cast<int>(sampleHeight), GL_UNSIGNED_BYTE, sample.data())) {
        job->pixels.reserve(count);
        for (uint32_t word : sample) {
            VisualColorTools::flattenOnBlack(word);
            // Drops the two lowest bits of red, green and blue, so that nearly equal shades become
            // one word: 0xFF123457 turns into 0xFF103454.
            job->pixels.push_back(word & 0xFFFCFCFCu);
        }
    }
    if (!VisualThreadingManager::createThread(&VisualImage::histogramWorker, job.get(), nullptr)) {
        VisualErrorHandling::writeLogFormat(
            "Err: Failure on VisualThreading::createThread in file: %s (line: %d) [%s])", kSourcePath, 531,
            "Vavavo::VisualImage::createHistogram");
        return false;
    }
    // The worker owns the job now and may already have deleted it, so the pointer is given up
    // without being read. After a failed start the unique_ptr frees the job instead.
    job.release();
    return true;
}

void VisualImage::histogramWorker(void* argument) {
    const std::unique_ptr<HistogramJob> job(static_cast<HistogramJob*>(argument));
    Histogram result = computeHistogram(job->pixels);
    HistogramSlot& slot = *job->slot;
    slot.lock();
    // Tested under the lock that the destructor needs to clear owner, so the image cannot go
    // between this test and the post. The counting above runs unlocked.
    if (slot.owner != nullptr) {
        slot.histogram.reset();
        if (!result.empty()) {
            slot.histogram = std::make_shared<const Histogram>(std::move(result));
            // The notification carries the histogram itself: the image may be gone by the time it is
            // handled (a track change, an effect switch).
            VisualNotification notification;
            notification.setKey(kImageHistogramCompletedMsg);
            notification.setObject(VisualImageHistogram(slot.histogram, job->imageIdentifier));
            notification.post();
        }
    }
    slot.unlock();
}

// Takes a reference under the lock and lets the caller read without it: a stored histogram is
// const, and a newer one replaces only the pointer.
std::shared_ptr<const Histogram> VisualImage::getHistogram() const {
    histogramSlot->lock();
    std::shared_ptr<const Histogram> histogram = histogramSlot->histogram;
    histogramSlot->unlock();
    return histogram;
}

// Clusters in the manner of k-means: starting centres are picked from the sorted colours, passes
// move pixels to the nearest centre and recompute the centres, and close colours are folded at the
// end.
Histogram VisualImage::computeHistogram(const std::vector<uint32_t>& input) {
    // Without pixels centreCount would be 0 and the step a division by zero.
    if (input.empty()) {
        return {};
    }
    // Sorted by the sum of hue, saturation and lightness, descending; the sums are worked out once.
    std::vector<std::pair<double, uint32_t>> keyed;
    keyed.reserve(input.size());
    for (uint32_t word : input) {
        keyed.emplace_back(hslSum(word), word);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<double, uint32_t>& a, const std::pair<double, uint32_t>& b) {
                         return a.first > b.first;
                     });
    std::vector<uint32_t> pixels;
    pixels.reserve(keyed.size());
    std::vector<uint32_t> distinct;
    for (const auto& entry : keyed) {
        pixels.push_back(entry.second);
        // Compares with the last word only. Different words can share a sum and alternate, so a
        // word may appear here more than once and give equal centres.
        if (distinct.empty() || distinct.back() != entry.second) {
            distinct.push_back(entry.second);
        }
    }

    const size_t centreCount = std::min(kMaxCentres, distinct.size());
    // Spreads the starting centres: 300 colours give 128 centres at step 2, so indices 0 to 254.
    // With 128 colours or fewer the step is 1 and every one becomes a centre.
    const size_t step = distinct.size() / centreCount;
    std::vector<uint32_t> centres(centreCount);
    for (size_t m = 0; m < centreCount; ++m) {
        centres[m] = distinct[m * step];
    }
    Histogram entries(centreCount);
    for (size_t m = 0; m < centreCount; ++m) {
        entries[m].color = centres[m];
    }
    std::vector<size_t> assignment(pixels.size(), 0);
    const double total = static_cast<double>(pixels.size());

    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        bool changed = false;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The search starts from the present centre and accepts only a strictly smaller
            // distance, so a tie does not count as a change and cannot keep the passes going.
            size_t best = assignment[i];
            double bestDistance = VisualColorTools::getColorDistance(pixels[i], centres[best]);
            for (size_t m = 0; m < centreCount; ++m) {
                const double distance = VisualColorTools::getColorDistance(pixels[i], centres[m]);
                if (distance < bestDistance) {
                    best = m;
                    bestDistance = distance;
                }
            }
            if (best != assignment[i]) {
                assignment[i] = best;
                changed = true;
            }
        }
        for (HistogramEntry& entry : entries) {
            // A centre that wins no pixel stays at colour 0 and count 0, and enters the next pass
            // as that colour.
            entry = HistogramEntry();
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            HistogramEntry& entry = entries[assignment[i]];
            // Counted first, so that 1 marks the cluster's first pixel, whose colour is taken
            // unblended. The share follows the running count: of 1792 pixels, 448 end at 25
            // percent.
            entry.pixelCount += 1;
            entry.percent = entry.pixelCount / total * 100.0;
            entry.color = entry.pixelCount == 1
                              ? pixels[i]
                              : VisualColorTools::blendColors(entry.color, pixels[i], entry.pixelCount);
        }
        for (size_t m = 0; m < centreCount; ++m) {
            centres[m] = entries[m].color;
        }
        // The entries always hold the counts of the last assignment, also when the first pass keeps it.
        if (!changed) {
            break;
        }
    }

    // Each round sorts by another channel, since in one order a third entry may lie between two
    // close colours and keep them apart.
    for (int shift : {16, 8, 0}) {
        entries = mergeNearColours(std::move(entries), shift);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const HistogramEntry& a, const HistogramEntry& b) {
        // Most frequent colour first; equal counts are ordered by colour value, not by the order
        // the folding left.
        if (a.pixelCount != b.pixelCount) {
            return a.pixelCount > b.pixelCount;
        }
        return a.color > b.color;
    });
    return entries;
}

} // namespace Vavavo
