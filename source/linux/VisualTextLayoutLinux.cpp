// Linux: measures and draws text with Pango on Cairo image surfaces, in fonts of a fontconfig
// configuration of the plug-in's own (the host's stays untouched); unknown faces fall back to the
// closest installed one. Of X11 it reads only the Xft.dpi resource; all calls on the render thread.
#include "VisualTextLayout.h"

#include "Tools/VisualTextConversion.h"
#include "VisualGraphicsCore.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Vavavo {

namespace {

// Lays out UTF-16 text with Pango, to measure it or to paint it into a pixel buffer, and answers
// questions about font families. One shared TextEngine, built on first use, holds the font map and
// the cached proportions of faces. layOut turns a font height into an em size, a cell height and a
// baseline through those proportions; measure and render both go through it and space lines by the
// cell height, so sizes and pixels agree. Fonts from addPrivateFont join the same configuration,
// which also clears the cached proportions. If the engine cannot start, layouts fail.
constexpr int32_t kDefaultDotsPerInch = 96;
/// The cell height the system gives a font whose height is left at 0.
constexpr int32_t kDefaultCellHeight = 16;
/// Glyphs are rasterised whole: a font of absurd size must not ask for gigabytes.
constexpr int32_t kLargestCellHeight = 4096;
constexpr double kReferenceEmSize = 1024.0;
constexpr int kTabColumns = 8;
constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kSpace = 32;

/// Proportions of a face, measured once at a large size.
struct FaceMetrics {
    // These defaults serve a face that cannot be loaded or reports no usable figures. The cell is
    // ascent plus descent.
    double cellPerEm = 1.164;
    // Places the baseline below the top of the cell: 16 * 0.797 rounds to 13 pixels.
    double ascentPerCell = 0.797;
    double averageCharWidthPerEm = 0.55;
};

/// The font map, its configuration and one context, alive as long as the library.
struct TextEngine {
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::map<std::string, FaceMetrics> faceMetrics;
    /// Memory files that hold the private fonts; their paths must stay valid while fonts are in use.
    std::vector<int> privateFontFiles;

    // A failed step returns early and leaves context null, so isReady stays false. config may
    // still be set, which is enough for listing and looking up families.
    TextEngine() {
        config = FcInitLoadConfigAndFonts();
        if (config == nullptr) {
            return;
        }
        fontMap = pango_cairo_font_map_new();
        if (fontMap == nullptr || !isFontconfigMap()) {
            return;
        }
        // Set before the context exists and fonts load, so that Pango searches this configuration
        // instead of the process's default one.
        pango_fc_font_map_set_config(fcFontMap(), config);
        context = pango_font_map_create_context(fontMap);
        if (context == nullptr) {
            return;
        }
        // Greyscale antialiasing like the system's antialiased quality; whole-pixel advances.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context, kDefaultDotsPerInch);
    }

    // The Pango objects go first, then the configuration, and the memory files last, since the
    // private fonts' paths lead to these descriptors.
    ~TextEngine() {
        if (context != nullptr) {
            g_object_unref(context);
        }
        if (fontMap != nullptr) {
            g_object_unref(fontMap);
        }
        if (config != nullptr) {
            FcConfigDestroy(config);
        }
        for (int file : privateFontFiles) {
            close(file);
        }
    }

    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // context is the last object made, so a non-null one means that config and fontMap exist too.
    bool isReady() const { return context != nullptr; }

    // Pango's Cairo font map can have a backend other than fontconfig. fcFontMap casts without a
    // check, so this test must pass first.
    bool isFontconfigMap() const {
        return g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(fontMap),
                                          pango_fc_font_map_get_type()) != 0;
    }

    PangoFcFontMap* fcFontMap() const { return reinterpret_cast<PangoFcFontMap*>(fontMap); }

    // Measures a face once at an em of 1024 pixels, where rounding matters little, and keeps
    // ratios that scale to other sizes. The returned reference is valid until the cache is
    // cleared, by a later miss at 64 entries or by addPrivateFont.
    const FaceMetrics& metricsFor(const std::string& family) {
        auto found = faceMetrics.find(family);
        if (found != faceMetrics.end()) {
            return found->second;
        }
        // Face names come from the preferences: keep the cache small whatever they hold.
        if (faceMetrics.size() >= 64) {
            faceMetrics.clear();
        }
        FaceMetrics metrics;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_absolute_size(description, kReferenceEmSize * PANGO_SCALE);
        PangoFont* font = pango_font_map_load_font(fontMap, context, description);
        pango_font_description_free(description);
        if (font != nullptr) {
            PangoFontMetrics* fontMetrics = pango_font_get_metrics(font, nullptr);
            const double ascent = pango_font_metrics_get_ascent(fontMetrics);
            const double descent = pango_font_metrics_get_descent(fontMetrics);
            const double charWidth = pango_font_metrics_get_approximate_char_width(fontMetrics);
            // Pango reports metrics in 1/1024 pixel, so the em is scaled likewise, to 1048576. An
            // ascent of 950000 and a descent of 270000 then give a cell of 1.163 em, with 0.779 of
            // it above the baseline.
            const double em = kReferenceEmSize * PANGO_SCALE;
            if (ascent > 0.0 && ascent + descent > 0.0) {
                metrics.cellPerEm = (ascent + descent) / em;
                metrics.ascentPerCell = ascent / (ascent + descent);
            }
            if (charWidth > 0.0) {
                metrics.averageCharWidthPerEm = charWidth / em;
            }
            pango_font_metrics_unref(fontMetrics);
            g_object_unref(font);
        }
        // A face that failed to load is stored with the defaults, so it is not tried again while
        // the entry lasts.
        return faceMetrics.emplace(family, metrics).first->second;
    }
};

TextEngine& engine() {
    static TextEngine theEngine;
    return theEngine;
}

std::string familyFor(const char* faceName) {
    if (faceName == nullptr || faceName[0] == '\0') {
        return "sans-serif";
    }
    return faceName;
}

/// Tab stops work only in left-aligned layouts: elsewhere each tab becomes the spaces up to the next
/// column of eight.
std::vector<uint16_t> preparedUnits(const uint16_t* units, uint32_t count, bool expandTabs) {
    std::vector<uint16_t> prepared;
    prepared.reserve(count);
    int column = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t unit = units[i];
        if (unit == kTab && expandTabs) {
            // A tab fills up to the next multiple of eight: at column 3 it adds 5 spaces, at
            // column 8 a full 8.
            const int spaces = kTabColumns - column % kTabColumns;
            prepared.insert(prepared.end(), static_cast<size_t>(spaces), kSpace);
            column += spaces;
            continue;
        }
        if (unit == kLineFeed || unit == kCarriageReturn) {
            column = 0;
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            // The low half of a surrogate pair adds no column, so a pair counts as one character.
            ++column;
        }
        // A terminator inside the text would end it early.
        prepared.push_back(unit == 0 ? kSpace : unit);
    }
    return prepared;
}

/// A layout of the text, with the cell height and baseline it is drawn with.
struct LaidOutText {
    // Owned and released by the destructor; copying is deleted because a copy would release it
    // twice.
    PangoLayout* layout = nullptr;
    int32_t cellHeight = 0;
    int32_t ascent = 0;
    int lineCount = 0;

    LaidOutText() = default;
    LaidOutText(const LaidOutText&) = delete;
    LaidOutText& operator=(const LaidOutText&) = delete;
    ~LaidOutText() {
        if (layout != nullptr) {
            g_object_unref(layout);
        }
    }
};

// Fills text with a finished layout, or returns false if the engine or the layout is not
// available. It expects a fresh text, as an earlier layout in it would not be released. units may
// be null only when count is 0.
bool layOut(LaidOutText& text, const uint16_t* units, uint32_t count, const char* faceName,
            int32_t fontHeight, VisualTextLayout::Alignment alignment, uint32_t width) {
    TextEngine& theEngine = engine();
    if (!theEngine.isReady()) {
        return false;
    }
    const std::string family = familyFor(faceName);
    const FaceMetrics& metrics = theEngine.metricsFor(family);

    // A positive height is the cell (ascent plus descent), a negative one the em.
    double emSize = 0.0;
    // With the default proportions, 16 gives a 16-pixel cell and an em of about 13.7, while -16
    // gives an em of 16 and a cell of 16 * 1.164, rounded to 19.
    if (fontHeight > 0) {
        text.cellHeight = std::min(fontHeight, kLargestCellHeight);
        emSize = text.cellHeight / metrics.cellPerEm;
    } else if (fontHeight < 0) {
        // Negated as a double, because the lowest int32_t has no positive counterpart.
        emSize = std::min(-static_cast<double>(fontHeight), static_cast<double>(kLargestCellHeight));
        text.cellHeight = std::max(1, static_cast<int32_t>(std::lround(emSize * metrics.cellPerEm)));
    } else {
        text.cellHeight = kDefaultCellHeight;
        emSize = text.cellHeight / metrics.cellPerEm;
    }
    text.ascent = static_cast<int32_t>(std::lround(text.cellHeight * metrics.ascentPerCell));

    const bool leftAligned =
        alignment != VisualTextLayout::kAlignCenter && alignment != VisualTextLayout::kAlignRight;
    const std::vector<uint16_t> prepared = preparedUnits(units, count, !leftAligned);
    // The first call only counts the bytes; the second fills a string of exactly that size.
    std::string utf8(VisualTextConversion::utf16ToUtf8(prepared.data(), prepared.size(), nullptr, 0), '\0');
    if (!utf8.empty()) {
        VisualTextConversion::utf16ToUtf8(prepared.data(), prepared.size(), &utf8[0], utf8.size());
    }

    text.layout = pango_layout_new(theEngine.context);
    if (text.layout == nullptr) {
        return false;
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    // An absolute size is in device units, so the context's dots per inch do not scale it. An em
    // below one pixel is raised to 1.
    pango_font_description_set_absolute_size(description, std::max(1.0, emSize) * PANGO_SCALE);
    pango_layout_set_font_description(text.layout, description);
    pango_font_description_free(description);

    // Alignment is meant literally, as in the system's drawing, whatever the script's direction.
    pango_layout_set_auto_dir(text.layout, FALSE);
    pango_layout_set_alignment(text.layout, alignment == VisualTextLayout::kAlignCenter  ? PANGO_ALIGN_CENTER
                                            : alignment == VisualTextLayout::kAlignRight ? PANGO_ALIGN_RIGHT
                                                                                         : PANGO_ALIGN_LEFT);
    pango_layout_set_wrap(text.layout, PANGO_WRAP_WORD);
    // Pango takes the width as an int in 1/1024 pixel. The cap of INT_MAX / 1024 = 2097151 pixels
    // keeps the product below from overflowing.
    const uint32_t widestWrap = static_cast<uint32_t>(INT_MAX / PANGO_SCALE);
    // A width of 0 stays a real width, at which Pango breaks wherever it may; its value for no
    // wrapping is -1.
    pango_layout_set_width(text.layout,
                           width == 0 ? 0 : static_cast<int>(std::min(width, widestWrap)) * PANGO_SCALE);
    if (leftAligned) {
        // Stops every eight average characters, repeated.
        PangoTabArray* tabs = pango_tab_array_new(1, FALSE);
        // At 0.55 em per character and an em of 20 pixels, stops lie 8 * 0.55 * 20 = 88 pixels
        // apart. The lower bound keeps the interval above zero.
        const double stop = std::max(1.0, kTabColumns * metrics.averageCharWidthPerEm * emSize);
        pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, static_cast<int>(std::lround(stop * PANGO_SCALE)));
        pango_layout_set_tabs(text.layout, tabs);
        pango_tab_array_free(tabs);
    }
    pango_layout_set_text(text.layout, utf8.data(), static_cast<int>(utf8.size()));

    // A break at the very end opens no line of its own.
    text.lineCount = count == 0 ? 0 : pango_layout_get_line_count(text.layout);
    // Pango counts an empty line after a final break: "a\n" gives 2, reduced to 1, and "a\n\n"
    // gives 3, reduced to 2. A line count above 1 also means that count is not 0, so units[count -
    // 1] exists.
    if (text.lineCount > 1 && (units[count - 1] == kLineFeed || units[count - 1] == kCarriageReturn)) {
        --text.lineCount;
    }
    return true;
}

} // namespace

int32_t VisualTextLayout::getVerticalDotsPerInch() {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    auto* display = core != nullptr ? static_cast<Display*>(core->getNativeDisplay()) : nullptr;
    if (display != nullptr) {
        // The desktop's font resolution, where it set one.
        const char* value = XGetDefault(display, "Xft", "dpi");
        if (value != nullptr) {
            const double dotsPerInch = std::strtod(value, nullptr);
            // Text that is no number converts to 0 and ends at the default, as do values outside 1
            // to 2000; 120.4 becomes 120.
            if (dotsPerInch >= 1.0 && dotsPerInch <= 2000.0) {
                return static_cast<int32_t>(std::lround(dotsPerInch));
            }
        }
    }
    return kDefaultDotsPerInch;
}

// Reports the widest line as right and the line count times the cell height as bottom, which
// result repeats. Widths alone count, not the offset that centre or right alignment gives a line.
// Null or empty text measures zero but still sets fontCreated; a failed layout returns the default
// Measurement.
VisualTextLayout::Measurement VisualTextLayout::measure(const uint16_t* units, uint32_t count,
                                                        const char* faceName, int32_t fontHeight,
                                                        Alignment alignment, uint32_t maxWidth, uint32_t) {
    Measurement measurement;
    LaidOutText text;
    if (units == nullptr) {
        count = 0;
    }
    if (!layOut(text, units, count, faceName, fontHeight, alignment, maxWidth)) {
        return measurement;
    }
    measurement.fontCreated = true;
    PangoLayoutIter* iterator = pango_layout_get_iter(text.layout);
    int widest = 0;
    for (int line = 0; line < text.lineCount; ++line) {
        PangoRectangle logical = {};
        pango_layout_line_get_extents(pango_layout_iter_get_line_readonly(iterator), nullptr, &logical);
        widest = std::max(widest, PANGO_PIXELS_CEIL(logical.width));
        if (!pango_layout_iter_next_line(iterator)) {
            break;
        }
    }
    pango_layout_iter_free(iterator);
    // Three lines of 16 pixels give 48. The product is taken in 64 bits and capped, as many tall
    // lines can exceed int32_t.
    const int64_t height = static_cast<int64_t>(text.lineCount) * text.cellHeight;
    measurement.right = widest;
    measurement.bottom = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    measurement.result = measurement.bottom;
    return measurement;
}

// pixels must hold width * height values; each is written as 0x00RRGGBB. A false return leaves
// them untouched. If only the layout fails, the picture is black and the result still true.
bool VisualTextLayout::render(const uint16_t* units, uint32_t count, const char* faceName, int32_t fontHeight,
                              Alignment alignment, uint8_t red, uint8_t green, uint8_t blue, uint32_t width,
                              uint32_t height, uint32_t* pixels) {
    if (pixels == nullptr || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX ||
        !engine().isReady()) {
        return false;
    }
    // Black and opaque underneath, so that every drawn pixel shows in its colour bits.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure, such as a size it cannot handle, through an error surface rather than
    // null, and that surface is destroyed like a normal one.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
    cairo_paint(cairo);

    LaidOutText text;
    // Text that needs more room than the rectangle ends in an ellipsis where it is cut.
    const std::vector<uint16_t> fitted =
        fittedUnits(units, units != nullptr ? count : 0, faceName, fontHeight, alignment, width, height);
    if (layOut(text, fitted.data(), static_cast<uint32_t>(fitted.size()), faceName, fontHeight, alignment,
               width)) {
        cairo_set_source_rgb(cairo, red / 255.0, green / 255.0, blue / 255.0);
        PangoLayoutIter* iterator = pango_layout_get_iter(text.layout);
        for (int line = 0; line < text.lineCount; ++line) {
            // Lines are placed by the cell height, not by Pango's own spacing, to match measure.
            // With 16-pixel cells and an ascent of 13, the third line has its baseline at 32 + 13
            // = 45.
            const int64_t top = static_cast<int64_t>(line) * text.cellHeight;
            if (top >= static_cast<int64_t>(height)) {
                break;
            }
            PangoRectangle logical = {};
            pango_layout_iter_get_line_extents(iterator, nullptr, &logical);
            // Pango draws a line from its baseline; logical.x carries the offset for centre or
            // right alignment.
            cairo_move_to(cairo, static_cast<double>(logical.x) / PANGO_SCALE,
                          static_cast<double>(top + text.ascent));
            pango_cairo_show_layout_line(cairo, pango_layout_iter_get_line_readonly(iterator));
            if (!pango_layout_iter_next_line(iterator)) {
                break;
            }
        }
        pango_layout_iter_free(iterator);
    }
    cairo_destroy(cairo);
    // Pending drawing must reach the surface's memory before the rows are read directly.
    cairo_surface_flush(surface);

    // Cairo's rows run from the top; the caller's from the bottom.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (uint32_t row = 0; row < height; ++row) {
        // Rows lie stride bytes apart, which can be more than width * 4.
        const auto* source = reinterpret_cast<const uint32_t*>(data + stride * row);
        // With a height of 3, source row 0 goes to target row 2.
        uint32_t* target = pixels + static_cast<size_t>(height - 1 - row) * width;
        for (uint32_t column = 0; column < width; ++column) {
            // Cairo leaves the top byte of an RGB24 pixel undefined, so it is cleared.
            target[column] = source[column] & 0x00FFFFFFu;
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

// Lists outline fonts that cover English, private ones included. Names keep the order in which
// fontconfig gives them; the set only filters out repeats.
std::vector<std::string> VisualTextLayout::listFontFamilies() {
    std::vector<std::string> names;
    TextEngine& theEngine = engine();
    if (theEngine.config == nullptr) {
        return names;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("en"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(theEngine.config, pattern, objects);
    std::set<std::string> seen;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // A font can carry several family names, for instance in different languages, so
            // indexes are tried until one no longer matches.
            for (int index = 0;
                 FcPatternGetString(fonts->fonts[i], FC_FAMILY, index, &family) == FcResultMatch; ++index) {
                const std::string name(reinterpret_cast<const char*>(family));
                if (seen.insert(name).second) {
                    names.push_back(name);
                }
            }
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return names;
}

// Lists fonts that carry the family instead of asking for the best match, so a missing face gives
// false where resolveFontFamily can name a substitute.
bool VisualTextLayout::isFontFamilyInstalled(void*, const char* faceName) {
    TextEngine& theEngine = engine();
    if (theEngine.config == nullptr || faceName == nullptr || faceName[0] == '\0') {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(theEngine.config, pattern, objects);
    const bool installed = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return installed;
}

// Returns an empty string if the engine is not ready, the name is null or empty, or no font loads.
std::string VisualTextLayout::resolveFontFamily(const char* faceName) {
    TextEngine& theEngine = engine();
    if (!theEngine.isReady() || faceName == nullptr || faceName[0] == '\0') {
        return std::string();
    }
    // The face Pango loads first for the description is the one Western text is drawn with.
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, faceName);
    pango_font_description_set_absolute_size(description, kReferenceEmSize * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(theEngine.fontMap, theEngine.context, description);
    pango_font_description_free(description);
    std::string family;
    if (font != nullptr) {
        PangoFontDescription* loaded = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(loaded)) {
            // Copied, because name belongs to the description freed below.
            family = name;
        }
        pango_font_description_free(loaded);
        g_object_unref(font);
    }
    return family;
}

// Returns the number of faces added, or 0 on failure. The bytes are copied into a memory file, so
// data is not needed after the call.
uint32_t VisualTextLayout::addPrivateFont(const uint8_t* data, uint32_t size) {
    TextEngine& theEngine = engine();
    if (!theEngine.isReady() || data == nullptr || size == 0) {
        return 0;
    }
    // fontconfig and Pango read fonts from files by path. A memory file's /proc path is such a path,
    // reachable by this process only, and leaves nothing on disk when the process ends.
    const int file = memfd_create("Dararizud font", MFD_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t result = write(file, data + written, size - written);
        if (result <= 0) {
            close(file);
            return 0;
        }
        written += static_cast<size_t>(result);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    FcFontSet* before = FcConfigGetFonts(theEngine.config, FcSetApplication);
    // Kept as a number, because the configuration owns the set and may grow the same object during
    // the add.
    const int countBefore = before != nullptr ? before->nfont : 0;
    const bool added =
        FcConfigAppFontAddFile(theEngine.config, reinterpret_cast<const FcChar8*>(path.c_str())) != 0;
    FcFontSet* after = FcConfigGetFonts(theEngine.config, FcSetApplication);
    const int countAfter = after != nullptr ? after->nfont : 0;
    if (!added || countAfter <= countBefore) {
        close(file);
        return 0;
    }
    // The descriptor must stay open from here on, as the /proc path leads to the font only while
    // it is; the engine's destructor closes it.
    theEngine.privateFontFiles.push_back(file);
    // Tells Pango to drop what it cached from the configuration, so that later lookups can find
    // the new faces.
    pango_fc_font_map_config_changed(theEngine.fcFontMap());
    // A name that fell back to another face may now mean the new font, so its proportions are
    // measured again.
    theEngine.faceMetrics.clear();
    // One file can hold several faces: a count going from 2 to 5 returns 3.
    return static_cast<uint32_t>(countAfter - countBefore);
}

} // namespace Vavavo
