// Colour render table files and interpolation.
#include "driver/imaging/colortable.h"

#include <cstring>

static uint32_t le32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
static float lefloat(const BYTE* p) {
    uint32_t v = le32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

bool parseColorRenderTable(const BYTE* bytes, size_t size, const char* name, ColorRenderTable* out) {
    if (!bytes || !out || size < sizeof(ColorRenderTableHeader)) return false;
    ColorRenderTableHeader& h = out->header;
    for (int i = 0; i < 3; ++i) {
        h.whitePoint[i] = lefloat(bytes + 4 * i);
        h.scale[i] = lefloat(bytes + 12 + 4 * i);
        h.grid[i] = le32(bytes + 56 + 4 * i);
        h.multiplier[i] = le32(bytes + 72 + 4 * i);
        h.shift[i] = bytes[90 + i];
        h.zero4[i] = bytes[93 + i];
    }
    for (int i = 0; i < 6; ++i) h.ranges[i] = lefloat(bytes + 24 + 4 * i);
    h.zero1[0] = le32(bytes + 48);
    h.zero1[1] = le32(bytes + 52);
    h.zero2 = le32(bytes + 68);
    h.zero3 = le32(bytes + 84);
    h.inputs = bytes[88];
    h.outputs = bytes[89];
    h.sliceList = le32(bytes + 96);
    h.zero5 = le32(bytes + 100);
    if (h.inputs != 3 || h.outputs != 4) return false;
    for (int a = 0; a < 3; ++a) {
        if (h.grid[a] != kRenderGrid || h.shift[a] > 31) return false;
        // Every input value must land inside the grid.
        uint64_t top = (static_cast<uint64_t>(255) * h.multiplier[a]) >> h.shift[a];
        if ((top >> 7) >= kRenderGrid) return false;
    }
    uint64_t list = h.sliceList;
    if (list + 4ull * (kRenderGrid + 1) > size) return false;
    for (int r = 0; r < kRenderGrid; ++r) {
        uint64_t off = le32(bytes + list + 4 * r);
        if (off < sizeof(ColorRenderTableHeader) || off + kSliceBytes > size) return false;
        out->slices[r] = bytes + off;
    }
    if (le32(bytes + list + 4 * kRenderGrid) != 0) return false;
    for (int a = 0; a < 3; ++a)
        for (int v = 0; v < 256; ++v) {
            uint32_t p = static_cast<uint32_t>((static_cast<uint64_t>(v) * h.multiplier[a]) >> h.shift[a]);
            uint32_t idx = p >> 7, f = p & 127;
            out->lower[a][v] = static_cast<BYTE>(idx);
            out->upper[a][v] = static_cast<BYTE>((f != 0 && idx < kRenderGrid - 1) ? idx + 1 : idx);
            out->frac[a][v] = static_cast<BYTE>(f);
        }
    out->name = name;
    return true;
}

void Interpolate4(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    for (LONG i = count - 1; i >= 0; --i) {
        const BYTE* px = pixels + 3 * i;
        int r0 = t->lower[0][px[0]], r1 = t->upper[0][px[0]], fr = t->frac[0][px[0]];
        int g0 = t->lower[1][px[1]], g1 = t->upper[1][px[1]], fg = t->frac[1][px[1]];
        int b0 = t->lower[2][px[2]], b1 = t->upper[2][px[2]], fb = t->frac[2][px[2]];
        const BYTE* s0 = t->slices[r0];
        const BYTE* s1 = t->slices[r1];
        const BYTE* c000 = s0 + (g0 * kRenderGrid + b0) * 4;
        const BYTE* c001 = s0 + (g0 * kRenderGrid + b1) * 4;
        const BYTE* c010 = s0 + (g1 * kRenderGrid + b0) * 4;
        const BYTE* c011 = s0 + (g1 * kRenderGrid + b1) * 4;
        const BYTE* c100 = s1 + (g0 * kRenderGrid + b0) * 4;
        const BYTE* c101 = s1 + (g0 * kRenderGrid + b1) * 4;
        const BYTE* c110 = s1 + (g1 * kRenderGrid + b0) * 4;
        const BYTE* c111 = s1 + (g1 * kRenderGrid + b1) * 4;
        // Nested exact integer blends (blue, then green, then red) give the
        // same weighted sum as the eight corner products.
        int wr0 = 128 - fr, wg0 = 128 - fg, wb0 = 128 - fb;
        BYTE* o = out + 4 * i;
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t e00 = c000[ch] * wb0 + c001[ch] * fb;
            uint32_t e01 = c010[ch] * wb0 + c011[ch] * fb;
            uint32_t e10 = c100[ch] * wb0 + c101[ch] * fb;
            uint32_t e11 = c110[ch] * wb0 + c111[ch] * fb;
            uint32_t e0 = e00 * wg0 + e01 * fg;
            uint32_t e1 = e10 * wg0 + e11 * fg;
            uint32_t sum = e0 * wr0 + e1 * fr;
            o[ch] = static_cast<BYTE>((sum >> 21) + ((sum >> 20) & 1));
        }
    }
}

namespace {
// The first `outputs` of each pixel's four, one pixel at a time.
void interpolateFirst(int outputs, const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    for (LONG i = 0; i < count; ++i) {
        BYTE four[4];
        Interpolate4(t, pixels + 3 * i, 1, four);
        for (int ch = 0; ch < outputs; ++ch) out[outputs * i + ch] = four[ch];
    }
}
}  // namespace

void Interpolate3(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    interpolateFirst(3, t, pixels, count, out);
}

void Interpolate1(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    interpolateFirst(1, t, pixels, count, out);
}

void DoTransform(const BYTE* pixels, LONG count, const ColorRenderTable* table, BYTE* out) {
    Interpolate4(table, pixels, count, out);
}
