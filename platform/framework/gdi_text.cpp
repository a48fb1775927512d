// Text on a DC through FreeType: the logical font picks a Liberation face
// (sans, serif or mono; bold from weight 600, italic) and its size (a
// negative height is the character height, a positive one the cell height);
// TextOut, ExtTextOut, DrawText and measuring.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/framework/gdi_internal.h"

namespace framework::gdi {

namespace {

// Opens one FreeType face per family and style once. If library init fails, every slot stays null
// and select returns no face.
struct Faces {
    FT_Library library = nullptr;
    // Indexed [family][variant]. The family comes from familyOf (0 sans, 1 serif, 2 mono); the
    // variant is 1 for bold plus 2 for italic, so 3 is bold italic.
    FT_Face faces[3][4] = {};  // family x (bold, italic)
    Faces() {
        if (FT_Init_FreeType(&library)) return;
        // Each slot names two files under the system TrueType directory. They are tried in order,
        // and the first that exists and opens fills the slot.
        static const char* const names[3][4][2] = {
            {{"liberation2/LiberationSans-Regular.ttf", "dejavu/DejaVuSans.ttf"},
             {"liberation2/LiberationSans-Bold.ttf", "dejavu/DejaVuSans-Bold.ttf"},
             {"liberation2/LiberationSans-Italic.ttf", "dejavu/DejaVuSans-Oblique.ttf"},
             {"liberation2/LiberationSans-BoldItalic.ttf", "dejavu/DejaVuSans-BoldOblique.ttf"}},
            {{"liberation2/LiberationSerif-Regular.ttf", "dejavu/DejaVuSerif.ttf"},
             {"liberation2/LiberationSerif-Bold.ttf", "dejavu/DejaVuSerif-Bold.ttf"},
             {"liberation2/LiberationSerif-Italic.ttf", "dejavu/DejaVuSerif-Italic.ttf"},
             {"liberation2/LiberationSerif-BoldItalic.ttf", "dejavu/DejaVuSerif-BoldItalic.ttf"}},
            {{"liberation2/LiberationMono-Regular.ttf", "dejavu/DejaVuSansMono.ttf"},
             {"liberation2/LiberationMono-Bold.ttf", "dejavu/DejaVuSansMono-Bold.ttf"},
             {"liberation2/LiberationMono-Italic.ttf", "dejavu/DejaVuSansMono-Oblique.ttf"},
             {"liberation2/LiberationMono-BoldItalic.ttf", "dejavu/DejaVuSansMono-BoldOblique.ttf"}}};
        for (int f = 0; f < 3; ++f)
            for (int v = 0; v < 4; ++v)
                for (const char* n : names[f][v]) {
                    std::string path = std::string("/usr/share/fonts/truetype/") + n;
                    std::error_code ec;
                    // The break on success stops the second file from replacing a face already
                    // opened; a missing file or a FreeType error moves on to the next name.
                    if (std::filesystem::exists(path, ec) && !FT_New_Face(library, path.c_str(), 0, &faces[f][v])) break;
                }
        // Any face found stands in for a missing one.
        FT_Face any = nullptr;
        for (auto& f : faces)
            for (FT_Face x : f)
                if (x && !any) any = x;
        for (auto& f : faces)
            for (FT_Face& x : f)
                if (!x) x = f[0] ? f[0] : any;
    }
};

// One lock for all face use: FT_Set_Pixel_Sizes and each FT_Load_Char change the shared face's
// size and glyph slot, so sizing, loading and reading the glyph must happen under one hold.
std::mutex& faceMutex() {
    static std::mutex m;
    return m;
}
// A function-local static, so the fonts are opened on the first text call, and C++ makes that
// first construction run once across threads.
Faces& faces() {
    static Faces f;
    return f;
}

int familyOf(const char* face) {
    std::string n;
    // The name is lowercased and read up to LF_FACESIZE characters, so reading stops even if
    // lfFaceName has no terminator.
    for (const char* p = face; *p && n.size() < LF_FACESIZE; ++p) n += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // Mono is tested first, so "Lucida Console" and "Courier New" give 2.
    if (n.find("courier") != std::string::npos || n.find("mono") != std::string::npos || n.find("fixed") != std::string::npos ||
        n.find("console") != std::string::npos)
        return 2;
    // A name with "serif" counts as serif only without "sans": "Times New Roman" gives 1, "MS Sans
    // Serif" falls through to 0.
    if (n.find("times") != std::string::npos || n.find("roman") != std::string::npos ||
        (n.find("serif") != std::string::npos && n.find("sans") == std::string::npos))
        return 1;
    return 0;  // "Arial", "MS Sans Serif", "MS Shell Dlg", "Tahoma", "System"...
}

// The chosen face, already set to its pixel size, with ascent and descent in whole pixels.
struct Sized {
    FT_Face face = nullptr;
    int ascent = 0, descent = 0;
    bool underline = false, strike = false;
};

// The face of a font at its size; call with faceMutex held.
Sized select(HFONT font) {
    Font* f = objectAs<Font>(font);
    LOGFONTA lf = f ? f->lf : LOGFONTA{};
    // A handle that is not a Font gets a zeroed LOGFONTA with height 16: weight 0, not italic, no
    // underline.
    if (!f) lf.lfHeight = 16;
    int variant = (lf.lfWeight >= 600 ? 1 : 0) + (lf.lfItalic ? 2 : 0);
    Sized s;
    s.face = faces().faces[familyOf(lf.lfFaceName)][variant];
    if (!s.face) return s;
    // Height 0 means 16 pixels.
    LONG h = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    FT_UInt em;
    // A negative height is the em size in pixels, capped at 1000: -12 sets a 12-pixel em.
    if (h < 0) {
        em = static_cast<FT_UInt>(std::min<LONG>(-h, 1000));
    } else {
        // A positive height is the whole cell, so it is scaled by em over cell in font units. For
        // example, h 16, units_per_EM 2048 and a cell of 2500 give 16*2048/2500 = 13. The result
        // is clamped to 1..1000, and a non-positive cell uses h as it is.
        long cell = s.face->ascender - s.face->descender;
        em = static_cast<FT_UInt>(std::clamp<long>(cell > 0 ? h * s.face->units_per_EM / cell : h, 1, 1000));
    }
    FT_Set_Pixel_Sizes(s.face, 0, em);
    // Size metrics are 26.6 fixed point; adding 63 before the shift rounds up, so 730 (11.4 px)
    // becomes 12.
    s.ascent = static_cast<int>((s.face->size->metrics.ascender + 63) >> 6);
    // The descender is negative in FreeType, so it is negated before rounding up.
    s.descent = static_cast<int>((-s.face->size->metrics.descender + 63) >> 6);
    s.underline = lf.lfUnderline != 0;
    s.strike = lf.lfStrikeOut != 0;
    return s;
}

int advanceOf(FT_Face face, unsigned char c) {
    // A glyph that fails to load adds no width.
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT)) return 0;
    // The advance is rounded to the nearest pixel: 448 (7.0) plus 32, shifted, gives 7.
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

// Mixes rgb over one surface pixel with glyph coverage alpha 0..255, skipping zero coverage and
// points outside clip (right and bottom exclusive).
void blend(Raster& surface, const RECT& clip, LONG x, LONG y, uint32_t rgb, int alpha) {
    if (alpha <= 0 || x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
    uint32_t p = surface.pixel(x, y);
    auto mix = [&](int shift) {
        int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((p >> shift) & 0xFF);
        // Per channel, (text*alpha + old*(255-alpha))/255. Black at coverage 128 over 255 gives
        // 255*127/255 = 127.
        return static_cast<uint32_t>((a * alpha + b * (255 - alpha)) / 255) << shift;
    };
    // Only the three 8-bit channels are composed, so any bits above bit 23 of the old pixel are
    // dropped.
    surface.set(x, y, mix(16) | mix(8) | mix(0));
}

// Glyphs from the baseline-left point; each advance from dx when given.
int glyphs(Raster& surface, const RECT& clip, LONG x, LONG baseline, HFONT font, const std::string& text, uint32_t rgb,
           const INT* dx) {
    // Held across select and every glyph, because each FT_Load_Char overwrites s.face->glyph.
    std::lock_guard<std::mutex> hold(faceMutex());
    Sized s = select(font);
    if (!s.face) return 0;
    LONG pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A character whose glyph fails to load is skipped without moving the pen, even when dx
        // gives a spacing for it.
        if (FT_Load_Char(s.face, c, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = s.face->glyph;
        // bitmap_top is the height above the baseline, so row 0 lands at baseline - bitmap_top;
        // pitch is the byte stride between rows.
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col)
                blend(surface, clip, pen + g->bitmap_left + static_cast<LONG>(col), baseline - g->bitmap_top + static_cast<LONG>(row),
                      rgb, g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
        // Caller spacing from dx replaces the font advance for each drawn character.
        pen += dx ? dx[i] : static_cast<LONG>((g->advance.x + 32) >> 6);
    }
    // The underline is one pixel just below the baseline; the strikeout is one pixel a third of
    // the ascent above it (ascent 12 puts it 4 rows up). Both span from x to the final pen and are
    // clipped.
    RECT under = intersect(clip, RECT{x, baseline + 1, pen, baseline + 2});
    if (s.underline) surface.fill(under, rgb);
    RECT strike = intersect(clip, RECT{x, baseline - s.ascent / 3, pen, baseline - s.ascent / 3 + 1});
    if (s.strike) surface.fill(strike, rgb);
    // Returns the pen travel; 0 when no face is loaded.
    return static_cast<int>(pen - x);
}

int glyphs(Dc& d, LONG x, LONG baseline, HFONT font, const std::string& text, uint32_t rgb, const INT* dx) {
    // Draws into the DC's surface within its current clip.
    return glyphs(*d.surface, d.s.clip, x, baseline, font, text, rgb, dx);
}

std::string textOf(LPCSTR text, int count) {
    if (!text) return {};
    // A negative count means the text is NUL-terminated; a null pointer gives an empty string.
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    return std::string(text, n);
}

// Draws one line at the DC point (x, y) as its top-left, the DC's colours and mode.
void lineAt(Dc& d, int x, int y, const std::string& s, const TextSize& size) {
    // DC coordinates are mapped to the surface. In OPAQUE mode the line's cell is filled with the
    // background colour first, and the baseline sits ascent pixels below the top.
    LONG sx = d.sx(x), sy = d.sy(y);
    if (d.s.bkMode == OPAQUE) fillSurface(d, RECT{sx, sy, sx + size.width, sy + size.height}, toRaster(d.s.bk));
    glyphs(d, sx, sy + size.ascent, d.s.font, s, toRaster(d.s.text), nullptr);
}

}  // namespace

// The width is the sum of rounded advances over each byte. The height (ascent plus descent) does
// not depend on the text, so measuring "" gives the line height layoutText uses. A zero TextSize
// comes back when no face is loaded.
TextSize measure(HFONT font, const std::string& text) {
    std::lock_guard<std::mutex> hold(faceMutex());
    Sized s = select(font);
    TextSize t;
    if (!s.face) return t;
    for (unsigned char c : text) t.width += advanceOf(s.face, c);
    t.height = s.ascent + s.descent;
    t.ascent = s.ascent;
    return t;
}

void drawGlyphs(Dc& d, LONG x, LONG baseline, HFONT font, const std::string& text, uint32_t rgb) {
    glyphs(d, x, baseline, font, text, rgb, nullptr);
}

// Splits at '\n', dropping a '\r' before it; each paragraph yields at least one line, so "" gives
// one empty line and "a\n" gives "a" and "".
std::vector<std::string> breakLines(HFONT font, const std::string& text, LONG width, bool wordBreak) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        // Without word breaking, or when the paragraph fits, it stays one line even if wider than
        // the box.
        if (!wordBreak || measure(font, para).width <= width) {
            lines.push_back(para);
        } else {
            // Words kept whole; a word wider than the box stands alone on its line.
            std::string cur;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string tryLine = cur.empty() ? word : cur + " " + word;
                // Greedy fill: a word is added while the joined line still fits. The first word of
                // a line is always accepted, so a single long word overflows rather than being
                // split.
                if (!cur.empty() && measure(font, tryLine).width > width) {
                    lines.push_back(cur);
                    cur = word;
                } else {
                    cur = tryLine;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            // The last line of a wrapped paragraph is always kept.
            lines.push_back(cur);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Strips mnemonic '&' markers: a lone '&' is dropped and "&&" becomes one '&', so "&Save && Exit"
// becomes "Save & Exit".
std::string withoutPrefixes(const std::string& raw) {
    std::string s;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&') {
            if (i + 1 < raw.size() && raw[i + 1] == '&') s += '&', ++i;
            continue;
        }
        s += raw[i];
    }
    return s;
}

TextLayout layoutText(HFONT font, const std::string& raw, const RECT& box, UINT format) {
    // With DT_NOPREFIX every '&' is drawn literally.
    std::string s = (format & DT_NOPREFIX) ? raw : withoutPrefixes(raw);
    std::vector<std::string> texts;
    if (format & DT_SINGLELINE) {
        std::string one;
        // Single-line mode deletes CR and LF without putting spaces in their place, and never
        // wraps.
        for (char c : s)
            if (c != '\r' && c != '\n') one += c;
        texts.push_back(one);
    } else {
        texts = breakLines(font, s, box.right - box.left, (format & DT_WORDBREAK) != 0);
    }
    TextLayout laid;
    // Every line gets the same cell height, taken from the font and not from the line's text.
    int lineHeight = measure(font, "").height;
    laid.height = lineHeight * static_cast<int>(texts.size());
    int top = box.top;
    // Vertical placement applies only to single-line text or with kPlaceAllLines; otherwise lines
    // start at box.top. A box from 0 to 100 with two 16-pixel lines centres at (100-32)/2 = 34.
    bool placed = (format & (DT_SINGLELINE | kPlaceAllLines)) != 0;
    if (placed && (format & DT_VCENTER)) top = box.top + (box.bottom - box.top - laid.height) / 2;
    else if (placed && (format & DT_BOTTOM)) top = box.bottom - laid.height;
    for (const std::string& t : texts) {
        LaidLine l{t, box.left, top, measure(font, t)};
        // Each line is aligned on its own; a line wider than the box starts left of box.left when
        // centred or right-aligned.
        if (format & DT_CENTER) l.x = box.left + (box.right - box.left - l.size.width) / 2;
        else if (format & DT_RIGHT) l.x = box.right - l.size.width;
        laid.width = std::max(laid.width, l.size.width);
        laid.lines.push_back(l);
        top += lineHeight;
    }
    // A pixel of slack: the platform's face and ours differ a little in their widths.
    laid.cut = laid.width > box.right - box.left + 1 || laid.height > box.bottom - box.top + 1;
    return laid;
}

// Draws straight onto a raster, with no DC and no background fill, clipped to both box and
// surface. Returns false when the layout overflows the box.
bool drawTextIn(Raster& surface, const RECT& box, const std::string& text, HFONT font, uint32_t rgb, UINT format) {
    TextLayout laid = layoutText(font, text, box, format);
    RECT clip = intersect(box, RECT{0, 0, surface.width(), surface.height()});
    for (const LaidLine& l : laid.lines) glyphs(surface, clip, l.x, l.y + l.size.ascent, font, l.text, rgb, nullptr);
    return !laid.cut;
}

}  // namespace framework::gdi

using namespace framework::gdi;

namespace paint {

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* r, LPCSTR text, UINT count, const INT* dx) {
    // A recursive mutex, so the same thread can take it again without blocking.
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Counts over 0x10000 are refused.
    if (!d || count > 0x10000) return FALSE;
    std::string s = textOf(text, static_cast<int>(count));
    TextSize size = measure(d->s.font, s);
    // With dx, the width used for alignment, background and current-position update is the sum of
    // the first count spacings instead of the measured width.
    if (dx) {
        size.width = 0;
        for (UINT i = 0; i < count; ++i) size.width += dx[i];
    }
    // With TA_UPDATECP the given x and y are ignored in favour of the DC's current position.
    if (d->s.align & TA_UPDATECP) {
        x = d->s.cur.x;
        y = d->s.cur.y;
    }
    int left = x;
    // TA_CENTER's bits include TA_RIGHT, so masking with it yields left, right or centre. Width 40
    // at x 100 right-aligned starts at 60.
    UINT h = d->s.align & TA_CENTER;
    if (h == TA_RIGHT) left = x - size.width;
    else if (h == TA_CENTER) left = x - size.width / 2;
    UINT v = d->s.align & TA_BASELINE;
    // TA_BASELINE puts y on the baseline, TA_BOTTOM at the cell's bottom, anything else at its
    // top.
    int top = v == TA_BASELINE ? y - size.ascent : v == TA_BOTTOM ? y - size.height : y;
    RECT savedClip = d->s.clip;
    // ETO_OPAQUE fills r with the background whatever the background mode, and then replaces the
    // mode's own cell fill below.
    if (r && (options & ETO_OPAQUE)) fillSurface(*d, RECT{d->sx(r->left), d->sy(r->top), d->sx(r->right), d->sy(r->bottom)}, toRaster(d->s.bk));
    // The narrowed clip lasts for this call only; the saved one is put back after drawing.
    if (r && (options & ETO_CLIPPED)) d->s.clip = intersect(d->s.clip, RECT{d->sx(r->left), d->sy(r->top), d->sx(r->right), d->sy(r->bottom)});
    if (d->s.bkMode == OPAQUE && !(r && (options & ETO_OPAQUE)))
        fillSurface(*d, RECT{d->sx(left), d->sy(top), d->sx(left + size.width), d->sy(top + size.height)}, toRaster(d->s.bk));
    glyphs(*d, d->sx(left), d->sy(top + size.ascent), d->s.font, s, toRaster(d->s.text), dx);
    d->s.clip = savedClip;
    // Only x moves, by the width, leftwards for right alignment; centred text also moves right by
    // the full width.
    if (d->s.align & TA_UPDATECP) d->s.cur.x += (h == TA_RIGHT ? -size.width : size.width);
    return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    // Unlike DrawTextA, a negative count is rejected here rather than meaning a NUL-terminated
    // string.
    if (count < 0) return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* r, UINT format) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !r || !text) return 0;
    HFONT font = d->s.font;
    TextLayout laid = layoutText(font, textOf(text, count), *r, format);
    // DT_CALCRECT only resizes r to the laid-out width and height and returns that height; nothing
    // is drawn.
    if (format & DT_CALCRECT) {
        r->right = r->left + laid.width;
        r->bottom = r->top + laid.height;
        return laid.height;
    }
    // Overflow is reported for the DC's window only when clipping is on and the DC has a window.
    if (laid.cut && !(format & DT_NOCLIP) && d->hwnd) framework::detail::noteTextFit(d->hwnd, true);
    RECT savedClip = d->s.clip;
    if (!(format & DT_NOCLIP)) d->s.clip = intersect(d->s.clip, RECT{d->sx(r->left), d->sy(r->top), d->sx(r->right), d->sy(r->bottom)});
    for (const LaidLine& l : laid.lines) lineAt(*d, l.x, l.y, l.text, l.size);
    d->s.clip = savedClip;
    // Returns the distance from r->top to the bottom of the last line, or 0 when no lines were
    // laid out.
    return laid.lines.empty() ? 0 : laid.lines.back().y + laid.lines.back().size.height - r->top;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
    Dc* d = dc(hdc);
    // A count of 0 with a null pointer is allowed and yields width 0 with the full line height.
    if (!d || !size || count < 0 || (count > 0 && !text)) return FALSE;
    TextSize t = measure(d->s.font, textOf(text, count));
    *size = SIZE{t.width, t.height};
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
    Dc* d = dc(hdc);
    if (!d || !tm) return FALSE;
    // The average width is the width of "x" and the maximum is the width of "W"; the descent is
    // the height less the ascent.
    TextSize t = measure(d->s.font, "x");
    TextSize wide = measure(d->s.font, "W");
    Font* f = objectAs<Font>(d->s.font);
    *tm = TEXTMETRICA{};
    tm->tmHeight = t.height;
    tm->tmAscent = t.ascent;
    tm->tmDescent = t.height - t.ascent;
    tm->tmAveCharWidth = t.width;
    tm->tmMaxCharWidth = wide.width;
    // Weight 0 is reported as FW_NORMAL, as is a handle that is not a Font.
    tm->tmWeight = f ? (f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL) : FW_NORMAL;
    tm->tmItalic = f ? f->lf.lfItalic : 0;
    tm->tmUnderlined = f ? f->lf.lfUnderline : 0;
    tm->tmStruckOut = f ? f->lf.lfStrikeOut : 0;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    return TRUE;
}

}  // namespace paint
