// Print's glyphs on Windows: GDI draws the text, white on black, into a
// bitmap of its own, and what it drew is blended onto the canvas as
// coverage in the caption's colour, so only the glyphs are painted.
//
// The face: CreateFontW with the name asked for; when GDI gives another
// face (GetTextFaceW), the Mincho faces under their other names, then the
// system's serif. Sizes are whole pixels (GDI has no other), bold and
// italic are GDI's own or synthesised by it, smoothing is greyscale
// (ANTIALIASED_QUALITY: ClearType's coloured fringes would not blend onto a
// backdrop as coverage).
#include "platform/text/gdi_text.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "platform/win32/text_encoding.h"

namespace quirandel {

namespace {

constexpr double kLargestPixelSize = 4096;
// Room right of the measured text for what leans out of it (italic, bold).
constexpr double kOverhangPerPixel = 0.5;

// Tried in order after the face asked for, when GDI substitutes another.
const wchar_t* const kFallbackFaces[] = {L"MS Mincho", L"IPAMincho"};

bool SameFace(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

class GdiTextRenderer final : public TextRenderer {
  public:
    GdiTextRenderer() : dc_(CreateCompatibleDC(nullptr)) {
        if (dc_ != nullptr) {
            SetBkMode(dc_, TRANSPARENT);
            SetTextColor(dc_, RGB(255, 255, 255));
            SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        }
    }

    ~GdiTextRenderer() override {
        if (dc_ != nullptr) {
            if (originalFont_ != nullptr) SelectObject(dc_, originalFont_);
            if (originalBitmap_ != nullptr) SelectObject(dc_, originalBitmap_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        for (auto& [key, chosen] : fonts_) {
            if (chosen.font != nullptr) DeleteObject(chosen.font);
        }
    }

    PixelRect Draw(Canvas& canvas, double x, double y, const std::string& text,
                   const FontRequest& request, std::uint32_t pixel) override {
        if (text.empty() || dc_ == nullptr || !std::isfinite(x) || !std::isfinite(y) ||
            !(request.pixelSize >= 0.5) || request.pixelSize > kLargestPixelSize) {
            return {};
        }
        const std::wstring wide = WideFromUtf8(text);
        const ChosenFont& chosen = FontFor(request);
        if (wide.empty() || chosen.font == nullptr) return {};
        Select(chosen.font);
        SIZE extent{};
        if (!GetTextExtentPoint32W(dc_, wide.c_str(), int(wide.size()), &extent)) return {};
        const int left = int(std::floor(x));
        const int top = int(std::floor(y));
        const int overhang = int(std::ceil(request.pixelSize * kOverhangPerPixel));
        // Only the part that lands on the canvas is drawn.
        const PixelRect box =
            Intersect({left, top, left + extent.cx + overhang, top + extent.cy}, canvas.Bounds());
        if (box.Empty() || !Glyphs(box.Width(), box.Height())) return {};
        std::fill_n(pixels_, std::size_t(pitch_) * bitmapHeight_, 0u);
        TextOutW(dc_, left - box.left, top - box.top, wide.c_str(), int(wide.size()));
        GdiFlush();
        return BlendCoverage(canvas, box, pixel);
    }

    std::string FaceFor(const FontRequest& request) { return Utf8FromWide(FontFor(request).face); }

  private:
    struct ChosenFont {
        HFONT font = nullptr;
        std::wstring face;
    };
    using FontKey = std::tuple<std::string, int, bool, bool>;

    static HFONT Create(const std::wstring& face, int height, bool bold, bool italic) {
        return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_ROMAN, face.c_str());
    }

    std::wstring FaceOf(HFONT font) {
        Select(font);
        wchar_t name[LF_FACESIZE] = {};
        const int length = GetTextFaceW(dc_, LF_FACESIZE, name);
        return length > 0 ? std::wstring(name, std::size_t(length) - 1) : std::wstring();
    }

    // The face asked for if GDI has it, else the first fallback it has, else
    // whatever serif GDI gives for no name at all.
    const ChosenFont& FontFor(const FontRequest& request) {
        const int height = std::max(1, int(std::lround(request.pixelSize)));
        const FontKey key{request.face, height, request.bold, request.italic};
        auto found = fonts_.find(key);
        if (found != fonts_.end()) return found->second;
        std::vector<std::wstring> candidates{WideFromUtf8(request.face)};
        candidates.insert(candidates.end(), std::begin(kFallbackFaces), std::end(kFallbackFaces));
        ChosenFont chosen;
        for (const std::wstring& face : candidates) {
            if (face.empty()) continue;
            HFONT font = Create(face, height, request.bold, request.italic);
            if (font == nullptr) continue;
            const std::wstring given = FaceOf(font);
            if (SameFace(given, face)) {
                chosen = {font, given};
                break;
            }
            Select(nullptr);
            DeleteObject(font);
        }
        if (chosen.font == nullptr) {
            HFONT font = Create(L"", height, request.bold, request.italic);
            if (font != nullptr) chosen = {font, FaceOf(font)};
        }
        if (chosen.font == nullptr) ReportNoFont();
        return fonts_.emplace(key, chosen).first->second;
    }

    // Selects `font` into the drawing context (nullptr: the one it came with).
    void Select(HFONT font) {
        HGDIOBJ previous = SelectObject(dc_, font != nullptr ? font : originalFont_);
        if (originalFont_ == nullptr) originalFont_ = HFONT(previous);
    }

    // A 32-bit top-down bitmap of at least this size in the drawing context.
    bool Glyphs(int width, int height) {
        if (bitmap_ != nullptr && width <= bitmapWidth_ && height <= bitmapHeight_) return true;
        const int newWidth = std::max(width, bitmapWidth_);
        const int newHeight = std::max(height, bitmapHeight_);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = newWidth;
        info.bmiHeader.biHeight = -newHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) return false;
        HGDIOBJ previous = SelectObject(dc_, bitmap);
        if (originalBitmap_ == nullptr) originalBitmap_ = HBITMAP(previous);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        bitmap_ = bitmap;
        pixels_ = static_cast<std::uint32_t*>(bits);
        bitmapWidth_ = newWidth;
        bitmapHeight_ = newHeight;
        pitch_ = newWidth;
        return true;
    }

    // The glyphs were drawn white on black: any channel is the coverage.
    PixelRect BlendCoverage(Canvas& canvas, const PixelRect& box, std::uint32_t pixel) {
        PixelRect changed;
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint32_t* row = pixels_ + std::size_t(y - box.top) * pitch_;
            for (int x = box.left; x < box.right; ++x) {
                const auto coverage = std::uint8_t(row[x - box.left] >> 8);
                if (coverage != 0) {
                    canvas.Blend(x, y, pixel, coverage);
                    changed = Union(changed, {x, y, x + 1, y + 1});
                }
            }
        }
        return changed;
    }

    void ReportNoFont() {
        if (!reported_) {
            reported_ = true;
            std::fputs("quirandel: no usable font; captions are skipped\n", stderr);
        }
    }

    HDC dc_;
    HFONT originalFont_ = nullptr;
    HBITMAP originalBitmap_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    int bitmapWidth_ = 0;
    int bitmapHeight_ = 0;
    int pitch_ = 0;
    bool reported_ = false;
    std::map<FontKey, ChosenFont> fonts_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakeSystemTextRenderer() {
    return std::make_unique<GdiTextRenderer>();
}

std::string GdiFaceFor(const FontRequest& request) {
    GdiTextRenderer renderer;
    return renderer.FaceFor(request);
}

}  // namespace quirandel
