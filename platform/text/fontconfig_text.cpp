// Print's glyphs on Linux: fontconfig finds the face, FreeType draws it.
//
// Sizes stay fractional (FreeType keeps 64ths of a pixel) and each glyph is
// drawn at its fractional pen position. Hinting is off for every face:
// IPAMincho would otherwise snap its outlines to whole pixel sizes. Bold and
// italic that a face lacks are made here, as FreeType's own synthesis does:
// the outline emboldened by a 24th of the size, or slanted by 12 degrees.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/address_space.h"
#include "platform/posix/descriptor_shortage.h"
#include "platform/text/text_renderer.h"

namespace quirandel {

namespace {

// Beyond these, a request is a mistake rather than a caption.
constexpr double kSmallestPixelSize = 1.0 / 8;
constexpr double kLargestPixelSize = 4096;
// tan(12 degrees) in 16.16, FreeType's slant for oblique faces.
constexpr FT_Fixed kItalicShear = 0x0366A;
// What reading the font configuration maps at most: its thread's stack,
// the parsed configuration and the caches. fontconfig crashes when an
// allocation fails while it reads, so it is not started with less.
constexpr std::uint64_t kFontsNeed = std::uint64_t(32) << 20;

struct ResolvedFace {
    std::string file;
    int index = 0;
    // Styles the face lacks, made here instead.
    bool synthesiseBold = false;
    bool synthesiseItalic = false;
};

bool HasFamily(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
            return true;
        }
    }
    return false;
}

// fontconfig's best match for the family and style; with `japanese`, for
// text in Japanese, which is what maps a Japanese face name to a face that is
// installed under another name.
FcPattern* MatchFace(FcConfig* config, const std::string& family, bool bold, bool italic,
                     bool japanese) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return nullptr;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (japanese) {
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

std::optional<ResolvedFace> Describe(FcPattern* match, bool bold, bool italic) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    ResolvedFace face;
    face.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
    // fontconfig's own synthesis rules mark a face that lacks a style by
    // asking for emboldening or a slanting matrix, and report the style asked
    // for as the face's; FreeType does neither by itself.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    const bool slanted = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch &&
                         matrix != nullptr && matrix->xy != 0;
    face.synthesiseBold = bold && (embolden || weight < FC_WEIGHT_DEMIBOLD);
    face.synthesiseItalic = italic && (slanted || slant == FC_SLANT_ROMAN);
    return face;
}

// The code points of UTF-8 text; a byte that starts no valid sequence
// stands for itself, so nothing is silently dropped.
std::vector<FT_ULong> CodePoints(const std::string& text) {
    std::vector<FT_ULong> points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        FT_ULong point = lead;
        std::size_t length = 1;
        if (lead >= 0xC0 && lead < 0xF8) {
            const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            FT_ULong decoded = lead & (0x3Fu >> extra);
            bool valid = i + extra < text.size();
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                decoded = (decoded << 6) | (next & 0x3Fu);
            }
            if (valid) {
                point = decoded;
                length = extra + 1;
            }
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

class SystemTextRenderer final : public TextRenderer {
  public:
    // The font configuration is read on a thread of its own from the start
    // (about 10 ms of parsing files and mapping caches), while the window
    // is made and the backdrop drawn; the first caption waits for it.
    SystemTextRenderer()
        : freetypeReady_(FT_Init_FreeType(&library_) == 0),
          roomForFonts_(AddressSpaceFor(kFontsNeed)),
          pendingConfig_(roomForFonts_ ? std::async(std::launch::async | std::launch::deferred,
                                                    FcInitLoadConfigAndFonts)
                                       : std::future<FcConfig*>()) {}

    ~SystemTextRenderer() override {
        for (auto& [key, face] : loaded_) {
            if (face != nullptr) FT_Done_Face(face);
        }
        if (freetypeReady_) FT_Done_FreeType(library_);
        if (pendingConfig_.valid()) config_ = pendingConfig_.get();
        if (config_ != nullptr) FcConfigDestroy(config_);
    }

    PixelRect Draw(Canvas& canvas, double x, double y, const std::string& text,
                   const FontRequest& request, std::uint32_t pixel) override {
        PixelRect changed;
        Layout(x, y, text, request, [&](const FT_Bitmap& glyph, int left, int top) {
            changed = Union(changed, BlendCoverage(canvas, glyph, left, top, pixel));
        });
        return changed;
    }

    PixelRect Extent(double x, double y, const std::string& text,
                     const FontRequest& request) override {
        PixelRect box;
        Layout(x, y, text, request, [&](const FT_Bitmap& glyph, int left, int top) {
            box = Union(box, {left, top, left + int(glyph.width), top + int(glyph.rows)});
        });
        return box;
    }

  private:
    // Renders each glyph of `text` in turn and hands it to `place` with its
    // top left corner in pixels; the line box's top left is at (x, y).
    template <class Place>
    void Layout(double x, double y, const std::string& text, const FontRequest& request,
                Place place) {
        if (text.empty() || !(request.pixelSize >= kSmallestPixelSize) ||
            request.pixelSize > kLargestPixelSize || !std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        const std::optional<ResolvedFace>& resolved = FaceFor(request);
        if (!resolved) return;
        FT_Face face = Load(*resolved);
        if (face == nullptr) return;
        const auto size = FT_F26Dot6(std::lround(request.pixelSize * 64));
        if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return;
        // The line box's top is the font's ascent above the baseline.
        const FT_Pos ascent = FT_IS_SCALABLE(face)
                                  ? FT_MulFix(face->ascender, face->size->metrics.y_scale)
                                  : face->size->metrics.ascender;
        const int left = int(std::floor(x));
        const int baseline = int(std::floor(y)) + int((ascent + 63) >> 6);
        const FT_Pos embolden = resolved->synthesiseBold ? size / 12 : 0;

        FT_Pos pen = 0;  // 26.6, from `left`
        FT_UInt previous = 0;
        for (const FT_ULong point : CodePoints(text)) {
            const FT_UInt glyph = FT_Get_Char_Index(face, point);
            if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kerning) == 0) {
                    pen += kerning.x;
                }
            }
            previous = glyph;
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
            FT_GlyphSlot slot = face->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                Shape(slot->outline, resolved->synthesiseItalic, embolden, pen & 63);
            }
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                place(slot->bitmap, left + int(pen >> 6) + slot->bitmap_left,
                      baseline - slot->bitmap_top);
            }
            pen += slot->linearHoriAdvance >> 10;
        }
    }

    using FaceKey = std::tuple<std::string, bool, bool>;
    using FileKey = std::pair<std::string, int>;

    // Slant, embolden and move the outline to its fractional pen position.
    static void Shape(FT_Outline& outline, bool italic, FT_Pos embolden, FT_Pos fraction) {
        if (italic) {
            FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
            FT_Outline_Transform(&outline, &shear);
        }
        if (embolden > 0) FT_Outline_Embolden(&outline, embolden);
        FT_Outline_Translate(&outline, fraction, 0);
    }

    FT_Face Load(const ResolvedFace& resolved) {
        const FileKey key{resolved.file, resolved.index};
        auto found = loaded_.find(key);
        if (found != loaded_.end()) return found->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, resolved.file.c_str(), resolved.index, &face) != 0) {
            face = nullptr;
            ReportNoFont();
        }
        loaded_.emplace(key, face);
        return face;
    }

    const std::optional<ResolvedFace>& FaceFor(const FontRequest& request) {
        const FaceKey key{request.face, request.bold, request.italic};
        auto found = faces_.find(key);
        if (found == faces_.end()) {
            found = faces_.emplace(key, Resolve(request)).first;
            if (!found->second) ReportNoFont();
        }
        return found->second;
    }

    std::optional<ResolvedFace> Resolve(const FontRequest& request) {
        FcConfig* config = Fontconfig();
        if (config == nullptr || !freetypeReady_) return std::nullopt;
        FcPattern* match = MatchFace(config, request.face, request.bold, request.italic, false);
        if (match != nullptr && !request.face.empty() && !HasFamily(match, request.face)) {
            // Not installed under that name: ask again for Japanese text,
            // and take that best match whatever its family.
            FcPattern* japanese =
                MatchFace(config, request.face, request.bold, request.italic, true);
            if (japanese != nullptr) {
                FcPatternDestroy(match);
                match = japanese;
            }
        }
        if (match == nullptr) return std::nullopt;
        std::optional<ResolvedFace> face = Describe(match, request.bold, request.italic);
        FcPatternDestroy(match);
        return face;
    }

    FcConfig* Fontconfig() {
        if (pendingConfig_.valid()) config_ = pendingConfig_.get();
        return config_;
    }

    // Blends the glyph's coverage (8-bit grey) at (left, top), clipped.
    static PixelRect BlendCoverage(Canvas& canvas, const FT_Bitmap& glyph, int left, int top,
                                   std::uint32_t pixel) {
        if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY || glyph.buffer == nullptr) return {};
        const int width = int(glyph.width);
        const int height = int(glyph.rows);
        const PixelRect box = Intersect({left, top, left + width, top + height}, canvas.Bounds());
        if (box.Empty()) return {};
        PixelRect changed;
        for (int y = box.top; y < box.bottom; ++y) {
            const unsigned char* row = glyph.buffer + std::ptrdiff_t(y - top) * glyph.pitch;
            for (int x = box.left; x < box.right; ++x) {
                const std::uint8_t coverage = row[x - left];
                if (coverage != 0) {
                    canvas.Blend(x, y, pixel, coverage);
                    changed = Union(changed, {x, y, x + 1, y + 1});
                }
            }
        }
        return changed;
    }

    void ReportNoFont() {
        if (reported_) return;
        reported_ = true;
        // The fonts are there; the process may be unable to read them.
        const std::optional<std::string> shortage =
            roomForFonts_ ? DescriptorShortage(1) : "too little memory";
        const std::string why = shortage ? " (" + *shortage + ")" : "";
        std::fprintf(stderr, "quirandel: no usable font%s; captions are skipped\n", why.c_str());
    }

    FT_Library library_ = nullptr;
    bool freetypeReady_;
    bool reported_ = false;
    FcConfig* config_ = nullptr;
    bool roomForFonts_;
    std::future<FcConfig*> pendingConfig_;
    std::map<FaceKey, std::optional<ResolvedFace>> faces_;
    std::map<FileKey, FT_Face> loaded_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakeSystemTextRenderer() {
    return std::make_unique<SystemTextRenderer>();
}

}  // namespace quirandel
