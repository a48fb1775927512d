/*
 * Drives the formatter the way a test job does and checks what it prints. makeRecord turns
 * JobSettings into a record writing to a CaptureDevice; runJob starts the document, sends each
 * PageImage line by line, ends each page, collects six ink counts a page and decodes the captured
 * bytes. registers renders a decoded sheet and compares it with expectedPlanes, searching small
 * vertical offsets for an exact match.
 */
#include "tests/driver/formatter/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Print mode codes 0 and 1 share resolution mode 1, codes 3 to 5 keep their own number, and 2 and
// any other code fall to mode 2.
int resolutionModeOf(int pmc) {
    switch (pmc) {
    case 0:
    case 1: return 1;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    default: return 2;
    }
}

// Horizontal dot multiplier per resolution mode; mode must lie in 0 to 5 since it indexes the
// table, and mode 0 gives a zero-width page.
int hFactorOf(int mode) {
    static const int k[6] = {0, 1, 2, 4, 4, 8};
    return k[mode];
}

// Two bits per pixel on a job with more than one plane adds three planes, so three become six:
// expectedPlanes reads the first three inks as caller plane pairs 2p and 2p+1.
int callerPlaneCount(const JobSettings& j) {
    int planes = j.numPlanes;
    if (j.bitsPerPixel == 2 && planes > 1) planes += 3;
    return planes;
}

PageImage blankPage(const JobSettings& j, int lines) {
    PageImage p;
    // Example: width 1200 at print mode code 2 gives 150 times 2, so 300 bytes; bits of width
    // beyond a multiple of eight are dropped.
    p.bytesPerLine = j.width / 8 * hFactorOf(resolutionModeOf(j.printModeCode));
    p.callerPlanes = callerPlaneCount(j);
    p.lines = lines;
    p.data.assign(size_t(lines) * p.callerPlanes * p.bytesPerLine, 0);
    return p;
}

DvDataRec makeRecord(const JobSettings& j, CaptureDevice* dev) {
    DvDataRec rec{};
    rec.pdev = dev->pdev();
    rec.widthLimit = uint16_t(j.width);
    rec.leftMargin = int16_t(j.leftMargin);
    rec.topMargin = uint16_t(j.topMargin);
    rec.alignA = rec.alignC = rec.alignD = 15;
    rec.alignB = BYTE(j.alignB);
    rec.bitsPerPixel = BYTE(j.bitsPerPixel);
    rec.numPlanes = BYTE(j.numPlanes);
    rec.compressSwaths = 1;
    rec.pageClass = BYTE(j.pageClass);
    rec.paperCode = BYTE(j.paperCode);
    rec.sheetFeeder = BYTE(j.sheetFeeder);
    rec.mediaCode = BYTE(j.mediaCode);
    rec.printModeCode = BYTE(j.printModeCode);
    rec.envelopeOption = BYTE(j.envelopeOption);
    return rec;
}

void sendPage(DvDataRec* rec, PageImage& page) {
    for (int l = 0; l < page.lines; ++l) {
        // first starts past the end, so a line with no set byte in any plane leaves first >= end
        // and is skipped; otherwise the strip covers the union span of all planes.
        int first = page.bytesPerLine, end = 0;
        for (int p = 0; p < page.callerPlanes; ++p) {
            const uint8_t* r = page.row(l, p);
            for (int b = 0; b < page.bytesPerLine; ++b)
                if (r[b]) {
                    first = std::min(first, b);
                    end = std::max(end, b + 1);
                }
        }
        if (first >= end) continue;
        // Only plane 0's row is passed; a line's planes lie one after another in data, as
        // expectedPlanes reads them.
        FCOutputStrip(rec, page.row(l, 0), l, first, end);
    }
}

cmdstream::RenderParams renderParams(const JobSettings& j, int height) {
    cmdstream::RenderParams r;
    int mode = resolutionModeOf(j.printModeCode);
    int hF = hFactorOf(mode), vF = mode >= 4 ? 2 : 1;
    int cfg = j.numPlanes;
    // Envelope paper code 253 with one plane and an envelope option other than 1 prints as
    // configuration 4.
    if (j.paperCode == 253 && cfg == 1 && j.envelopeOption != 1) cfg = 4;
    r.config = cfg;
    r.resolutionMode = mode;
    r.leftMargin = j.leftMargin + 12 * hF;
    // Example: top margin 30, configuration 4, mode 2 gives (30 + 9 - 20) * 1 = 19; a negative sum
    // clamps to 0 before the vertical factor.
    r.topMargin = std::max(0, j.topMargin + 9 - (cfg != 1 ? 20 : 0)) * vF;
    r.width = j.width * hF;
    r.height = height;
    cmdstream::setPlaneGeometry(r, j.alignB);
    return r;
}

// Finds the raster plane whose ink maps back to the given plane; when none of the six does, the
// plane number is used unchanged.
int callerPlaneOf(int config, int plane) {
    for (int r = 0; r < 6; ++r)
        if (cmdstream::inkPlane(config, cmdstream::rasterPlaneInk(config, r)) == plane) return r;
    return plane;
}

std::vector<std::vector<uint8_t>> expectedPlanes(const JobSettings& j, const PageImage& page, int width,
                                                 int height) {
    std::vector<std::vector<uint8_t>> out(6, std::vector<uint8_t>(size_t(width) * height, 0));
    int mode = resolutionModeOf(j.printModeCode);
    bool doubled = j.bitsPerPixel == 2 && j.numPlanes > 1;
    bool envelopeCfg1 = j.paperCode == 253 && j.numPlanes == 1 && j.envelopeOption != 1;
    int cfg = envelopeCfg1 ? 4 : j.numPlanes;
    int planes = cfg == 1 ? 1 : cfg;
    // One line's planes, cleared for each line (a fresh set a line made
    // most of the test's time).
    std::vector<std::vector<uint8_t>> line(6, std::vector<uint8_t>(size_t(width), 0));
    for (int l = 0; l < page.lines; ++l) {
        for (auto& plane : line) std::fill(plane.begin(), plane.end(), 0);
        auto copyPlane = [&](int to, int from) {
            const uint8_t* src = page.data.data() + (size_t(l) * page.callerPlanes + from) * page.bytesPerLine;
            // Bits unpack most significant first, so bit 0x80 of byte b is dot 8b.
            for (int b = 0; b < page.bytesPerLine; ++b)
                if (src[b])
                    for (int bit = 0; bit < 8; ++bit)
                        if (src[b] & (0x80 >> bit)) line[to][size_t(8 * b + bit)] = 1;
        };
        for (int p = 0; p < planes; ++p) {
            if (envelopeCfg1) {
                if (p == 3) copyPlane(3, 0);
            } else if (doubled && p < 3) {
                copyPlane(p, 2 * p);
                copyPlane(p, 2 * p + 1);
            } else {
                const int q = callerPlaneOf(cfg, p);
                copyPlane(p, doubled ? q + 3 : q);
            }
        }
        if (cfg == 4) {
            bool fold = j.paperCode == 253 && j.envelopeOption != 1;
            bool colour = false;
            for (int p = 0; p < 3; ++p)
                for (int x = 0; x < width; ++x) colour |= line[p][x] != 0;
            // Folding ORs the black plane into the three colour planes and clears it; it happens
            // in the envelope case always and for print mode code 0 only when the line holds any
            // colour dot.
            if (fold || (j.printModeCode == 0 && colour)) {
                for (int p = 0; p < 3; ++p)
                    for (int x = 0; x < width; ++x) line[p][x] |= line[3][x];
                std::fill(line[3].begin(), line[3].end(), 0);
            }
        }
        // Resolution mode 1 writes each source line twice, to rows 2l and 2l+1; rows past height
        // are dropped.
        int copies = mode == 1 ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            int r = mode == 1 ? 2 * l + c : l;
            if (r >= height) continue;
            for (int p = 0; p < 6; ++p)
                std::copy(line[p].begin(), line[p].end(), out[p].begin() + size_t(r) * width);
        }
    }
    return out;
}


Result runJob(const JobSettings& j, std::vector<PageImage>& pages) {
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    Result r;
    EXPECT_EQ(FCStartDoc(&rec), 1);
    for (PageImage& page : pages) {
        EXPECT_EQ(FCStartPage(&rec), 1);
        sendPage(&rec, page);
        FCEndPage(&rec);
        uint32_t counts[6];
        // Read after each page, so each page adds six counts in order to r.ink.
        FCGetInkUsage(&rec, counts);
        r.ink.insert(r.ink.end(), counts, counts + 6);
    }
    FCEndDoc(&rec);
    // After FCEndDoc the record's store must be released.
    EXPECT_EQ(rec.store, nullptr);
    r.stream = cmdstream::decode(dev.bytes);
    return r;
}

std::string describe(const JobSettings& j) {
    return "cfg " + std::to_string(j.numPlanes) + " pmc " + std::to_string(j.printModeCode) + " alignB " +
           std::to_string(j.alignB) + " media " + std::to_string(j.mediaCode) + " bpp " +
           std::to_string(j.bitsPerPixel);
}

// Finds the one vertical offset at which the decoded sheet equals the
// expected planes; answers false with a message when there is none.
bool registers(const JobSettings& j, const cmdstream::Stream& s, int sheet, const PageImage& page,
               std::string& why, cmdstream::Planes* keep, bool trackPasses) {
    // kSlack spare rows above and below the render keep offsets of ±6 in range: rendered row l -
    // off + 8 spans 2 to height + 13, inside height + 16.
    constexpr int kSlack = 8;
    int mode = resolutionModeOf(j.printModeCode);
    int height = (mode == 1 ? 2 : 1) * page.lines + 16;
    cmdstream::RenderParams rp = renderParams(j, height);
    auto expected = expectedPlanes(j, page, rp.width, height);
    rp.height = height + 2 * kSlack;
    cmdstream::Planes got = cmdstream::render(s, sheet, rp, kSlack, trackPasses);
    long rendered = 0, multiple = 0;
    for (int p = 0; p < 6; ++p)
        for (uint8_t c : got.count[size_t(p)]) {
            rendered += c ? 1 : 0;
            // Overprinted dots are counted only for one-bit-per-pixel jobs.
            if (c > 1 && j.bitsPerPixel == 1) ++multiple;
        }
    size_t w = size_t(rp.width);
    struct Dot {
        int plane, line;
        size_t x;
    };
    std::vector<Dot> dots;
    for (int p = 0; p < 6; ++p)
        for (int l = 0; l < height; ++l) {
            const uint8_t* e = expected[size_t(p)].data() + size_t(l) * w;
            for (size_t x = 0; x < w; ++x)
                if (e[x]) dots.push_back({p, l, x});
        }
    for (int off = -6; off <= 6; ++off) {
        long matched = 0, missing = 0;
        for (const Dot& d : dots) {
            if (got.count[size_t(d.plane)][size_t(d.line - off + kSlack) * w + d.x])
                ++matched;
            else
                ++missing;
        }
        // A match needs every expected dot present, no extra rendered dot and nothing outside the
        // sheet.
        if (!missing && matched == rendered && !got.outside) {
            if (multiple) {
                why = std::to_string(multiple) + " dots printed more than once";
                return false;
            }
            if (keep) {
                // Keep the picture registered at the found offset.
                for (int p = 0; p < 6; ++p) {
                    auto& v = got.count[size_t(p)];
                    std::vector<uint8_t> r(size_t(height) * w, 0);
                    for (int l = 0; l < height; ++l)
                        std::copy_n(v.begin() + std::ptrdiff_t(size_t(l - off + kSlack) * w), w,
                                    r.begin() + std::ptrdiff_t(size_t(l) * w));
                    v.swap(r);
                }
                for (auto& pr : got.prints) pr.line += off - kSlack;
                got.height = height;
                got.offset = off;
                *keep = std::move(got);
            }
            return true;
        }
        why += "offset " + std::to_string(off) + ": missing " + std::to_string(missing) + " extra " +
               std::to_string(rendered - matched) + "; ";
    }
    why += "outside " + std::to_string(got.outside);
    return false;
}

PageImage randomDots(const JobSettings& j, int lines, unsigned seed, int perLine) {
    PageImage page = blankPage(j, lines);
    std::mt19937 rng(seed);
    int width = page.bytesPerLine * 8;
    for (int l = 0; l < lines; ++l)
        for (int p = 0; p < page.callerPlanes; ++p)
            for (int k = 0; k < perLine; ++k) {
                // Positions are drawn with replacement, so a line may hold fewer than perLine
                // dots; the same seed gives the same page.
                int x = int(rng() % unsigned(width));
                page.set(l, p, x);
            }
    return page;
}

