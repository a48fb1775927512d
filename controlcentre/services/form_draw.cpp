// Drawing the Control Form's records: check boxes with their labels and
// default markers, texts, lines, boxes, the note area, the corner marks and
// the ID bars that carry the form ID.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "controlcentre/services/formlayout.h"
#include "controlcentre/services/resourcebitmap.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);

// Layout units (thousandths of an inch) in device pixels, kept within int
// (the sums below are made in 64 bits from 32-bit record values).
struct Units {
    int dpi;
    // Thousandths of an inch become pixels by v * dpi / 1000, with the remainder dropped and the
    // result held within ±2^30. For example, 164 units at 300 dpi is 49200 / 1000, which gives 49.
    int operator()(long long v) const {
        return int(std::clamp<long long>(v * dpi / 1000, -(1 << 30), 1 << 30));
    }
};

HFONT makeFont(const tvn::FormFont& f, int dpi) {
    LOGFONTW lf{};
    // The record's height is in tenths of a point: a point font.
    lf.lfHeight = -int((long long)f.Height * dpi / 720);
    lf.lfWidth = f.Width;
    lf.lfEscapement = f.Escapement;
    lf.lfOrientation = f.Orientation;
    lf.lfWeight = f.Weight;
    lf.lfItalic = f.Italic;
    lf.lfUnderline = f.Underline;
    lf.lfStrikeOut = f.StrikeOut;
    lf.lfCharSet = f.CharSet;
    lf.lfOutPrecision = f.OutPrecision;
    lf.lfClipPrecision = f.ClipPrecision;
    lf.lfQuality = f.Quality;
    lf.lfPitchAndFamily = f.PitchAndFamily;
    // The face name is widened one byte at a time, at most 31 characters, stopping at its first
    // zero byte. The zero-initialised LOGFONTW keeps the wide name terminated.
    for (int k = 0; k < 31 && f.FaceName[k]; ++k) lf.lfFaceName[k] = char16_t(BYTE(f.FaceName[k]));
    return CreateFontIndirectW(&lf);
}

void outline(HDC dc, int l, int t, int r, int b, DWORD style, int width, COLORREF colour) {
    HPEN pen = CreatePen(int(style), width, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the rectangle's inside unpainted, so only its border is drawn.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, l, t, r, b);
    // The old brush and pen are selected back before the pen is deleted, so the DC is never left
    // holding a deleted pen.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void line(HDC dc, int x0, int y0, int x1, int y1, DWORD style, int width, COLORREF colour) {
    HPEN pen = CreatePen(int(style), width, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The printed width of a text in the DC's font.
int textWidth(HDC dc, std::u16string_view text) {
    SIZE size{};
    // A failed measurement counts as width 0, which always fits.
    return GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size) ? int(size.cx) : 0;
}

// How many leading characters of `text` (at least one) fit `width` when
// printed: doubled while they fit, then halved back, so a long label costs
// few measurements.
size_t fittingChars(HDC dc, std::u16string_view text, int width) {
    auto fits = [&](size_t n) { return textWidth(dc, text.substr(0, n)) <= width; };
    // good starts at 1 without being measured, so at least one character is returned even when a
    // single character is wider than width; wrap relies on this to always move forward.
    size_t good = 1, bad = 0;
    for (size_t n = 2;; n *= 2) {
        // Once the doubling reaches the text's length, the whole text is tried. If it does not
        // fit, the length becomes the upper bound for the halving.
        if (n >= text.size()) {
            if (fits(text.size())) return text.size();
            bad = text.size();
            break;
        }
        if (!fits(n)) {
            bad = n;
            break;
        }
        good = n;
    }
    // Bisection between the last length that fits and the first that does not. Example with 10
    // characters where 6 fit: 2 and 4 fit, 8 does not; then 6 fits and 7 does not, so 6 is
    // returned.
    while (bad > good + 1) {
        const size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return good;
}

// Lines of `text` whose printed width fits `width`, broken at blanks (a
// word wider than a line is broken inside).
std::vector<std::u16string> wrap(HDC dc, std::u16string_view text, int width) {
    std::vector<std::u16string> lines;
    std::u16string_view rest = text;
    while (!rest.empty()) {
        const size_t fit = fittingChars(dc, rest, width);
        if (fit >= rest.size()) {
            lines.emplace_back(rest);
            break;
        }
        // The break goes at the blank just after the fitting part, or else at the last blank
        // before it. rfind includes position fit, but that is not a blank on this branch.
        size_t cut = rest[fit] == u' ' ? fit : rest.rfind(u' ', fit);
        // With no blank, or a blank only at position 0, the word is cut at fit. Since fit is at
        // least 1, every line takes at least one character.
        if (cut == std::u16string_view::npos || cut == 0) cut = fit;
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    }
    return lines;
}

}  // namespace

bool CFormRecord::IsCheckBox() const {
    // Barcode records count as check boxes here, but Draw sends them to their own case.
    return tvn::isCheckBoxType(type) || type == tvn::FR_BARCODE;
}

bool CFormRecord::IsDefaultChoice() const {
    if (!layout) return false;
    // Each choice is checked against the settings that GetSnapshot returns for -1. Copies, Scan To
    // and Fax From treat their first choice (value 1) as the default.
    const FormSettings s = layout->GetSnapshot(-1);
    switch (type) {
    case tvn::FR_FAXRES: return value == s.faxResolution;
    case tvn::FR_SCANMODE: return value == s.scanMode;
    case tvn::FR_CONTRAST: return value == s.contrast;
    case tvn::FR_SCALE: return value == s.scale;
    case tvn::FR_SCANFILE: return value == s.fileType;
    case tvn::FR_COLLATE: return value == s.collate;
    case tvn::FR_COPIES:
    case tvn::FR_SCANTO:
    case tvn::FR_FAXFROM: return value == 1;
    default: return false;
    }
}

void CFormRecord::FillListLabel() {
    if (!layout || (type != tvn::FR_FAXTO && type != tvn::FR_FAXFROM)) return;
    FormFaxList list;
    if (type == tvn::FR_FAXTO)
        layout->GetToList(list, -1);
    else
        layout->GetFromList(list, -1);
    label.clear();
    // value is a 1-based index into the list. A value of 0 or past the end leaves the label empty,
    // and Draw then skips the record.
    if (value >= 1 && size_t(value) <= list.size()) label = list[size_t(value) - 1].name;
}

void CFormRecord::Draw(HDC dc, int dpi) {
    const Units u{dpi};
    struct {
        long long left, top, right, bottom;
    } const r{rect.left, rect.top, rect.right, rect.bottom};
    if (IsCheckBox() && type != tvn::FR_BARCODE) {
        if (type == tvn::FR_FAXTO || type == tvn::FR_FAXFROM) {
            FillListLabel();
            if (label.empty()) return;
        }
        const long long h = r.bottom - r.top;
        // The 164-unit box is centred in records at least 166 units tall. For example, a height of
        // 265 puts its top at r.top + (265 - 165) / 2 = r.top + 50.
        const long long top = h >= 166 ? r.top + (h - 165) / 2 : r.top;
        outline(dc, u(r.left), u(top), u(r.left + 164), u(top + 164), PS_SOLID, u(10), kGrey);
        if (IsDefaultChoice()) {
            HPEN pen = CreatePen(PS_SOLID, u(10), kBlack);
            HBRUSH brush = CreateSolidBrush(kGrey);
            HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
            // The default marker is a triangle pointing right, left of the box: from x = left -
            // 132 to its tip at left - 33, at the box's middle height (top + 82).
            const POINT triangle[3] = {
                {u(r.left - 132), u(top + 33)}, {u(r.left - 33), u(top + 82)}, {u(r.left - 132), u(top + 132)}};
            Polygon(dc, triangle, 3);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(brush);
            DeleteObject(pen);
        }
        if (!label.empty()) {
            HFONT font = makeFont(this->font, dpi);
            HGDIOBJ oldFont = SelectObject(dc, font);
            SetTextColor(dc, kBlack);
            SetBkMode(dc, TRANSPARENT);
            SetTextAlign(dc, TA_LEFT | TA_TOP);
            // The label starts 246 units right of the box's left edge and is clipped to the
            // record's rectangle.
            const RECT clip{u(r.left + 246), u(r.top), u(r.right), u(r.bottom)};
            std::u16string text = toWide(label);
            ExtTextOutW(dc, clip.left, clip.top, ETO_CLIPPED, &clip, text.c_str(), UINT(text.size()), nullptr);
            SelectObject(dc, oldFont);
            DeleteObject(font);
        }
        return;
    }
    switch (type) {
    case tvn::FR_TEXT: {
        if (label.empty()) return;
        HFONT font = makeFont(this->font, dpi);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, kBlack);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // The label wraps at the printed width of its first labelWidth
        // characters in its font (all of it when that is 0).
        const std::u16string text = toWide(label);
        const size_t chars = labelWidth > 0 ? std::min(size_t(labelWidth), text.size()) : text.size();
        // The line height is kept at least 1 so that lines always move down, even with empty text
        // metrics.
        const int lineHeight = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
        const int x = u(r.left);
        // The width is at least 1 pixel, so fittingChars is never asked to fit a negative width.
        const int width = std::max(1, textWidth(dc, std::u16string_view(text).substr(0, chars)));
        int y = u(r.top);
        for (const std::u16string& l : wrap(dc, text, width)) {
            const RECT clip{x, y, x + width, y + lineHeight};
            ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, l.c_str(), UINT(l.size()), nullptr);
            y += lineHeight;
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
        return;
    }
    case tvn::FR_LINE:
        // A record at least as wide as it is tall draws a horizontal line along its top edge;
        // otherwise it draws a vertical line along its left edge. The pen width is value units in
        // both cases.
        if (r.right - r.left >= r.bottom - r.top)
            line(dc, u(r.left), u(r.top), u(r.right), u(r.top), DWORD(penStyle), u(value), kBlack);
        else
            line(dc, u(r.left), u(r.top), u(r.left), u(r.bottom), DWORD(penStyle), u(value), kBlack);
        return;
    case tvn::FR_BOX:
    case tvn::FR_LANDMARK:
        outline(dc, u(r.left), u(r.top), u(r.right), u(r.bottom), DWORD(penStyle), u(value), kBlack);
        return;
    case tvn::FR_FAXNOTE:
        // The note area has the same outline as a box, but in grey.
        outline(dc, u(r.left), u(r.top), u(r.right), u(r.bottom), DWORD(penStyle), u(value), kGrey);
        return;
    case tvn::FR_BITMAP: {
        // 900 bitmap pixels make one inch; a bitmap that does not load is
        // not drawn.
        CResourceBitmap bitmap;
        if (!bitmap.Load(dc, value)) return;
        int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
        if (dpiX <= 0) dpiX = dpi;
        // The size comes from the DC's horizontal dpi, not the dpi argument, for both width and
        // height. For example, a bitmap 900 pixels wide at 300 dpi draws 300 pixels wide.
        const int w = int((long long)bitmap.Width() * dpiX / 900), h = int((long long)bitmap.Height() * dpiX / 900);
        StretchBlt(dc, u(r.left), u(r.top), w, h, bitmap.MemoryDC(), 0, 0, bitmap.Width(), bitmap.Height(), SRCCOPY);
        return;
    }
    case tvn::FR_BARCODE: {
        const int id = layout ? layout->LastFormId() : 0;
        // For a non-negative id, check ranges from 1 to 250 and fits in 8 bits. For example, id
        // 260 gives 250 - 10 = 240, so bits 4 to 7 are set.
        const int check = 250 - (id % 250);
        // Values 0 to 15 show bits of the form ID, and 16 to 23 show bits of check. A bar is drawn
        // only for a set bit, and any other value draws nothing.
        const bool present = (value >= 0 && value <= 15 && ((id >> value) & 1)) ||
                             (value >= 16 && value <= 23 && ((check >> (value - 16)) & 1));
        if (!present) return;
        // A filled bar 30 wide, centred on x = left + 82.
        HBRUSH black = CreateSolidBrush(kBlack);
        const RECT bar{u(r.left + 82 - 15), u(r.top), u(r.left + 82 + 15), u(r.top + 165)};
        FillRect(dc, &bar, black);
        DeleteObject(black);
        return;
    }
    default: return;
    }
}

void CFormLayout::Draw(HDC dc, int dpi) {
    // Records are drawn from last to first, so an earlier record in records_ is painted over any
    // later one it overlaps.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) (*it)->Draw(dc, dpi);
}
