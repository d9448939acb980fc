#pragma once

#include <cstdint>
#include <string>

namespace Vavavo {

/// The two rules by which measuring and drawing text choose their font: the face name that reaches
/// the system and the font height in pixels. Pure functions apart from the log line.
class VisualFontDescription {
public:
    /// Longest face name taken from a style; longer ones are replaced by kFallbackFaceName.
    static constexpr uint32_t kMaxFontNameLength = 32;
    /// What the system's face-name field holds (it keeps one byte for the terminator).
    static constexpr uint32_t kMaxFaceNameLength = 31;
    static constexpr const char* kFallbackFaceName = "Arial";

    /// The face name for fontName: kFallbackFaceName for names over kMaxFontNameLength bytes (reported
    /// with the caller's source path, line and function), else the name cut to kMaxFaceNameLength
    /// bytes at a character boundary. Null counts as "".
    static std::string faceNameFor(const char* fontName, const char* sourcePath, int line,
                                   const char* functionName);

    /// Cell height in pixels of a font of points at dotsPerInch: the points truncated to an integer,
    /// times dotsPerInch / 72, rounded as multiplyDivide does. NaN counts as 0 points.
    static int32_t cellHeightForPoints(double points, int32_t dotsPerInch);

    /// number * numerator / denominator rounded to the nearest integer, halves away from zero, with a
    /// 64-bit intermediate; -1 when denominator is 0 or the result does not fit 32 bits (the
    /// system's multiply-divide).
    static int32_t multiplyDivide(int32_t number, int32_t numerator, int32_t denominator);
};

} // namespace Vavavo
