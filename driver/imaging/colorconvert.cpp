// Table-driven colour conversion and the ctma family.
#include "driver/imaging/colorconvert.h"

#include "driver/imaging/curves.h"

// Packs the pixel's red, green and blue into a 3-byte key and tries the inline cache lookup first.
// On a miss, CCache with a count of 1 converts the key through DoTransform and stores it in its
// slot, so the next pixel of the same colour hits.
void ConvertCMY(ColorPixel* pixel, const ColorRenderTable* table) {
    BYTE in[3] = {pixel->red, pixel->green, pixel->blue};
    BYTE out[4];
    if (!CCacheFind(pixel->cache, in, out)) CCache(in, 1, pixel->cache, DoTransform, table, out);
    pixel->cyan = out[0];
    pixel->magenta = out[1];
    pixel->yellow = out[2];
    pixel->black = out[3];
}

// A neutral level is converted as a blend of two grid greys, so at most 17 distinct greys ever
// reach the table. For example, level 100 gives lo 96, hi 112 and w 4, and the blend is (out96·11
// + out112·4) >> 4. The top cell runs from 240 to 255 instead of 256, so level 250 gives hi 255
// and w 10.
void ConvertGray(ColorPixel* pixel, const ColorRenderTable* table) {
    int level = pixel->red;
    int lo = level & 0xF0;
    int hi = lo == 240 ? 255 : lo + 16;
    int w = level & 15;
    BYTE inLo[3] = {static_cast<BYTE>(lo), static_cast<BYTE>(lo), static_cast<BYTE>(lo)};
    BYTE inHi[3] = {static_cast<BYTE>(hi), static_cast<BYTE>(hi), static_cast<BYTE>(hi)};
    BYTE outLo[4], outHi[4];
    if (!CCacheFind(pixel->cache, inLo, outLo)) CCache(inLo, 1, pixel->cache, DoTransform, table, outLo);
    if (!CCacheFind(pixel->cache, inHi, outHi)) CCache(inHi, 1, pixel->cache, DoTransform, table, outHi);
    BYTE v[4];
    blendGrey(outLo, outHi, w, v);
    pixel->cyan = v[0];
    pixel->magenta = v[1];
    pixel->yellow = v[2];
    pixel->black = v[3];
}

// Pixels with three equal channels take the grey blend; every other pixel takes the cached table
// lookup.
void ColorConvert4(ColorPixel* pixel, const ColorRenderTable* table) {
    if (pixel->red == pixel->green && pixel->green == pixel->blue)
        ConvertGray(pixel, table);
    else
        ConvertCMY(pixel, table);
}

// Runs the four-ink conversion, then drops the black result.
void ColorConvert3(ColorPixel* pixel, const ColorRenderTable* table) {
    ColorConvert4(pixel, table);
    pixel->black = 0;
}

// Each of the six curves is indexed by an ink byte, so each needs 256 entries. Light cyan and
// light magenta come from the table's cyan and magenta before black is taken out.
void ColorConvert6(ColorPixel* pixel, const ColorRenderTable* table, const BYTE* const curves[6]) {
    ColorConvert4(pixel, table);
    const BYTE cmyk[4] = {pixel->cyan, pixel->magenta, pixel->yellow, pixel->black};
    BYTE inks[6];
    photoInks(cmyk, curves, inks);
    pixel->cyan = inks[0];
    pixel->magenta = inks[1];
    pixel->yellow = inks[2];
    pixel->black = inks[3];
    pixel->lightCyan = inks[4];
    pixel->lightMagenta = inks[5];
}

// Only black is written, and the colour fields are left as they were.
void ColorConvert1(ColorPixel* pixel, const BYTE* curve) {
    pixel->black = blackLevel(pixel->red, pixel->green, pixel->blue, curve);
}

namespace {

// Declared ahead because kBindings, which setupAt reads, refers to the ctma instances defined
// below.
const CtmaSetup& setupAt(int index);

// Every ctma function is one instance: it runs its binding's set-up.
template <int N>
void ctma(ColorPixel* pixel) {
    // N must equal this instance's position in kBindings, since that is the only link to its
    // set-up. A converter not handled by the cases below is treated as 6, and a missing table
    // leaves the pixel unchanged.
    const CtmaSetup& s = setupAt(N);
    switch (s.converter) {
        case 1:
            ColorConvert1(pixel, s.curve[0]);
            return;
        case 3:
            if (s.table) ColorConvert3(pixel, s.table);
            return;
        case 4:
            if (s.table) ColorConvert4(pixel, s.table);
            return;
        default:
            if (s.table) ColorConvert6(pixel, s.table, s.curve);
            return;
    }
}

// Entry i must hold ctma<i>. Any reordering or insertion must renumber the templates to match.
// curveSet is read only for converters 1 and 6.
const CtmaBinding kBindings[] = {
    {"ctmapnk1", ctma<0>, 1, nullptr, 1},
    {"ctmacnk1", ctma<1>, 1, nullptr, 2},
    {"ctmagnk1", ctma<2>, 1, nullptr, 3},
    {"ctmatnk1", ctma<3>, 1, nullptr, 4},
    {"ctmaink1", ctma<4>, 1, nullptr, 5},
    {"ctmadnk1", ctma<5>, 1, nullptr, 6},
    {"ctmapnc3", ctma<6>, 3, "mppn33d", 0},
    {"ctmapnc4", ctma<7>, 4, "mppn43d", 0},
    {"ctmapnc6", ctma<8>, 6, "mppn63d", 0},
    {"ctmapvc3", ctma<9>, 3, "mppv33d", 0},
    {"ctmapvc4", ctma<10>, 4, "mppv43d", 0},
    {"ctmapvc6", ctma<11>, 6, "mppv63d", 1},
    {"ctmacnc3", ctma<12>, 3, "mcpn33d", 0},
    {"ctmacnc4", ctma<13>, 4, "mcpn43d", 0},
    {"ctmacnc6", ctma<14>, 6, "mcpn63d", 2},
    {"ctmacvc3", ctma<15>, 3, "mcpv33d", 0},
    {"ctmacvc4", ctma<16>, 4, "mcpv43d", 0},
    {"ctmacvc6", ctma<17>, 6, "mcpv63d", 3},
    {"ctmagnc3", ctma<18>, 3, "mgpn33d", 0},
    {"ctmagnnc4", ctma<19>, 4, "mgpn43dn", 0},
    {"ctmagnmc4", ctma<20>, 4, "mgpn43dm", 0},
    {"ctmagnhc4", ctma<21>, 4, "mgpn43dh", 0},
    {"ctmagnnc6", ctma<22>, 6, "mgpn63dn", 4},
    {"ctmagnmc6", ctma<23>, 6, "mgpn63dm", 5},
    {"ctmagnhc6", ctma<24>, 6, "mgpn63dh", 6},
    {"ctmagvc3", ctma<25>, 3, "mgpv33d", 0},
    {"ctmagvnc4", ctma<26>, 4, "mgpv43dn", 0},
    {"ctmagvmc4", ctma<27>, 4, "mgpv43dm", 0},
    {"ctmagvhc4", ctma<28>, 4, "mgpv43dh", 0},
    {"ctmagvnc6", ctma<29>, 6, "mgpv63dn", 7},
    {"ctmagvmc6", ctma<30>, 6, "mgpv63dm", 8},
    {"ctmagvhc6", ctma<31>, 6, "mgpv63dh", 9},
    {"ctmatnc3", ctma<32>, 3, "mtpn33d", 0},
    {"ctmatnc4", ctma<33>, 4, "mtpn43d", 0},
    {"ctmatnc6", ctma<34>, 6, "mtpn63d", 10},
    {"ctmatvc3", ctma<35>, 3, "mppv33d", 0},
    {"ctmatvc4", ctma<36>, 4, "mtpv43d", 0},
    {"ctmatvc6", ctma<37>, 6, "mtpv63d", 11},
    {"ctmainc3", ctma<38>, 3, "mipn33d", 0},
    {"ctmainc4", ctma<39>, 4, "mipn43d", 0},
    {"ctmainc6", ctma<40>, 6, "mipn63d", 12},
    {"ctmaivc3", ctma<41>, 3, "mipv33d", 0},
    {"ctmaivc4", ctma<42>, 4, "mipv43d", 0},
    {"ctmaivc6", ctma<43>, 6, "mipv63d", 13},
    {"ctmadnc3", ctma<44>, 3, "mdpn33d", 0},
    {"ctmadnc4", ctma<45>, 4, "mdpn43d", 0},
    {"ctmadnc6", ctma<46>, 6, "mdpn63d", 14},
    {"ctmadvc3", ctma<47>, 3, "mdpv33d", 0},
    {"ctmadvc4", ctma<48>, 4, "mdpv43d", 0},
    {"ctmadvc6", ctma<49>, 6, "mdpv63d", 15},
};
constexpr size_t kBindingCount = sizeof kBindings / sizeof kBindings[0];
// Keeps the table at 50 entries, matching the template instances ctma<0> to ctma<49>.
static_assert(kBindingCount == 50);

// The function-local static is built on the first call from any function. index is not
// range-checked, so callers must pass 0 to 49.
const CtmaSetup& setupAt(int index) {
    // Resolved for all 50 at the first call: the tables by name, the
    // curves by media or photo function.
    static const struct Setups {
        CtmaSetup of[kBindingCount];
        Setups() {
            for (size_t i = 0; i < kBindingCount; ++i) {
                const CtmaBinding& b = kBindings[i];
                CtmaSetup& s = of[i];
                // Starts every set-up with a null table and null curves, which converters 3 and 4
                // keep.
                s = CtmaSetup{b.converter, nullptr, {}};
                // Converter 1 needs no render table, only the media's black curve.
                if (b.converter == 1) {
                    s.curve[0] = blackCurve(b.curveSet);
                    continue;
                }
                // A name that findRenderTable cannot resolve leaves table null, and ctma then
                // skips the pixel.
                s.table = b.tableName ? findRenderTable(b.tableName) : nullptr;
                if (b.converter == 6)
                    for (int ink = 0; ink < 6; ++ink) s.curve[ink] = photoCurve(b.curveSet, ink);
            }
        }
    } setups;
    return setups.of[index];
}

bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // True only when both strings end together, so a prefix of a name does not match.
    return *a == *b;
}

}  // namespace

const CtmaBinding* ctmaBindings(size_t* count) {
    // count may be null when only the array is wanted.
    if (count) *count = kBindingCount;
    return kBindings;
}

PixelFunction findCtmaFunction(const char* name) {
    if (!name) return nullptr;
    // Linear scan of the 50 names, returning the first match.
    for (const CtmaBinding& b : kBindings)
        if (sameName(b.name, name)) return b.function;
    return nullptr;
}

const CtmaBinding* findCtmaBinding(PixelFunction function) {
    if (!function) return nullptr;
    for (const CtmaBinding& b : kBindings)
        if (b.function == function) return &b;
    return nullptr;
}

const CtmaSetup* findCtmaSetup(PixelFunction function) {
    const CtmaBinding* b = findCtmaBinding(function);
    // The set-up's index is the binding's distance from the start of kBindings, which equals the N
    // of its ctma instance.
    return b ? &setupAt(static_cast<int>(b - kBindings)) : nullptr;
}
