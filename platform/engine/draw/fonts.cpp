// Installed outline fonts through FreeType: the machine's TrueType faces
// standing in for the platform's core families ("Arial", "Courier New",
// "Times New Roman", metric-compatible), font objects with their metrics
// and transform, and glyph outlines as paths.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/engine/draw/engobjects.h"
#include "platform/engine/draw/fonts.h"

namespace engdraw {

namespace {

// One installed family: its reported name, the file stem its four style files share, and the
// pitch-and-family byte copied into font metrics.
struct Family {
    const char16_t* name;
    const char* file;  // file name stem of the regular face
    BYTE pitchAndFamily;
};
// The families the machine installs, and the names that map onto them.
const Family kFamilies[] = {
    {u"Arial", "LiberationSans", 0x22},
    {u"Courier New", "LiberationMono", 0x31},
    {u"Times New Roman", "LiberationSerif", 0x12},
};
struct Alias {
    const char16_t* alias;
    int family;
};
// Names are matched without regard to case; a name matching no alias keeps index 0, the first
// family.
const Alias kAliases[] = {
    {u"Arial", 0},       {u"Helvetica", 0},       {u"Liberation Sans", 0}, {u"MS Sans Serif", 0},
    {u"Courier New", 1}, {u"Courier", 1},         {u"Liberation Mono", 1}, {u"Times New Roman", 2},
    {u"Times", 2},       {u"Liberation Serif", 2}, {u"Tms Rmn", 2},
};

// One mutex guards the FreeType library, the face cache, and each face's outline cache and glyph
// lookups, since FontFace::outline and glyphIndex lock it too.
struct Library {
    std::mutex lock;
    FT_Library ft = nullptr;
    std::map<std::string, std::shared_ptr<FontFace>> faces;
};

// Allocated on the first call and never deleted. If FreeType fails to start, ft stays null and
// every later findFontFace returns null.
Library& library() {
    static Library* lib = [] {
        auto* l = new Library;
        if (FT_Init_FreeType(&l->ft) != 0) l->ft = nullptr;
        return l;
    }();
    return *lib;
}

// Folders are tried in this order, and the first one holding the file wins. The Windows Fonts
// folder is included only when it maps to a host path.
std::vector<std::filesystem::path> fontFolders() {
    std::vector<std::filesystem::path> out;
    if (auto p = machine::hostPath(machine::windowsDirectory() + "\\Fonts")) out.push_back(*p);
    out.push_back("/usr/share/fonts/truetype/liberation2");
    out.push_back("/usr/share/fonts/truetype/liberation");
    return out;
}

}  // namespace

FontFace::~FontFace() {
    if (face) FT_Done_Face(static_cast<FT_Face>(face));
}

// Builds the file name from family and style, e.g. "Courier", bold, not italic gives
// "LiberationMono-Bold.ttf". The cache is keyed by that name, so all aliases of a family share one
// face. Misses are not cached, so each failed lookup scans the folders again.
std::shared_ptr<FontFace> findFontFace(const std::u16string& familyName, bool bold, bool italic) {
    int fam = 0;
    for (const Alias& a : kAliases)
        if (wcsEqualNoCase(familyName, a.alias)) fam = a.family;
    const Family& f = kFamilies[fam];
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    std::string file = std::string(f.file) + "-" + style + ".ttf";
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (!lib.ft) return nullptr;
    auto it = lib.faces.find(file);
    if (it != lib.faces.end()) return it->second;
    for (const auto& dir : fontFolders()) {
        std::error_code ec;
        auto path = dir / file;
        if (!std::filesystem::exists(path, ec)) continue;
        FT_Face face = nullptr;
        if (FT_New_Face(lib.ft, path.c_str(), 0, &face) != 0) continue;
        auto ff = std::make_shared<FontFace>();
        ff->face = face;
        ff->family = f.name;
        ff->bold = bold;
        ff->italic = italic;
        ff->pitchAndFamily = f.pitchAndFamily;
        // A face reporting zero units per em is treated as having 2048, which keeps later
        // divisions by unitsPerEm finite.
        ff->unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
        ff->ascender = face->ascender;
        // FreeType's descender is negative (below the baseline); it is stored as a positive
        // distance.
        ff->descender = static_cast<SHORT>(-face->descender);
        ff->underlinePos = face->underline_position;
        ff->underlineSize = face->underline_thickness;
        // When the OS/2 table exists, its Windows ascent and descent replace FreeType's values,
        // and the strike-out metrics come only from there.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            ff->aveCharWidth = os2->xAvgCharWidth;
            ff->ascender = static_cast<SHORT>(os2->usWinAscent);
            ff->descender = static_cast<SHORT>(os2->usWinDescent);
            ff->strikeoutPos = os2->yStrikeoutPosition;
            ff->strikeoutSize = os2->yStrikeoutSize;
        }
        // Without an average width, half the em is used, e.g. 1024 for 2048 units.
        if (ff->aveCharWidth == 0) ff->aveCharWidth = static_cast<SHORT>(ff->unitsPerEm / 2);
        lib.faces[file] = ff;
        return ff;
    }
    return nullptr;
}

// A family is listed only if its regular face loads, so this call also loads and caches those
// faces.
std::vector<std::u16string> installedFontFamilies() {
    std::vector<std::u16string> out;
    for (const Family& f : kFamilies)
        if (findFontFace(f.name, false, false)) out.push_back(f.name);
    return out;
}

std::u16string faceFamilyName(const FontFace& f) { return f.family; }
std::u16string faceStyleName(const FontFace& f) {
    return f.bold ? (f.italic ? u"Bold Italic" : u"Bold") : (f.italic ? u"Italic" : u"Regular");
}
int faceUnitsPerEm(const FontFace& f) { return f.unitsPerEm; }

// Outlines are cached per glyph in unscaled, unhinted font units with y up. A glyph that fails to
// load is not cached and gives null. A glyph that is not an outline is cached with its advance and
// no contours.
const FontOutline* FontFace::outline(HGLYPH g) {
    std::lock_guard<std::mutex> hold(library().lock);
    auto it = outlines.find(g);
    if (it != outlines.end()) return &it->second;
    FT_Face ft = static_cast<FT_Face>(face);
    if (FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FontOutline out;
    out.advance = static_cast<double>(ft->glyph->advance.x);
    if (ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        struct Ctx {
            FontOutline* o;
            PointD cur;
        } ctx{&out, {0, 0}};
        FT_Outline_Funcs funcs{};
        // Each move starts a new contour whose first entry holds only the start point; later
        // entries are segments ending at their last point.
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->o->contours.push_back({});
            c->cur = {static_cast<double>(to->x), static_cast<double>(to->y)};
            c->o->contours.back().push_back({false, {c->cur}});
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->cur = {static_cast<double>(to->x), static_cast<double>(to->y)};
            c->o->contours.back().push_back({false, {c->cur}});
            return 0;
        };
        // Raises the quadratic segment to a cubic: each control point lies two thirds of the way
        // from an end point to q. With p0 (0,0), q (3,3) and p2 (6,0), the controls are (2,2) and
        // (4,2).
        funcs.conic_to = [](const FT_Vector* q, const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            PointD p0 = c->cur, qq{static_cast<double>(q->x), static_cast<double>(q->y)},
                   p2{static_cast<double>(to->x), static_cast<double>(to->y)};
            PointD c1{p0.x + 2.0 / 3 * (qq.x - p0.x), p0.y + 2.0 / 3 * (qq.y - p0.y)};
            PointD c2{p2.x + 2.0 / 3 * (qq.x - p2.x), p2.y + 2.0 / 3 * (qq.y - p2.y)};
            c->o->contours.back().push_back({true, {c1, c2, p2}});
            c->cur = p2;
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            PointD p2{static_cast<double>(to->x), static_cast<double>(to->y)};
            c->o->contours.back().push_back(
                {true, {{static_cast<double>(a->x), static_cast<double>(a->y)}, {static_cast<double>(b->x), static_cast<double>(b->y)}, p2}});
            c->cur = p2;
            return 0;
        };
        FT_Outline_Decompose(&ft->glyph->outline, &funcs, &ctx);
    }
    return &outlines.emplace(g, std::move(out)).first->second;
}

// Returns 0 when the face has no glyph for the character.
HGLYPH FontFace::glyphIndex(char32_t c) {
    std::lock_guard<std::mutex> hold(library().lock);
    return FT_Get_Char_Index(static_cast<FT_Face>(face), c);
}

// ---- Font objects ----------------------------------------------------------------
static void putName(std::vector<BYTE>& buf, LONG& field, const std::u16string& s) {
    // Records the string's byte offset within buf, then appends it as UTF-16 with a zero
    // terminator. The resize zero-fills, so only the characters are copied: "Arial" takes 12
    // bytes.
    field = static_cast<LONG>(buf.size());
    size_t bytes = (s.size() + 1) * sizeof(WCHAR);
    size_t at = buf.size();
    buf.resize(at + bytes, 0);
    std::memcpy(buf.data() + at, s.data(), s.size() * sizeof(WCHAR));
}

EngFont::EngFont(std::shared_ptr<FontFace> f, double em, double ws, LONG esc)
    : face(std::move(f)), emPixels(em), widthScale(ws), escapement(esc) {
    iUniq = nextUniq();
    iFace = 0;
    cxMax = 0;
    flFontType = FO_TYPE_TRUETYPE;
    iTTUniq = iUniq;
    iFile = 0;
    sizLogResPpi = {0, 0};
    ulStyleSize = 0;
    pvConsumer = nullptr;
    pvProducer = nullptr;
    // s maps font units to pixels, e.g. em 16 over 2048 units gives 0.0078125. sx adds the width
    // scale on the horizontal axis only.
    const double s = emPixels / face->unitsPerEm, sx = s * widthScale;
    // Escapement is in tenths of a degree, so 900 gives 90 degrees, in radians.
    const double a = escapement / 10.0 * M_PI / 180.0;
    // Rotation with horizontal scaling, read by toDevice as x' = u·m11 + v·m21, y' = u·m12 +
    // v·m22. At 90°, the font-unit vector (1,0) becomes (0, −sx), pointing up on the y-down
    // device, i.e. counter-clockwise.
    xform.m11 = sx * std::cos(a);
    xform.m12 = -sx * std::sin(a);
    xform.m21 = s * std::sin(a);
    xform.m22 = s * std::cos(a);
    // The em width in pixels, e.g. ceil(2048 × 0.0078125) = 16.
    cxMax = static_cast<ULONG>(std::ceil(face->unitsPerEm * sx));

    IFIMETRICS m{};
    m.jWinCharSet = 0;
    m.jWinPitchAndFamily = face->pitchAndFamily;
    m.usWinWeight = face->bold ? 700 : 400;
    m.fsSelection = static_cast<USHORT>((face->italic ? FM_SEL_ITALIC : 0) | (face->bold ? FM_SEL_BOLD : 0) |
                                        (!face->italic && !face->bold ? FM_SEL_REGULAR : 0));
    m.fwdUnitsPerEm = static_cast<SHORT>(face->unitsPerEm);
    m.fwdWinAscender = face->ascender;
    m.fwdWinDescender = face->descender;
    m.fwdTypoAscender = face->ascender;
    // The typographic descender is kept negative, unlike the Windows descender above it.
    m.fwdTypoDescender = static_cast<SHORT>(-face->descender);
    m.fwdAveCharWidth = face->aveCharWidth;
    m.fwdMaxCharInc = static_cast<SHORT>(face->unitsPerEm);
    m.fwdUnderscoreSize = face->underlineSize;
    m.fwdUnderscorePosition = face->underlinePos;
    m.fwdStrikeoutSize = face->strikeoutSize;
    m.fwdStrikeoutPosition = face->strikeoutPos;
    // The buffer starts as a zeroed IFIMETRICS, and the names are appended after it. Their dpwsz
    // fields are byte offsets from the buffer's start, so the struct is copied in last, once the
    // offsets and total size cjThis are known.
    ifi.assign(sizeof(IFIMETRICS), 0);
    IFIMETRICS names{};
    std::u16string style = faceStyleName(*face);
    std::u16string full = face->family + (style == u"Regular" ? u"" : u" " + style);
    putName(ifi, names.dpwszFamilyName, face->family);
    putName(ifi, names.dpwszStyleName, style);
    putName(ifi, names.dpwszFaceName, full);
    putName(ifi, names.dpwszUniqueName, full);
    m.dpwszFamilyName = names.dpwszFamilyName;
    m.dpwszStyleName = names.dpwszStyleName;
    m.dpwszFaceName = names.dpwszFaceName;
    m.dpwszUniqueName = names.dpwszUniqueName;
    m.cjThis = static_cast<ULONG>(ifi.size());
    std::memcpy(ifi.data(), &m, sizeof m);
}

EngFont::~EngFont() = default;

// Copies the stored metrics out, replaces only the underscore and strike-out bits of fsSelection,
// and writes them back; all other selection bits stay.
void EngFont::setSelection(bool under, bool strike) {
    underline = under;
    strikeOut = strike;
    IFIMETRICS m;
    std::memcpy(&m, ifi.data(), sizeof m);
    m.fsSelection = static_cast<USHORT>((m.fsSelection & ~(FM_SEL_UNDERSCORE | FM_SEL_STRIKEOUT)) |
                                        (under ? FM_SEL_UNDERSCORE : 0) | (strike ? FM_SEL_STRIKEOUT : 0));
    std::memcpy(ifi.data(), &m, sizeof m);
}

HGLYPH EngFont::glyphIndex(char32_t c) const { return face->glyphIndex(c); }

PointD EngFont::toDevice(double fx, double fy) const {
    // Font outlines run y up; notional space runs y down like the device.
    double u = fx, v = -fy;
    return {u * xform.m11 + v * xform.m21, u * xform.m12 + v * xform.m22};
}

// The advance is a vector, so a rotated font moves along its escapement; a glyph that fails to
// load advances (0, 0).
PointD EngFont::advance(HGLYPH g) const {
    const FontOutline* o = face->outline(g);
    if (!o) return {0, 0};
    return toDevice(o->advance, 0);
}

// Appends every contour as a closed subpath without clearing out. The first entry gives the move
// point, and line entries use only their first point.
bool EngFont::outline(HGLYPH g, EngPath& out) const {
    const FontOutline* o = face->outline(g);
    if (!o) return false;
    auto fx = [&](PointD p) {
        PointD d = toDevice(p.x, p.y);
        // Device pixels become 28.4 fixed point by ×16 and rounding, e.g. 1.53 px gives 24.
        return POINTFIX{static_cast<FIX>(std::lround(d.x * 16)), static_cast<FIX>(std::lround(d.y * 16))};
    };
    for (const auto& contour : o->contours) {
        if (contour.empty()) continue;
        out.moveTo(fx(contour[0].pts[0]));
        for (size_t i = 1; i < contour.size(); ++i) {
            const auto& seg = contour[i];
            if (seg.cubic) {
                POINTFIX p[3] = {fx(seg.pts[0]), fx(seg.pts[1]), fx(seg.pts[2])};
                out.bezierTo(p, 3);
            } else {
                POINTFIX p = fx(seg.pts[0]);
                out.lineTo(&p, 1);
            }
        }
        out.close();
    }
    return true;
}

// Font-unit metrics scaled to the em, e.g. ascender 1854 at em 16 over 2048 units gives about
// 14.48 pixels.
double EngFont::ascentPixels() const { return face->ascender * emPixels / face->unitsPerEm; }
double EngFont::descentPixels() const { return face->descender * emPixels / face->unitsPerEm; }

// Weight 600 or more picks the bold face, and an empty name means Arial. Returns null when no face
// file is found.
std::unique_ptr<EngFont> createFont(const LOGFONTW& lf, LONG defaultEm) {
    std::u16string name(lf.lfFaceName, wcsLengthBounded(lf.lfFaceName, LF_FACESIZE));
    if (name.empty()) name = u"Arial";
    auto face = findFontFace(name, lf.lfWeight >= 600, lf.lfItalic != 0);
    if (!face) return nullptr;
    double em;
    // A negative height is the em itself. A positive height is the cell (ascent + descent) and is
    // scaled to an em: height 20 with 2048 units and a cell of 2288 gives about 17.9. Zero takes
    // defaultEm, or 12 if that is not positive.
    if (lf.lfHeight < 0) em = -static_cast<double>(lf.lfHeight);
    else if (lf.lfHeight > 0) em = lf.lfHeight * static_cast<double>(face->unitsPerEm) / (face->ascender + face->descender);
    else em = defaultEm > 0 ? defaultEm : 12;
    double ws = 1;
    // The width scale is the requested width over the natural average width at this em: average
    // 904 units at em 16 over 2048 is about 7.06 px, so lfWidth 14 gives about 1.98.
    if (lf.lfWidth > 0 && face->aveCharWidth > 0) ws = lf.lfWidth / (face->aveCharWidth * em / face->unitsPerEm);
    auto f = std::make_unique<EngFont>(face, em, ws, lf.lfEscapement);
    f->setSelection(lf.lfUnderline != 0, lf.lfStrikeOut != 0);
    return f;
}

}  // namespace engdraw

using namespace engdraw;

// Only objects carrying the engine's magic are used; anything else is treated as absent.
static EngFont* oursFont(FONTOBJ* p) {
    if (!p) return nullptr;
    auto* f = static_cast<EngFont*>(p);
    return f->magic == kObjectMagic ? f : nullptr;
}

// Points into the font's ifi buffer, so the pointer stays usable only while that font exists.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
    EngFont* f = oursFont(pfo);
    return f ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    EngFont* f = oursFont(pfo);
    return f ? &f->xform : nullptr;
}

// Supports only FO_PATHOBJ, and only the first handle in phg is read, whatever cGlyph is. Each
// call replaces the font's single glyph record and path, so data from an earlier call is gone.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
    EngFont* f = oursFont(pfo);
    if (!f || iMode != FO_PATHOBJ || cGlyph < 1 || !phg || !ppvGlyph) return 0;
    auto path = std::make_unique<EngPath>();
    if (!f->outline(*phg, *path)) return 0;
    f->glyphPath = std::move(path);
    PointD adv = f->advance(*phg);
    f->glyph = GLYPHDATA{};
    f->glyph.gdf.ppo = f->glyphPath.get();
    f->glyph.hg = *phg;
    // fxD is the advance length and ptqD its vector, both in 28.4 units.
    f->glyph.fxD = static_cast<FIX>(std::lround(std::hypot(adv.x, adv.y) * 16));
    f->glyph.ptqD = {static_cast<FIX>(std::lround(adv.x * 16)), static_cast<FIX>(std::lround(adv.y * 16))};
    // Ink top and bottom come from the font-wide ascent and descent rather than the glyph; the top
    // is negative because device y runs down.
    f->glyph.fxInkTop = static_cast<FIX>(std::lround(-f->ascentPixels() * 16));
    f->glyph.fxInkBottom = static_cast<FIX>(std::lround(f->descentPixels() * 16));
    *ppvGlyph = &f->glyph;
    return 1;
}
