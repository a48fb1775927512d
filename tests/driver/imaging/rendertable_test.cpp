/*
 * Checks the colour render tables and the conversions built on them. Generated data must match the
 * committed files byte for byte, every table must parse with the same header, and altered files
 * must be rejected. Entries, photo curves and gamma tables must keep the stated shapes and values.
 * Interpolate4 must agree with Interpolate4Plain at each CPU level, on run length, offset and
 * in-place use. The helpers read an entry by grid index, build synthetic tables on a committed
 * header, and pass photo entries through their curves so they compare with the colour and black
 * tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "driver/imaging/colorconvert.h"
#include "driver/imaging/colortable.h"
#include "driver/imaging/curves.h"
#include "formats/light_ink.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

namespace {

// The 34 names that findRenderTable must resolve; renderTableFiles lists 11 more, which is why the
// count checked below is 45.
const char* kSpecTables[] = {"mppn43d",  "mppv43d",  "mcpn43d",  "mcpv43d",  "mgpn43d",  "mgpv43d",  "mgpn43dn",
                             "mgpv43dn", "mgpn43dm", "mgpv43dm", "mgpn43dh", "mgpv43dh", "mtpn43d",  "mtpv43d",
                             "mipn43d",  "mipv43d",  "mdpn43d",  "mdpv43d",  "mppn63d",  "mppv63d",  "mcpn63d",
                             "mcpv63d",  "mgpn63dn", "mgpv63dn", "mgpn63dm", "mgpv63dm", "mgpn63dh", "mgpv63dh",
                             "mtpn63d",  "mtpv63d",  "mipn63d",  "mipv63d",  "mdpn63d",  "mdpv63d"};

// slices[r] points at the red slice. Within it, entries run green-major and blue-minor at four
// bytes each, so (g=1, b=2) sits at (17 + 2) * 4 = 76. The bytes are widened to int so that
// vectors compare and print as numbers.
std::vector<int> entry(const ColorRenderTable* t, int r, int g, int b) {
    const BYTE* e = t->slices[r] + (g * 17 + b) * 4;
    return {e[0], e[1], e[2], e[3]};
}

// The photo function (the index of photoCurve) that binds a photo table;
// -1 for any other table.
int photoFunction(const std::string& table) {
    // A name's position in this list is its photo function, so "mgpn63dh" gives 6. The order is
    // not that of kSpecTables: the three mgpn63d variants come before the mgpv63d ones.
    static const char* const kBound[16] = {"mppn63d",  "mppv63d",  "mcpn63d",  "mcpv63d",  "mgpn63dn", "mgpn63dm",
                                           "mgpn63dh", "mgpv63dn", "mgpv63dm", "mgpv63dh", "mtpn63d",  "mtpv63d",
                                           "mipn63d",  "mipv63d",  "mdpn63d",  "mdpv63d"};
    for (int f = 0; f < 16; ++f)
        if (table == kBound[f]) return f;
    return -1;
}

// The cyan, magenta, yellow and black an entry prints: a photo table's
// through its function's curves (black taken off the dark inks, a light
// ink counted at the light-ink strength of its dark ink's), any other
// table's as it stands.
std::vector<int> printedInks(const std::string& table, const std::vector<int>& e) {
    // Non-photo tables come back unchanged, so callers can pass every table through this.
    const int f = photoFunction(table);
    if (f < 0) return e;
    // Black is the entry's black through curve 3. It is printed as it stands and is also taken off
    // each dark ink.
    const int k = photoCurve(f, 3)[e[3]];
    auto ink = [&](int dark, int light, int v) {
        // The difference is clamped at zero, so a black above a dark ink's curve value leaves only
        // that ink's light share.
        double printed = std::max(0, int(photoCurve(f, dark)[v]) - k);
        if (light >= 0) printed += inks::kLightInkStrength * photoCurve(f, light)[v];
        // Rounds half up. For example, 40 from the dark curve plus a light share of 12.5 prints
        // 53.
        return int(printed + 0.5);
    };
    // Cyan pairs with curve 4 and magenta with curve 5 as their light inks; yellow has none (-1).
    return {ink(0, 4, e[0]), ink(1, 5, e[1]), ink(2, -1, e[2]), k};
}

std::string readFile(const fs::path& p) {
    // An unopenable path yields an empty string, so a file that cannot be read compares equal only
    // to another empty one.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void put32(std::vector<BYTE>& b, size_t off, uint32_t v) {
    // Writes v little-endian into four bytes at off, which must already lie inside b.
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<BYTE>(v >> (8 * i));
}

// A table file whose entries are the given function of the grid indices.
template <typename F>
std::vector<BYTE> syntheticTable(F f) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    // Copying the first committed file keeps its header and slice list valid, so only the 17^3
    // entries need writing. Each slice's entries start at 104 + r * 1160.
    std::vector<BYTE> bytes(files[0].bytes, files[0].bytes + files[0].size);  // header and slice list
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                for (int ch = 0; ch < 4; ++ch)
                    bytes[104 + r * 1160 + (g * 17 + b) * 4 + ch] = static_cast<BYTE>(f(r, g, b, ch));
    return bytes;
}

}  // namespace

TEST(RenderData, GeneratorReproducesTheCommittedFiles) {
    TestRoot root;
    // Both directories come from the environment; the test fails if either is unset.
    const char* bin = std::getenv("K3820_BIN_PATH");
    const char* src = std::getenv("K3820_SOURCE_DIR");
    ASSERT_TRUE(bin && src);
    fs::path out = fs::path(root.path()) / "gen";
    // The output path is single-quoted so that the shell takes it as one argument even with
    // spaces.
    std::string cmd = std::string(bin) + "/kt38driv_imaging_gen '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    fs::path data = fs::path(src) / "driver/imaging/data";
    size_t compared = 0;
    // Every generated regular file must have a committed twin with identical bytes; directories
    // are skipped.
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), out);
        ASSERT_TRUE(fs::exists(data / rel)) << rel;
        EXPECT_EQ(readFile(e.path()), readFile(data / rel)) << rel << " differs from its generator";
        ++compared;
    }
    size_t tables;
    renderTableFiles(&tables);
    // The tally catches a generator that writes fewer files: one per table plus five others.
    EXPECT_EQ(compared, tables + 5);
}

TEST(RenderData, EveryTableParsesWithItsHeader) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    // The entries come from renderTableFiles, so any table added or removed changes this count.
    EXPECT_EQ(count, 45u);  // 34 tables, plus 11 without black ink
    for (const char* name : kSpecTables) EXPECT_NE(findRenderTable(name), nullptr) << name;
    for (size_t i = 0; i < count; ++i) {
        // Every file has the same fixed size, which parseColorRenderTable relies on for the slice
        // offsets.
        EXPECT_EQ(files[i].size, kRenderTableBytes) << files[i].name;
        const ColorRenderTable* t = findRenderTable(files[i].name);
        ASSERT_NE(t, nullptr) << files[i].name;
        EXPECT_EQ(t->header.whitePoint[0], 0.9505f);
        EXPECT_EQ(t->header.whitePoint[2], 1.089f);
        EXPECT_EQ(t->header.multiplier[1], 8421504u);
        EXPECT_EQ(t->header.shift[2], 20);
        EXPECT_EQ(t->header.ranges[1], 255.0f);
        // The slice list follows a 104-byte header and 17 slices of 1160 bytes: 104 + 19720 =
        // 19824.
        EXPECT_EQ(t->header.sliceList, 104u + 17u * 1160u);
        // Input 255 falls in grid cell 15..16 at 127/128 of the way. (255 * 8421504) >> 20 = 2047
        // = 15 * 128 + 127.
        EXPECT_EQ(t->lower[0][255], 15);
        EXPECT_EQ(t->frac[0][255], 127);
        EXPECT_EQ(t->upper[0][255], 16);
    }
}

TEST(RenderData, RejectsFilesThatDoNotFit) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    std::vector<BYTE> good(files[0].bytes, files[0].bytes + files[0].size);
    ColorRenderTable t;
    // The unaltered copy must parse, so each failure below is caused by its one change alone.
    EXPECT_TRUE(parseColorRenderTable(good.data(), good.size(), "x", &t));
    // 100 bytes is short of the 104-byte header.
    EXPECT_FALSE(parseColorRenderTable(good.data(), 100, "x", &t));
    // Dropping the last byte cuts into the slice list, which runs to the end of the file.
    EXPECT_FALSE(parseColorRenderTable(good.data(), good.size() - 1, "x", &t));  // slice list cut
    auto bad = good;
    // Slice list entry 3 is made to point outside the file.
    put32(bad, 104 + 17 * 1160 + 4 * 3, 19890);  // a slice past the end
    EXPECT_FALSE(parseColorRenderTable(bad.data(), bad.size(), "x", &t));
    bad = good;
    put32(bad, 56, 16);  // grid
    EXPECT_FALSE(parseColorRenderTable(bad.data(), bad.size(), "x", &t));
    bad = good;
    // Offset 76 is the second axis multiplier, the one checked as header.multiplier[1].
    put32(bad, 76, 8421504u * 2);  // multiplier would index past the grid
    EXPECT_FALSE(parseColorRenderTable(bad.data(), bad.size(), "x", &t));
    bad = good;
    bad[89] = 3;  // outputs
    EXPECT_FALSE(parseColorRenderTable(bad.data(), bad.size(), "x", &t));
}

TEST(RenderData, TellingEntries) {
    const ColorRenderTable* p = findRenderTable("mppn43d");
    // For this table, black in (grid 0,0,0) is pure black ink, and a full red, green or blue
    // corner uses the two inks other than its own complement.
    EXPECT_EQ(entry(p, 0, 0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(entry(p, 16, 0, 0), (std::vector<int>{0, 103, 76, 0}));
    EXPECT_EQ(entry(p, 0, 16, 0), (std::vector<int>{68, 0, 113, 0}));
    EXPECT_EQ(entry(p, 0, 0, 16), (std::vector<int>{138, 40, 0, 0}));
    EXPECT_EQ(entry(p, 8, 8, 8), (std::vector<int>{33, 26, 25, 1}));
    EXPECT_EQ(entry(findRenderTable("mppn63d"), 0, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(entry(findRenderTable("mgpv43dh"), 0, 0, 0), (std::vector<int>{255, 255, 255, 0}));
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(entry(findRenderTable(files[i].name), 16, 16, 16), (std::vector<int>{0, 0, 0, 0})) << files[i].name;
}

// Every entry of a photo table prints, through its function's curves, the
// cyan, magenta, yellow and black of the same entry of the colour and black
// table of its media, matching and print mode: with the photo cartridge a
// colour keeps the balance of inks it has with the black one. No entry asks
// for a light ink beyond the level that covers the paper (where the colour
// needs more, its dark ink takes over), so the light ink counts at its
// strength in every entry.
TEST(RenderData, PhotoTablesPrintTheInksOfTheirColourAndBlackTables) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    int photoTables = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = files[i].name;
        const size_t at = name.find("63d");
        if (at == std::string::npos) continue;
        ++photoTables;
        // The partner table's name swaps "63d" for "43d", so "mgpv63dh" pairs with "mgpv43dh". A
        // missing partner stops this test.
        const std::string colourAndBlack = name.substr(0, at) + "43d" + name.substr(at + 3);
        const ColorRenderTable* t = findRenderTable(name.c_str());
        const ColorRenderTable* u = findRenderTable(colourAndBlack.c_str());
        ASSERT_NE(u, nullptr) << colourAndBlack;
        int worst = 0;
        for (int r = 0; r <= 16; ++r)
            for (int g = 0; g <= 16; ++g)
                for (int b = 0; b <= 16; ++b) {
                    const std::vector<int> e = entry(t, r, g, b);
                    const std::vector<int> printed = printedInks(name, e), want = entry(u, r, g, b);
                    // Black must match exactly, since printedInks passes the photo black through
                    // curve 3 unchanged in amount.
                    EXPECT_EQ(printed[3], want[3]) << name << " " << r << "," << g << "," << b;
                    const int f = photoFunction(name);
                    for (int light : {0, 1})
                        EXPECT_LE(photoCurve(f, 4 + light)[e[size_t(light)]], inks::kLightInkFullLevel)
                            << name << " " << r << "," << g << "," << b << (light ? " light magenta" : " light cyan");
                    // Cyan, magenta and yellow may differ by rounding. worst keeps the largest gap
                    // over the whole grid, and it may be at most 1.
                    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(printed[ch] - want[ch]));
                }
        EXPECT_LE(worst, 1) << name;
    }
    // Sixteen photo tables, matching the sixteen names photoFunction binds.
    EXPECT_EQ(photoTables, 16);
}

TEST(RenderData, TablesAreSmoothAndNeutralInkGrowsWithDarkness) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    for (size_t i = 0; i < count; ++i) {
        const ColorRenderTable* t = findRenderTable(files[i].name);
        std::string name = files[i].name;
        // Tables whose names contain "33d" or "43dh" must put no black on the grey axis.
        bool noBlack = name.find("33d") != std::string::npos || name.find("43dh") != std::string::npos;
        // Starts high so that the first grey step always passes.
        int prevTotal = 1 << 30;
        for (int n = 0; n <= 16; ++n) {
            auto e = printedInks(name, entry(t, n, n, n));
            int total = e[0] + e[1] + e[2] + e[3];
            // As n rises the grey gets lighter, so the total ink must never grow. Put the other
            // way, it grows with darkness.
            EXPECT_LE(total, prevTotal) << name << " grey " << n;
            prevTotal = total;
            if (noBlack) { EXPECT_EQ(e[3], 0) << name; }
        }
        int worst = 0;
        for (int r = 0; r <= 16; ++r)
            for (int g = 0; g <= 16; ++g)
                for (int b = 0; b <= 16; ++b)
                    for (int d = 0; d < 3; ++d) {
                        // Each grid point is compared with its neighbour one step up on a single
                        // axis; steps past 16 are skipped.
                        int r2 = r + (d == 0), g2 = g + (d == 1), b2 = b + (d == 2);
                        if (r2 > 16 || g2 > 16 || b2 > 16) continue;
                        auto a = printedInks(name, entry(t, r, g, b)), c = printedInks(name, entry(t, r2, g2, b2));
                        for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(a[ch] - c[ch]));
                    }
        // No ink may jump by more than 64 between neighbouring grid points.
        EXPECT_LE(worst, 64) << name;
        // White must print nothing: the one-step neighbours of white stay small.
        for (int ch = 0; ch < 4; ++ch) {
            // The three neighbours one step darker than white, summed per channel, must stay below
            // 65.
            int sum = entry(t, 15, 16, 16)[ch] + entry(t, 16, 15, 16)[ch] + entry(t, 16, 16, 15)[ch];
            EXPECT_LT(sum, 65) << name;
        }
    }
}

// Three and one outputs are the first of the four, also when written over the pixels.
TEST(RenderData, InterpolationToThreeAndOneOutputs) {
    const ColorRenderTable* t = findRenderTable("mppn43d");
    const std::vector<BYTE> pixels = {128, 0, 128, 10, 200, 30, 255, 255, 255, 0, 0, 0, 77, 77, 78};
    const LONG n = LONG(pixels.size() / 3);
    std::vector<BYTE> four(4 * size_t(n));
    Interpolate4(t, pixels.data(), n, four.data());
    // The three- and one-output forms write into the pixel buffer itself. This works because each
    // output is no wider than its three-byte input.
    std::vector<BYTE> three = pixels, one = pixels;
    Interpolate3(t, three.data(), n, three.data());
    Interpolate1(t, one.data(), n, one.data());
    for (LONG i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(three[size_t(3 * i + ch)], four[size_t(4 * i + ch)]) << i;
        EXPECT_EQ(one[size_t(i)], four[size_t(4 * i)]) << i;
    }
}

TEST(RenderData, WhiteConvertsToNoInkInEveryTable) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    // The first table uses this cache. After each table it is destroyed and replaced, so no table
    // reads another's cached colours.
    ColorCache* cache = InitCache();
    for (size_t i = 0; i < count; ++i) {
        for (ColorCache* c : {static_cast<ColorCache*>(nullptr), cache}) {
            ColorPixel px{};
            px.red = px.green = px.blue = 255;
            // Nonzero starting inks show that the conversion writes every channel, rather than
            // leaving white's inks untouched.
            px.cyan = px.magenta = px.yellow = px.black = 9;
            px.cache = c;
            ColorConvert4(&px, findRenderTable(files[i].name));
            EXPECT_EQ(px.cyan + px.magenta + px.yellow + px.black, 0) << files[i].name;
        }
        DestroyColorCache(cache);
        cache = InitCache();  // the next table starts from a fresh cache
    }
    DestroyColorCache(cache);
}

TEST(RenderData, CurvesAndGammaTables) {
    const BYTE* k = blackCurve(1);
    EXPECT_EQ(k[0], 0);
    // Fixed points of black curve mode 1; every mode from 1 to 6 then has to run from 0 to 255
    // without falling.
    EXPECT_EQ(k[64], 24);
    EXPECT_EQ(k[128], 56);
    EXPECT_EQ(k[192], 113);
    EXPECT_EQ(k[255], 255);
    for (int m = 1; m <= 6; ++m) {
        const BYTE* c = blackCurve(m);
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[255], 255);
        for (int i = 1; i < 256; ++i) EXPECT_GE(c[i], c[i - 1]) << m;
    }
    // The light inks rise to the level that covers the paper, stay there
    // while their dark inks grow beneath, and fall back to none.
    const BYTE* lc = photoCurve(0, 4);
    EXPECT_EQ(lc[64], 91);
    EXPECT_EQ(lc[128], inks::kLightInkFullLevel);
    EXPECT_EQ(lc[192], 40);
    EXPECT_EQ(lc[255], 0);
    for (int f = 0; f < 16; ++f) {
        for (int ink : {0, 1, 2, 3}) {
            const BYTE* c = photoCurve(f, ink);
            EXPECT_EQ(c[0], 0);
            EXPECT_EQ(c[255], 255);
            for (int i = 1; i < 256; ++i) EXPECT_GE(c[i], c[i - 1]) << f << "/" << ink;
        }
        // Curve 3 (black) leaves 64 and 192 unchanged in every photo function.
        EXPECT_EQ(photoCurve(f, 3)[64], 64);
        EXPECT_EQ(photoCurve(f, 3)[192], 192);
        for (int ink : {4, 5}) {
            const BYTE* c = photoCurve(f, ink);
            int peak = 0;
            // Strict > keeps the first index with the highest value. The curve must not fall
            // before it and must not rise after it.
            for (int i = 1; i < 256; ++i) peak = c[i] > c[peak] ? i : peak;
            for (int i = 1; i <= peak; ++i) EXPECT_GE(c[i], c[i - 1]);
            for (int i = peak + 1; i < 256; ++i) EXPECT_LE(c[i], c[i - 1]);
            EXPECT_EQ(c[peak], inks::kLightInkFullLevel) << f << "/" << ink;
            EXPECT_EQ(c[0], 0);
            EXPECT_EQ(c[255], 0);
        }
    }
    // GammaTable maps every input up to 45 to zero.
    for (int i = 0; i <= 45; ++i) EXPECT_EQ(GammaTable[i], 0);
    EXPECT_EQ(GammaTable[64], 3);
    EXPECT_EQ(GammaTable[128], 28);
    EXPECT_EQ(GammaTable[192], 102);
    EXPECT_EQ(GammaTable[255], 255);
    const int head[8] = {0, 0, 0, 1, 1, 1, 1, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(CompositeGammaTable[i], head[i]);
    EXPECT_EQ(CompositeGammaTable[64], 16);
    EXPECT_EQ(CompositeGammaTable[128], 31);
    EXPECT_EQ(CompositeGammaTable[192], 54);
    EXPECT_EQ(CompositeGammaTable[255], 160);
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(GammaTable[i], GammaTable[i - 1]);
        EXPECT_GE(CompositeGammaTable[i], CompositeGammaTable[i - 1]);
    }
    // An argument of 256 + 128 gives 28, the same as GammaTable[128].
    EXPECT_EQ(getGammaValue(256 + 128), 28);
}

TEST(Interpolation, LinearTableIsReproduced) {
    const int wr[4] = {5, 0, 15, 3}, wg[4] = {4, 15, 0, 3}, wb[4] = {6, 0, 0, 9};
    // Each channel is a plane in r, g, b whose largest value, at 16,16,16, is 240 (for cyan 5*16 +
    // 4*16 + 6*16), so no entry wraps past a byte.
    auto bytes = syntheticTable([&](int r, int g, int b, int ch) { return (wr[ch] * r + wg[ch] * g + wb[ch] * b) / (ch == 3 ? 1 : 1); });
    ColorRenderTable t;
    ASSERT_TRUE(parseColorRenderTable(bytes.data(), bytes.size(), "linear", &t));
    std::mt19937 rng(7);
    std::vector<BYTE> px(3 * 500), out(4 * 500);
    for (auto& v : px) v = static_cast<BYTE>(rng());
    // The first pixel is forced to white so that the top grid cell is always among those tested.
    px[0] = px[1] = px[2] = 255;
    Interpolate4(&t, px.data(), 500, out.data());
    for (int i = 0; i < 500; ++i) {
        double pos[3];
        // pos is the pixel's grid position as the table sees it: 128 gives (128 * 8421504) >> 20 =
        // 1028, which is 8 + 4/128. On a linear table, interpolation must reproduce the plane
        // there to within one step.
        for (int a = 0; a < 3; ++a) pos[a] = ((px[3 * i + a] * 8421504u) >> 20) / 128.0;
        for (int ch = 0; ch < 4; ++ch) {
            double expect = wr[ch] * pos[0] + wg[ch] * pos[1] + wb[ch] * pos[2];
            EXPECT_NEAR(out[4 * i + ch], expect, 1.0) << i << "/" << ch;
        }
    }
    // At grid points the entry itself comes back.
    BYTE grid[3] = {0, 0, 0}, o[4];
    Interpolate4(&t, grid, 1, o);
    // At grid point 0,0,0 every weighted term is zero.
    EXPECT_EQ(o[0], 0);
    // 255 is 127/128 of the way to grid point 16, not the point itself.
    BYTE red[3] = {255, 0, 0};
    Interpolate4(&t, red, 1, o);
    // Yellow interpolates between entry 15 (225) and entry 16 (240) at 127/128, with +64 rounding:
    // (30480 + 225 + 64) / 128 = 240.
    EXPECT_EQ(o[2], (15 * 16 * 127 + 15 * 15 * 1 + 64) / 128);
}

TEST(ColourChecks, PrimariesPrintTheirInks) {
    // Plain paper, black and colour: each colour uses only the inks it should.
    struct Case {
        BYTE r, g, b;
        // Whether each of cyan, magenta, yellow and black should print at all for this colour.
        bool c, m, y, k;
    } cases[] = {{255, 0, 0, false, true, true, false},  {0, 255, 0, true, false, true, false},
                 {0, 0, 255, true, true, false, false},  {0, 0, 0, false, false, false, true},
                 {255, 255, 255, false, false, false, false}};
    const ColorRenderTable* t = findRenderTable("mppn43d");
    for (const Case& c : cases) {
        ColorPixel px{};
        px.red = c.r, px.green = c.g, px.blue = c.b;
        ColorConvert4(&px, t);
        EXPECT_EQ(px.cyan > 0, c.c) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(px.magenta > 0, c.m);
        EXPECT_EQ(px.yellow > 0, c.y);
        EXPECT_EQ(px.black > 0, c.k);
    }
    // Grey 0 keeps 15/16 of the black entry; colour cartridge alone prints
    // black as composite colour.
    ColorPixel px{};
    ColorConvert4(&px, t);
    // A zeroed pixel is black; 239 is 255 * 15 / 16 rounded down.
    EXPECT_EQ(px.black, 239);
    px = ColorPixel{};
    // The "33d" table has no black, so black comes out as three near-full colour inks.
    ColorConvert3(&px, findRenderTable("mppn33d"));
    EXPECT_EQ(px.black, 0);
    EXPECT_GE(px.cyan, 230);
    EXPECT_GE(px.magenta, 230);
    EXPECT_GE(px.yellow, 230);
}

TEST(ColourChecks, PhotoConversionRemovesBlackAndAddsLightInks) {
    const BYTE* curves[6];
    for (int i = 0; i < 6; ++i) curves[i] = photoCurve(0, i);
    ColorPixel px{};  // black
    // A black pixel through the photo table and function 0's six curves.
    ColorConvert6(&px, findRenderTable("mppn63d"), curves);
    EXPECT_EQ(px.cyan, 0);
    EXPECT_EQ(px.magenta, 0);
    EXPECT_GT(px.black, 200);
    EXPECT_LT(px.lightCyan, 10);
    px = ColorPixel{};
    px.red = 128, px.green = 255, px.blue = 255;  // light cyan tint
    ColorConvert6(&px, findRenderTable("mppn63d"), curves);
    EXPECT_GT(px.lightCyan, 0);
    EXPECT_EQ(px.black, 0);
    px = ColorPixel{};
    px.red = 0, px.green = 128, px.blue = 200;
    ColorConvert1(&px, blackCurve(1));
    // The index is 255 minus (r + 4g + b) >> 3. Here 712 >> 3 = 89 gives 166.
    EXPECT_EQ(px.black, blackCurve(1)[255 - ((0 + 4 * 128 + 200) >> 3)]);
}

// The driver's tables, and four whose corners differ as much as bytes can:
// random entries (also with their grids reached otherwise: the top grid
// point with a fraction on every axis, and a part of the grid only) and
// a checkerboard.
struct AgreementTables {
    // Holds the driver's tables first, then pointers into synthetic. An AgreementTables must stay
    // where it was built, because a copy's pointers would still lead into the original.
    std::vector<const ColorRenderTable*> all;
    std::vector<std::vector<BYTE>> bytes;
    ColorRenderTable synthetic[4];
    AgreementTables() {
        size_t count;
        const RenderTableFile* files = renderTableFiles(&count);
        for (size_t i = 0; i < count; ++i) all.push_back(findRenderTable(files[i].name));
        std::mt19937 rng(5);
        bytes.push_back(syntheticTable([&](int, int, int, int) { return static_cast<int>(rng() & 255); }));
        // Three copies of the same random entries; the second and third are then given other
        // multipliers.
        bytes.push_back(bytes[0]);
        bytes.push_back(bytes[0]);
        bytes.push_back(syntheticTable([](int r, int g, int b, int ch) { return ((r + g + b + ch) & 1) ? 255 : 0; }));
        // 255 x 8758364 >> 20 = 16 x 128 + 81; 255 x 7000000 >> 20 = 13 x 128 + 18.
        for (int a = 0; a < 3; ++a) {
            // Offsets 72, 76 and 80 are the three axis multipliers, so all three axes change
            // together.
            put32(bytes[1], 72 + 4 * a, 8758364);
            // With this multiplier, 255 lands in cell 13 at 18/128, so only the lower part of the
            // grid is ever read.
            put32(bytes[2], 72 + 4 * a, 7000000);
        }
        const char* names[4] = {"noise", "noise to the top", "noise in part", "checker"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(parseColorRenderTable(bytes[i].data(), bytes[i].size(), names[i], &synthetic[i]));
            all.push_back(&synthetic[i]);
        }
        // Confirms that the parser derived the top grid point with a fraction from the changed
        // multiplier.
        EXPECT_EQ(synthetic[1].lower[2][255], 16);
        EXPECT_EQ(synthetic[1].frac[2][255], 81);
    }
};

// Interpolate4 at each level with a form of its own: SSE2 (the baseline)
// and AVX2.
class InterpolationLevels : public AtCpuLevel {};
INSTANTIATE_TEST_SUITE_P(Levels, InterpolationLevels, ::testing::Values(cpu::Level::Baseline, cpu::Level::Avx2),
                         cpuLevelTestName);

TEST_P(InterpolationLevels, AgreeWithThePlainLoopOnEveryTable) {
    // Every value of each axis against edge and random values of the
    // others, and random pixels.
    std::mt19937 rng(5);
    std::vector<BYTE> px;
    const BYTE edges[] = {0, 1, 15, 16, 127, 128, 239, 240, 254, 255};
    for (int axis = 0; axis < 3; ++axis)
        for (int v = 0; v < 256; ++v)
            for (BYTE e : edges) {
                // One axis sweeps every value. The others take an edge value and a random value,
                // so cell borders meet every input on the swept axis.
                BYTE p[3] = {e, static_cast<BYTE>(rng()), edges[rng() % 10]};
                p[axis] = static_cast<BYTE>(v);
                px.insert(px.end(), p, p + 3);
            }
    // 4000 random pixels follow the 3 * 256 * 10 = 7680 sweep pixels, so n is 11680.
    for (int i = 0; i < 3 * 4000; ++i) px.push_back(static_cast<BYTE>(rng()));
    const LONG n = static_cast<LONG>(px.size() / 3);
    AgreementTables tables;
    // On the whole run and on short runs from every offset (the AVX2 form
    // takes eight pixels at a time, and the rest one or two).
    const char* level = cpu::levelName(cpu::level());
    for (const ColorRenderTable* t : tables.all) {
        ASSERT_NE(t, nullptr);
        std::vector<BYTE> plain(4 * static_cast<size_t>(n)), fast(4 * static_cast<size_t>(n));
        Interpolate4Plain(t, px.data(), n, plain.data());
        Interpolate4(t, px.data(), n, fast.data());
        ASSERT_EQ(fast, plain) << t->name << " level " << level;
        // In place: the outputs overwrite the pixels.
        std::vector<BYTE> inPlace(px);
        // The buffer grows to four bytes per pixel, so the outputs fit when written over the
        // inputs.
        inPlace.resize(4 * static_cast<size_t>(n));
        Interpolate4(t, inPlace.data(), n, inPlace.data());
        ASSERT_EQ(inPlace, plain) << t->name << " level " << level;
        for (LONG count = 1; count <= 19; ++count)
            for (LONG at = 0; at < 8; ++at) {
                // Four spare bytes set to 0xA5 follow the run; the first of them must survive, or
                // the run wrote past its end.
                std::vector<BYTE> part(4 * static_cast<size_t>(count) + 4, 0xA5);
                // Runs start at at + 37 * count; the largest, 7 + 37 * 19 = 710, still ends well
                // inside n.
                Interpolate4(t, px.data() + 3 * (at + 37 * count), count, part.data());
                ASSERT_EQ(std::memcmp(part.data(), plain.data() + 4 * (at + 37 * count), 4 * count), 0)
                    << t->name << " level " << level << " count " << count << " at " << at;
                ASSERT_EQ(part[4 * count], 0xA5) << "written beyond the run";
                // These bounds are exactly count pixels, which are then widened for the in-place
                // call.
                std::vector<BYTE> same(px.begin() + 3 * (at + 37 * count), px.begin() + 3 * (at + 38 * count));
                same.resize(4 * static_cast<size_t>(count));
                Interpolate4(t, same.data(), count, same.data());
                ASSERT_EQ(std::memcmp(same.data(), plain.data() + 4 * (at + 37 * count), 4 * count), 0)
                    << t->name << " level " << level << " count " << count << " at " << at << " in place";
            }
    }
}

// All 16.7 million pixels, for the random synthetic tables (whose output
// bytes are as far from their neighbours as they can be) and one of the
// driver's.
TEST_P(InterpolationLevels, AgreeWithThePlainLoopOnEveryPixel) {
    AgreementTables tables;
    // The checker table is left out. The driver table and the three noise tables each run the full
    // cube.
    const ColorRenderTable* chosen[] = {findRenderTable("mppn43d"), &tables.synthetic[0], &tables.synthetic[1],
                                        &tables.synthetic[2]};
    std::vector<BYTE> px(3 * 65536), plain(4 * 65536), fast(4 * 65536);
    // Green is the high byte of i and blue its low byte. Setting red for each of 256 passes below
    // covers all 2^24 colours.
    for (int i = 0; i < 65536; ++i) px[3 * i + 1] = static_cast<BYTE>(i >> 8), px[3 * i + 2] = static_cast<BYTE>(i);
    for (const ColorRenderTable* t : chosen) {
        ASSERT_NE(t, nullptr);
        for (int red = 0; red < 256; ++red) {
            for (int i = 0; i < 65536; ++i) px[3 * i] = static_cast<BYTE>(red);
            Interpolate4Plain(t, px.data(), 65536, plain.data());
            Interpolate4(t, px.data(), 65536, fast.data());
            ASSERT_EQ(fast, plain) << t->name << " red " << red;
        }
    }
}

TEST(Interpolation, GreyRampIsTheNeutralConversionOfEveryLevel) {
    size_t count;
    const RenderTableFile* files = renderTableFiles(&count);
    for (size_t i = 0; i < count; ++i) {
        const ColorRenderTable* t = findRenderTable(files[i].name);
        for (int level = 0; level < 256; ++level) {
            ColorPixel px{};
            px.red = px.green = px.blue = static_cast<BYTE>(level);
            ConvertGray(&px, t);
            const BYTE expect[4] = {px.cyan, px.magenta, px.yellow, px.black};
            // The table's grey array must hold, for every level, exactly what ConvertGray gives
            // that level.
            ASSERT_EQ(std::memcmp(t->grey[level], expect, 4), 0) << files[i].name << " " << level;
        }
    }
}
