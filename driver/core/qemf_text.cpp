// Text on the QEMF road: text in a device font or in a face of the font
// list stays text (a font record and EXTTEXTOUTW); any other text becomes
// filled glyph outlines.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/coders.h"
#include "driver/core/output.h"
#include "driver/core/qemf_draw.h"
#include "driver/core/qemf_records.h"
#include "driver/core/qemf_writer.h"
#include "driver/core/roads.h"
#include "formats/emf_records.h"
#include "platform/base/wstr.h"
#include "platform/engine/objects.h"
#include "platform/engine/surface.h"

namespace {

// The option set in the text record when the call brings an opaque rectangle; the rectangle itself
// goes into the record beside it.
constexpr ULONG ETO_OPAQUE = 2;

// A name of the metrics record, read within the record and at most cap units.
std::u16string ifiName(const IFIMETRICS* ifi, LONG offset, size_t cap) {
    // An offset of zero or less, or one at or past cjThis, yields an empty name; room is the count
    // of whole 16-bit units left in the record, so cjThis 100 and offset 90 allow at most 5 units.
    if (offset <= 0 || static_cast<ULONG>(offset) >= ifi->cjThis) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(ifi) + offset;
    size_t room = (ifi->cjThis - static_cast<ULONG>(offset)) / 2;
    std::u16string out;
    for (size_t i = 0; i < room && i < cap; ++i) {
        // Each unit is assembled little-endian from two bytes, so the name need not be aligned;
        // reading stops at a zero unit, at room or at cap.
        WCHAR c = static_cast<WCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

// The font list is fontListCount records of 64 bytes, each a name of up to 32 UTF-16 units
// compared case-insensitively with family; a null list matches nothing.
bool inFontList(const PDEV* pdev, const std::u16string& family) {
    const BYTE* list = pdev->qemf.fontList;
    for (ULONG i = 0; list && i < pdev->qemf.fontListCount; ++i) {
        const BYTE* rec = list + 64 * i;
        std::u16string name;
        for (int k = 0; k < 32; ++k) {  // the records need not be terminated
            WCHAR c = static_cast<WCHAR>(rec[2 * k] | (rec[2 * k + 1] << 8));
            if (c == 0) break;
            name.push_back(c);
        }
        if (wcsEqualNoCase(name, family)) return true;
    }
    return false;
}

// Maps a vector from the font's notional units through the font's transform; false when the engine
// cannot apply it.
bool xformVector(XFORMOBJ* pxo, LONG x, LONG y, POINTL& out) {
    POINTL in{x, y};
    return XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out) != FALSE;
}

// The baseline's angle in tenths of a degree, counter-clockwise: exact on
// the axes, otherwise rounded to whole degrees.
LONG escapementOf(const POINTL& base) {
    // Device y grows downwards, so a baseline with y < 0 points up: (0, -5) gives 900 and (-7, 0)
    // gives 1800.
    if (base.y == 0) return base.x >= 0 ? 0 : 1800;
    if (base.x == 0) return base.y < 0 ? 900 : 2700;
    // y is negated to make the angle counter-clockwise: (1000, -1000) gives atan2(1000, 1000) = 45
    // degrees, returned as 450.
    double degrees = std::atan2(-static_cast<double>(base.y), static_cast<double>(base.x)) * 180.0 / 3.14159265358979323846;
    if (degrees < 0) degrees += 360.0;
    // The % 360 folds a value that rounds up to 360 degrees, such as 359.6, back to 0 before
    // scaling to tenths.
    return static_cast<LONG>(std::lround(degrees)) % 360 * 10;
}

// Copies at most units code units and leaves the rest of dst as it was; the callers pass
// zero-filled records, so a shorter name stays terminated.
void putName(BYTE* dst, const std::u16string& name, size_t units) {
    for (size_t i = 0; i < units && i < name.size(); ++i) putU16(dst + 2 * i, name[i]);
}

// The font record; false when the font cannot be described.
bool sendFont(PDEV* pdev, FONTOBJ* pfo, const IFIMETRICS* ifi) {
    // Fonts are cached by iUniq alone; a font with iUniq 0 is never looked up or cached, so each
    // call makes a new font object for it.
    LONG index = pfo->iUniq ? qemfdraw::findId(pdev, qemfdraw::CACHE_FONT, pfo->iUniq, 0) : -1;
    if (index < 0) {
        XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
        POINTL em{}, avg{}, base{};
        // Three vectors are mapped: the em height along y, the average character width along x,
        // and a 1000-unit baseline along x whose direction gives the escapement.
        if (pxo == nullptr || !xformVector(pxo, 0, ifi->fwdUnitsPerEm, em) ||
            !xformVector(pxo, ifi->fwdAveCharWidth, 0, avg) || !xformVector(pxo, 1000, 0, base)) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The height and width are the lengths of the mapped vectors, so a rotated font keeps its
        // size.
        LONG height = iHipot(em.x, em.y);
        LONG width = iHipot(avg.x, avg.y);
        // A width only when the horizontal scale differs from the vertical one.
        LONG uniform = ifi->fwdUnitsPerEm ? static_cast<LONG>(std::lround(static_cast<double>(ifi->fwdAveCharWidth) *
                                                                          height / ifi->fwdUnitsPerEm))
                                          : width;
        // Example: 2048 units per em, an average width of 1024 and a height of 40 give uniform 20;
        // a width of 19 to 21 is then written as 0, leaving the width to follow the height.
        if (std::abs(width - uniform) <= 1) width = 0;
        LONG escapement = escapementOf(base);
        using F = qemf::FontRecord;
        BYTE r[sizeof(F)] = {};
        // A new object id is taken only on a cache miss; a hit reuses the id already defined in
        // the stream.
        index = static_cast<LONG>(qemfdraw::newObjectId(pdev));
        putU32(r + offsetof(F, type), EMR_EXTCREATEFONTINDIRECTW);
        putU32(r + offsetof(F, size), sizeof(F));
        putU32(r + offsetof(F, index), static_cast<ULONG>(index));
        // The height is written negated, which in a logical font asks for the character height
        // rather than the cell height.
        putU32(r + offsetof(F, height), static_cast<ULONG>(-height));
        putU32(r + offsetof(F, width), static_cast<ULONG>(width));
        putU32(r + offsetof(F, escapement), static_cast<ULONG>(escapement));
        putU32(r + offsetof(F, orientation), static_cast<ULONG>(escapement));
        putU32(r + offsetof(F, weight), ifi->usWinWeight);
        // Italic is set for an italic face or when the engine simulates italics for the font.
        r[offsetof(F, italic)] = (ifi->fsSelection & FM_SEL_ITALIC) || (pfo->flFontType & FO_SIM_ITALIC) ? 1 : 0;
        r[offsetof(F, underline)] = (ifi->fsSelection & FM_SEL_UNDERSCORE) ? 1 : 0;
        r[offsetof(F, strikeOut)] = (ifi->fsSelection & FM_SEL_STRIKEOUT) ? 1 : 0;
        r[offsetof(F, charSet)] = ifi->jWinCharSet;
        r[offsetof(F, outPrecision)] = 3;
        r[offsetof(F, clipPrecision)] = 2;
        r[offsetof(F, quality)] = 1;
        r[offsetof(F, pitchAndFamily)] = ifi->jWinPitchAndFamily;
        // Each name is read with a cap and written with one unit fewer (32 and 31, 64 and 63), so
        // the zero-filled record keeps a zero after the longest name.
        putName(r + offsetof(F, faceName), ifiName(ifi, ifi->dpwszFamilyName, 32), 31);
        putName(r + offsetof(F, fullName), ifiName(ifi, ifi->dpwszUniqueName, 64), 63);
        putName(r + offsetof(F, style), ifiName(ifi, ifi->dpwszStyleName, 32), 31);
        myWrite(pdev, r, sizeof(r));
        // The id is cached only after its creation record has been written, so a later hit never
        // selects an object the stream lacks.
        if (pfo->iUniq) qemfdraw::cacheId(pdev, qemfdraw::CACHE_FONT, pfo->iUniq, 0, static_cast<ULONG>(index));
    }
    // Selection follows on both paths, so a cached font is selected again for this call.
    qemfdraw::selectObject(pdev, static_cast<ULONG>(index));
    return true;
}

// Enumerates the string's glyph positions in batches, copying each batch, until the engine reports
// no more or returns an empty batch.
std::vector<GLYPHPOS> glyphsOf(STROBJ* pstro) {
    std::vector<GLYPHPOS> out;
    STROBJ_vEnumStart(pstro);
    ULONG c = 0;
    GLYPHPOS* pos = nullptr;
    BOOL more;
    do {
        more = STROBJ_bEnum(pstro, &c, &pos);
        for (ULONG i = 0; pos && i < c; ++i) out.push_back(pos[i]);
    } while (more && c > 0);
    return out;
}

// Fills r with pbo through the QEMF BitBlt hook, using a pattern-copy rop4, so the fill is
// recorded like any other blit.
void fillRect(PDEV* pdev, SURFOBJ* pso, CLIPOBJ* pco, RECTL* r, BRUSHOBJ* pbo) {
    (void)pdev;
    DrvBitBltQEMF(pso, nullptr, nullptr, pco, nullptr, r, nullptr, nullptr, pbo, nullptr, 0xF0F0);
}

}  // namespace

// Text in a device font, or in a family found in the font list, becomes a font record plus one
// EXTTEXTOUTW; any other text becomes one filled path per glyph.
BOOL DrvTextOutQEMF(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL*, ULONG mix) {
    PDEV* pdev = static_cast<PDEV*>(pso->dhpdev);
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (ifi == nullptr || pboFore == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The positions are gathered before either branch: outlines are placed at them, and the text
    // record takes its origin and advances from them.
    std::vector<GLYPHPOS> glyphs = glyphsOf(pstro);
    std::u16string family = ifiName(ifi, ifi->dpwszFamilyName, 32);
    bool asText = (pfo->flFontType & DEVICE_FONTTYPE) || inFontList(pdev, family);

    if (!asText) {
        // The clip is written first and the opaque rectangle filled before any glyph, so the glyph
        // outlines are drawn over the background; the ROP2 comes from the low byte of mix.
        if (!qemfdraw::doClip(pdev, pco)) return FALSE;
        qemfdraw::setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, 1);
        qemfdraw::setState(pdev, pdev->qemf.draw.rop2, EMR_SETROP2, mix & 0xFF);
        if (prclOpaque && pboOpaque) fillRect(pdev, pso, pco, prclOpaque, pboOpaque);
        if (!qemfdraw::sendBrush(pdev, pboFore)) return FALSE;
        // The fill mode is set once, before the glyphs, since every glyph path is filled under it.
        qemfdraw::setState(pdev, pdev->qemf.draw.fillMode, EMR_SETPOLYFILLMODE, 2);
        for (const GLYPHPOS& g : glyphs) {
            HGLYPH hg = g.hg;
            PVOID out = nullptr;
            // Each glyph's outline is fetched on its own; a failure ends the call with FALSE even
            // when earlier glyphs were already written.
            if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &out) == 0 || out == nullptr) return FALSE;
            auto* gd = static_cast<GLYPHDATA*>(out);
            PATHOBJ* path = gd->gdf.ppo;
            if (path == nullptr) continue;
            // The outline is moved to the glyph's position and then filled with the foreground
            // brush selected above.
            if (!qemfdraw::commonPath(pdev, path, &g.ptl)) return FALSE;
            qemfdraw::simple(pdev, EMR_FILLPATH, {0, 0, 0, 0});
        }
    } else {
        // The font is selected before the state and colour records, and the clip is written last,
        // just before the text record.
        if (!sendFont(pdev, pfo, ifi)) return FALSE;
        qemfdraw::setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, 1);
        qemfdraw::setState(pdev, pdev->qemf.draw.rop2, EMR_SETROP2, mix & 0xFF);
        // Only a solid brush gives a colour, taken from its low 24 bits; a patterned or missing
        // opaque brush gives 0.
        ULONG back = pboOpaque && pboOpaque->iSolidColor != BRUSH_NOT_SOLID ? pboOpaque->iSolidColor & 0xFFFFFF : 0;
        qemfdraw::bkColor(pdev, back);
        ULONG fore = pboFore->iSolidColor != BRUSH_NOT_SOLID ? pboFore->iSolidColor & 0xFFFFFF : 0;
        // The colour is counted in the content flags only when the text colour actually changes,
        // not on every call.
        if (pdev->qemf.draw.textColor != fore) {
            qemfdraw::setState(pdev, pdev->qemf.draw.textColor, EMR_SETTEXTCOLOR, fore);
            qemfdraw::testColor(pdev, fore);
        }
        if (!qemfdraw::doClip(pdev, pco)) return FALSE;
        ULONG n = pstro->cGlyphs;
        // The record needs the original string and one position per character, so fewer positions
        // than cGlyphs fail the call.
        if (pstro->pwszOrg == nullptr || glyphs.size() < n) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The string right after the fixed part, then the advances.
        constexpr ULONG stringAt = sizeof(qemf::TextRecord);
        // Example: for 3 characters the string follows the fixed part, the advances start 6 bytes
        // later, and the record is that offset plus 12 bytes.
        const ULONG advancesAt = stringAt + 2 * n;
        qemf::TextRecord text{};
        text.type = EMR_EXTTEXTOUTW;
        text.size = advancesAt + 4 * n;
        if (n > 0) {
            // The reference point is the first glyph's position; an empty string leaves it at 0,
            // 0.
            text.x = glyphs[0].ptl.x;
            text.y = glyphs[0].ptl.y;
        }
        text.count = n;
        text.stringOffset = stringAt;
        if (prclOpaque) {
            text.options = ETO_OPAQUE;
            text.rect = {prclOpaque->left, prclOpaque->top, prclOpaque->right, prclOpaque->bottom};
        }
        text.advancesOffset = advancesAt;
        // The buffer comes from the engine pool; when it is exhausted std::bad_alloc leaves this
        // hook, and the routing entry turns it into a failed call.
        RecordBytes r(text.size, 0);
        qemf::putRecord(r.data(), text);
        for (ULONG i = 0; i < n; ++i) putU16(r.data() + stringAt + 2 * i, pstro->pwszOrg[i]);
        for (ULONG i = 0; i < n; ++i) {
            ULONG dx = 0;
            // A fixed-pitch string uses ulCharInc for every character; otherwise each advance is
            // the distance to the next glyph, so glyphs at (10, 0) and (22, 0) give 12, and the
            // last character gets 0.
            if (pstro->ulCharInc) dx = pstro->ulCharInc;
            else if (i + 1 < n)
                dx = static_cast<ULONG>(iHipot(glyphs[i + 1].ptl.x - glyphs[i].ptl.x, glyphs[i + 1].ptl.y - glyphs[i].ptl.y));
            putU32(r.data() + advancesAt + 4 * i, dx);
        }
        myWrite(pdev, r.data(), static_cast<DWORD>(r.size()));
    }
    // prclExtra is an array ended by an all-zero rectangle; each rectangle is filled with the
    // foreground brush on either branch.
    if (prclExtra)
        for (RECTL* e = prclExtra; e->left || e->top || e->right || e->bottom; ++e) fillRect(pdev, pso, pco, e, pboFore);
    // The page is marked as holding text only once the text has been written without failure.
    qemfAddContent(pdev, PC_TEXT);
    return TRUE;
}
