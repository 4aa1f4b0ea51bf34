// Print's glyphs: fontconfig finds the face, SDL2_ttf (FreeType) renders it.
//
// Sizes: SDL2_ttf takes whole point sizes and a DPI; at 1 DPI a size of
// round(pixels * 72) points is that many 72nds of a pixel, finer than the
// 64ths FreeType keeps, so a fractional pixel size is honoured as closely as
// FreeType can. Hinting is off for every face: IPAMincho would otherwise
// snap its outlines to whole pixel sizes.
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/raster/text.h"

namespace quirandel {

namespace {

constexpr unsigned kDpi = 1;
constexpr int kPointsPerInch = 72;
// Beyond these, a request is a mistake rather than a caption.
constexpr double kSmallestPixelSize = 1.0 / 8;
constexpr double kLargestPixelSize = 4096;

struct ResolvedFace {
    std::string file;
    int index = 0;
    // Styles the face lacks, made by SDL2_ttf instead.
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
    // for as the face's; FreeType does neither by itself, so SDL2_ttf does.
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

class SystemTextRenderer final : public TextRenderer {
  public:
    SystemTextRenderer() : ttfReady_(TTF_Init() == 0) {}

    ~SystemTextRenderer() override {
        for (auto& [key, font] : fonts_) {
            if (font != nullptr) {
                TTF_CloseFont(font);
            }
        }
        if (config_ != nullptr) {
            FcConfigDestroy(config_);
        }
        if (ttfReady_) {
            TTF_Quit();
        }
    }

    PixelRect Draw(Canvas& canvas, double x, double y, const std::string& text,
                   const FontRequest& request, std::uint32_t pixel) override {
        if (text.empty() || !(request.pixelSize >= kSmallestPixelSize) ||
            request.pixelSize > kLargestPixelSize || !std::isfinite(x) || !std::isfinite(y)) {
            return {};
        }
        TTF_Font* font = FontFor(request);
        if (font == nullptr) {
            return {};
        }
        SDL_Surface* glyphs = RenderCoverage(font, text);
        if (glyphs == nullptr) {
            return {};
        }
        const PixelRect changed =
            BlendCoverage(canvas, *glyphs, int(std::floor(x)), int(std::floor(y)), pixel);
        SDL_FreeSurface(glyphs);
        return changed;
    }

  private:
    using FaceKey = std::tuple<std::string, bool, bool>;
    using FontKey = std::tuple<std::string, int, int, int>;

    TTF_Font* FontFor(const FontRequest& request) {
        const std::optional<ResolvedFace>& face = FaceFor(request);
        if (!face) {
            return nullptr;
        }
        const int points = int(std::lround(request.pixelSize * kPointsPerInch / kDpi));
        const int style = (face->synthesiseBold ? TTF_STYLE_BOLD : 0) |
                          (face->synthesiseItalic ? TTF_STYLE_ITALIC : 0);
        const FontKey key{face->file, face->index, points, style};
        auto found = fonts_.find(key);
        if (found != fonts_.end()) {
            return found->second;
        }
        TTF_Font* font = TTF_OpenFontIndexDPI(face->file.c_str(), points, face->index, kDpi, kDpi);
        if (font != nullptr) {
            TTF_SetFontHinting(font, TTF_HINTING_NONE);
            TTF_SetFontStyle(font, style);
        } else {
            ReportNoFont();
        }
        fonts_.emplace(key, font);
        return font;
    }

    const std::optional<ResolvedFace>& FaceFor(const FontRequest& request) {
        const FaceKey key{request.face, request.bold, request.italic};
        auto found = faces_.find(key);
        if (found == faces_.end()) {
            found = faces_.emplace(key, Resolve(request)).first;
            if (!found->second) {
                ReportNoFont();
            }
        }
        return found->second;
    }

    std::optional<ResolvedFace> Resolve(const FontRequest& request) {
        FcConfig* config = Fontconfig();
        if (config == nullptr || !ttfReady_) {
            return std::nullopt;
        }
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
        if (match == nullptr) {
            return std::nullopt;
        }
        std::optional<ResolvedFace> face = Describe(match, request.bold, request.italic);
        FcPatternDestroy(match);
        return face;
    }

    // Loaded on the first caption, not at start: most of the cost of text is
    // here and the window should show first.
    FcConfig* Fontconfig() {
        if (!fontconfigTried_) {
            fontconfigTried_ = true;
            config_ = FcInitLoadConfigAndFonts();
        }
        return config_;
    }

    // White glyphs whose alpha is the coverage, in ARGB8888.
    static SDL_Surface* RenderCoverage(TTF_Font* font, const std::string& text) {
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
        if (rendered == nullptr || rendered->format->format == SDL_PIXELFORMAT_ARGB8888) {
            return rendered;
        }
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        return converted;
    }

    static PixelRect BlendCoverage(Canvas& canvas, SDL_Surface& glyphs, int left, int top,
                                   std::uint32_t pixel) {
        const PixelRect box =
            Intersect({left, top, left + glyphs.w, top + glyphs.h}, canvas.Bounds());
        if (box.Empty()) {
            return {};
        }
        if (SDL_LockSurface(&glyphs) != 0) {
            return {};
        }
        PixelRect changed;
        for (int y = box.top; y < box.bottom; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(glyphs.pixels) + (y - top) * glyphs.pitch);
            for (int x = box.left; x < box.right; ++x) {
                const auto coverage = std::uint8_t(row[x - left] >> 24);
                if (coverage != 0) {
                    canvas.Blend(x, y, pixel, coverage);
                    changed = Union(changed, {x, y, x + 1, y + 1});
                }
            }
        }
        SDL_UnlockSurface(&glyphs);
        return changed;
    }

    void ReportNoFont() {
        if (!reported_) {
            reported_ = true;
            std::fputs("quirandel: no usable font; captions are skipped\n", stderr);
        }
    }

    bool ttfReady_;
    bool fontconfigTried_ = false;
    bool reported_ = false;
    FcConfig* config_ = nullptr;
    std::map<FaceKey, std::optional<ResolvedFace>> faces_;
    std::map<FontKey, TTF_Font*> fonts_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakeSystemTextRenderer() {
    return std::make_unique<SystemTextRenderer>();
}

}  // namespace quirandel
