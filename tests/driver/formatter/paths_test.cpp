// The formatter's special roads, decoded back: density split, ring jumps
// and restarts, ink conversions, odd spans, print-mode changes, two-bit
// planes, pass structure and the swath headers' own fields.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "driver/formatter/fcintfc.h"
#include "tests/driver/formatter/harness.h"

namespace {

// Runs pages through the formatter with runJob, decodes the captured stream with cmdstream and
// checks that each page registers dot for dot, while page content and settings push the formatter
// into its special cases. Each Paths case pairs a JobSettings from job, a page built with fillRect
// or randomDots, and an optional check on the decoded stream. PassStructure and the SwathHeaders
// tests go past the picture to the decoded swaths' pass numbers, mask classes, drop counts,
// density and positions. The strip-level tests drive FCOutputStrip directly to cover span clipping
// and moves longer than a 16-bit field.
void fillRect(PageImage& p, int plane, int l0, int l1, int x0, int x1) {
    for (int l = l0; l < l1; ++l)
        for (int x = x0; x < x1; ++x) p.set(l, plane, x);
}

struct PathCase {
    const char* name;
    JobSettings job;
    std::function<PageImage(const JobSettings&)> page;
    std::function<void(const cmdstream::Stream&)> check;
};

JobSettings job(int planes, int pmc, int media = 0, int pageClass = 0, int paper = 255) {
    JobSettings j;
    j.numPlanes = planes;
    j.printModeCode = pmc;
    j.mediaCode = media;
    j.pageClass = pageClass;
    j.paperCode = paper;
    return j;
}

// Two neighbouring swaths of one sheet with the same pass number count as a split pair.
bool hasSplitPair(const cmdstream::Stream& s) {
    for (const auto& sh : s.sheets)
        for (size_t i = 1; i < sh.swaths.size(); ++i)
            if (sh.swaths[i].pass == sh.swaths[i - 1].pass) return true;
    return false;
}

// Returns the value of the first command with code 0x03, high byte in bytes[3]; 0 when there is
// none, which the multiple-of-four check also accepts.
uint32_t firstMove(const cmdstream::Stream& s) {
    for (const auto& c : s.commands)
        if (c.code == 0x03) return (uint32_t(c.bytes[3]) << 8) | c.bytes[4];
    return 0;
}

// Lets gtest print a case by its name rather than dumping its function members.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class Paths : public ::testing::TestWithParam<PathCase> {};

// Every case must decode to one ejected sheet and register at exactly one offset; the registered
// picture then also checks the ink counters.
TEST_P(Paths, DecodeBackDotForDot) {
    const PathCase& c = GetParam();
    std::vector<PageImage> pages{c.page(c.job)};
    Result r = runJob(c.job, pages);
    ASSERT_TRUE(r.stream.ok) << r.stream.error;
    ASSERT_EQ(r.stream.sheets.size(), 1u);
    EXPECT_TRUE(r.stream.sheets[0].ejected);
    std::string why;
    cmdstream::Planes got;
    ASSERT_TRUE(registers(c.job, r.stream, 0, pages[0], why, &got)) << c.name << ": " << why;
    // The counters report the planes of the record's configuration.
    int reported = c.job.numPlanes;
    for (int p = 0; p < reported; ++p) {
        long dots = 0;
        for (uint8_t v : got.count[size_t(p)]) dots += v;
        // got.count holds how often each dot printed, so dots is the plane's print total; r.ink is
        // indexed by caller plane, hence the callerPlaneOf mapping from sheet plane p.
        EXPECT_EQ(r.ink[size_t(callerPlaneOf(c.job.numPlanes, p))], uint32_t(dots)) << c.name << " plane " << p;
    }
    EXPECT_EQ(firstMove(r.stream) % 4, 0u);
    if (c.check) c.check(r.stream);
}

std::vector<PathCase> paths() {
    return {
        {"SolidBlackBandIsSplit", job(1, 2),
         [](const JobSettings& j) {
             PageImage p = blankPage(j, 300);
             // A full-width black band 285 lines deep is the dense content expected to be split
             // into pairs.
             fillRect(p, 0, 5, 290, 0, 4800);
             return p;
         },
         [](const cmdstream::Stream& s) {
             EXPECT_TRUE(hasSplitPair(s));
             // The first half carries the even columns and no advance, the
             // second the odd ones.
             for (const auto& sh : s.sheets)
                 for (size_t i = 1; i < sh.swaths.size(); ++i) {
                     const auto& a = sh.swaths[i - 1];
                     const auto& b = sh.swaths[i];
                     // Only same-pass neighbours are compared, and b is read with a's column count
                     // and byte layout, so both halves must share them.
                     if (a.pass != b.pass) continue;
                     EXPECT_EQ(a.advanceAfter, 0);
                     for (size_t c = 0; c < a.columns; ++c)
                         for (size_t k = 0; k < a.bytesPerColumn; ++k) {
                             if (c % 2) EXPECT_EQ(a.data[c * a.bytesPerColumn + k], 0);
                             else EXPECT_EQ(b.data[c * b.bytesPerColumn + k], 0);
                         }
                 }
         }},
        {"ImagesAreNotSplit", job(1, 2, 0, 2),
         [](const JobSettings& j) {
             // The same kind of solid band with page class 2 must print without any split pair.
             PageImage p = blankPage(j, 60);
             fillRect(p, 0, 5, 55, 0, 4800);
             return p;
         },
         [](const cmdstream::Stream& s) { EXPECT_FALSE(hasSplitPair(s)); }},
        {"LateFirstLineJumpsTheRing", job(1, 2),
         [](const JobSettings& j) {
             PageImage p = blankPage(j, 560);
             fillRect(p, 0, 501, 520, 30, 90);
             fillRect(p, 0, 530, 531, 3, 4);
             return p;
         },
         nullptr},
        {"BlackGapJumpsAfterTheSwath", job(1, 3),
         [](const JobSettings& j) {
             PageImage p = blankPage(j, 900);
             fillRect(p, 0, 3, 40, 100, 300);
             fillRect(p, 0, 823, 850, 7, 1000);
             return p;
         },
         nullptr},
        {"ColourGapRestartsTheRings", job(3, 2),
         [](const JobSettings& j) {
             // Each colour plane has a top block and a lower one starting a line later per plane
             // (801, 802, 803) after a long blank gap.
             PageImage p = blankPage(j, 840);
             for (int k = 0; k < 3; ++k) {
                 fillRect(p, k, 0, 30, 40 * k, 40 * k + 50);
                 fillRect(p, k, 801 + k, 830, 500, 530);
             }
             return p;
         },
         nullptr},
        {"HiResGapRestartsTheRings", job(6, 4),
         [](const JobSettings& j) {
             PageImage p = blankPage(j, 1060);
             for (int k = 0; k < 6; ++k) {
                 fillRect(p, k, 2, 30, 40 * k, 40 * k + 70);
                 fillRect(p, k, 1001 + k, 1030, 900, 960);
             }
             return p;
         },
         nullptr},
        {"BlackNearColourInThreePasses", job(4, 2, 3),
         [](const JobSettings& j) {
             PageImage p = randomDots(j, 200, 11, 4);
             fillRect(p, 3, 100, 140, 0, 300);
             return p;
         },
         nullptr},
        {"EnvelopeBlackPrintsAsComposite", job(1, 2, 0, 0, 253),
         [](const JobSettings& j) { return randomDots(j, 150, 5, 6); }, nullptr},
        {"EnvelopeFourInksFoldBlack", job(4, 3, 0, 0, 253),
         [](const JobSettings& j) { return randomDots(j, 150, 6, 6); }, nullptr},
        {"TrueBlackBecomesProcessBlackNextToColour", job(4, 0),
         [](const JobSettings& j) {
             PageImage p = blankPage(j, 80);
             fillRect(p, 3, 0, 80, 0, 200);
             fillRect(p, 1, 20, 40, 150, 160);
             return p;
         },
         nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Roads, Paths, ::testing::ValuesIn(paths()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spans, BytesOutsideAnOddSpanAreClearedAndWideSpansClamped) {
    JobSettings j = job(3, 2);
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    ASSERT_EQ(FCStartPage(&rec), 1);
    PageImage p = blankPage(j, 4);
    PageImage want = blankPage(j, 4);
    for (int k = 0; k < 3; ++k) {
        // Bytes 2 and 9 hold ink but lie outside the span 3..9.
        for (int b = 2; b <= 9; ++b) p.row(0, k)[b] = 0xFF;
        for (int b = 3; b < 9; ++b) want.row(0, k)[b] = 0xFF;
    }
    // Only row 0 of plane 0 is passed; the line's other caller planes follow it in the
    // [line][plane][byte] buffer, and span 3..9 keeps bytes 3 to 8 of each.
    FCOutputStrip(&rec, p.row(0, 0), 0, 3, 9);
    // A span reaching past the line is cut at the line's end.
    for (int k = 0; k < 3; ++k) p.row(2, k)[599] = 0x01, want.row(2, k)[599] = 0x01;
    FCOutputStrip(&rec, p.row(2, 0), 2, 598, 100000);
    FCOutputStrip(&rec, p.row(3, 0), 3, -50, 0);
    // Lines below the last one are dropped.
    FCOutputStrip(&rec, p.row(0, 0), 1, 3, 9);
    FCEndPage(&rec);
    FCEndDoc(&rec);
    cmdstream::Stream s = cmdstream::decode(dev.bytes);
    ASSERT_TRUE(s.ok) << s.error;
    std::string why;
    EXPECT_TRUE(registers(j, s, 0, want, why)) << why;
    // The caller's buffer is left as it was.
    EXPECT_EQ(p.row(0, 0)[2], 0xFF);
    EXPECT_EQ(p.row(0, 0)[9], 0xFF);
}

// The print mode code changes from 2 to 5 between pages: the stream must still hold one control
// string but a paper source per page, and each sheet registers against its own settings.
TEST(Pages, APrintModeChangeRebuildsAndBothPagesDecode) {
    JobSettings first = job(4, 2), second = job(4, 5);
    CaptureDevice dev;
    DvDataRec rec = makeRecord(first, &dev);
    PageImage a = randomDots(first, 120, 1, 4), b = randomDots(second, 120, 2, 4);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    ASSERT_EQ(FCStartPage(&rec), 1);
    sendPage(&rec, a);
    FCEndPage(&rec);
    rec.printModeCode = 5;
    ASSERT_EQ(FCStartPage(&rec), 1);
    sendPage(&rec, b);
    FCEndPage(&rec);
    FCEndDoc(&rec);
    cmdstream::Stream s = cmdstream::decode(dev.bytes);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 2u);
    EXPECT_EQ(s.controlStrings, 1);
    EXPECT_EQ(s.paperSources.size(), 2u);
    std::string why;
    EXPECT_TRUE(registers(first, s, 0, a, why)) << why;
    why.clear();
    EXPECT_TRUE(registers(second, s, 1, b, why)) << why;
}

// Cyan is given as two one-bit planes: bits picks level 1 to 3, bit 0 set in plane 0 and bit 1 in
// plane 1.
TEST(TwoBitPlanes, LevelOneDotsPrintOnceAndLevelTwoDotsTwice) {
    for (int cfg : {3, 4, 6}) {
        JobSettings j = job(cfg, 2, 0, cfg == 4 ? 2 : 0);  // two passes in each
        j.bitsPerPixel = 2;
        PageImage p = blankPage(j, 120);
        std::mt19937 rng{unsigned(cfg)};
        std::map<std::pair<int, int>, int> level;  // (line, x) of cyan -> bits
        for (int l = 0; l < 120; ++l)
            for (int k = 0; k < 8; ++k) {
                int x = int(rng() % 4800u);
                int bits = 1 + int(rng() % 3);
                if (bits & 1) p.set(l, 0, x);
                if (bits & 2) p.set(l, 1, x);
                // set ORs bits in, so a repeated (line, x) becomes the OR of its levels; level
                // keeps the same OR, so 1 then 2 gives 3, which must print twice.
                level[{l, x}] |= bits;
            }
        std::vector<PageImage> pages{p};
        Result r = runJob(j, pages);
        ASSERT_TRUE(r.stream.ok) << r.stream.error;
        std::string why;
        cmdstream::Planes got;
        ASSERT_TRUE(registers(j, r.stream, 0, p, why, &got)) << cfg << ": " << why;
        for (const auto& [at, bits] : level) {
            int prints = got.count[0][size_t(at.first) * size_t(got.width) + size_t(at.second)];
            EXPECT_EQ(prints, (bits & 2) ? 2 : 1) << "cfg " << cfg << " line " << at.first << " x " << at.second;
        }
    }
}

struct PassCase {
    const char* name;
    JobSettings job;
    int passes;    // passes that print each line
    int classes;   // the mask classes: dot position -> class
    int plane;
};

// Groups dot positions by the mask that prints them: with three classes, x 0, 3 and 6 of each byte
// share class 0, so x 13, at 5 in its byte, is class 2; otherwise x modulo the count.
int classOf(int classes, int x) {
    if (classes == 3) return (x % 8) % 3;  // the three-pass masks 0x92, 0x49, 0x24 of each byte
    return x % classes;
}

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassStructure : public ::testing::TestWithParam<PassCase> {};

// A 140-line by 96-dot block on every caller plane, registered with pass tracking; on the chosen
// sheet plane each line must be printed by exactly c.passes passes, and each pass by dots of one
// mask class only.
TEST_P(PassStructure, EachLineIsPrintedByItsPassesOneMaskClassEach) {
    const PassCase& c = GetParam();
    PageImage p = blankPage(c.job, 160);
    for (int k = 0; k < p.callerPlanes; ++k) fillRect(p, k, 10, 150, 64, 64 + 96);
    std::vector<PageImage> pages{p};
    Result r = runJob(c.job, pages);
    ASSERT_TRUE(r.stream.ok) << r.stream.error;
    std::string why;
    cmdstream::Planes got;
    ASSERT_TRUE(registers(c.job, r.stream, 0, p, why, &got, true)) << c.name << ": " << why;
    std::map<int, std::map<int, std::set<int>>> classesOfPass;  // line -> pass -> classes
    for (const auto& pr : got.prints)
        if (pr.plane == c.plane) classesOfPass[pr.line][pr.pass].insert(classOf(c.classes, pr.x));
    ASSERT_FALSE(classesOfPass.empty());
    for (const auto& [line, passes] : classesOfPass) {
        EXPECT_EQ(int(passes.size()), c.passes) << c.name << " line " << line;
        for (const auto& [pass, cls] : passes) EXPECT_EQ(cls.size(), 1u) << c.name << " line " << line << " pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PassStructure,
    ::testing::Values(PassCase{"OnePass", job(1, 2, 0, 0), 1, 1, 0},
                      PassCase{"TwoPassShingle", job(3, 2, 4, 0), 2, 2, 1},
                      PassCase{"ThreePassShingle", job(3, 2, 3, 0), 3, 3, 2},
                      PassCase{"ThreePassBlackInImages", job(1, 2, 0, 2), 3, 3, 0},
                      PassCase{"BlackNextToColourInThreePasses", job(4, 2, 0, 0), 3, 3, 3},
                      PassCase{"HiResTwoSlices", job(3, 4, 0, 0), 2, 2, 0},
                      PassCase{"HiResFourSlices", job(6, 5, 0, 0), 4, 4, 4},
                      PassCase{"HiResBlackThreePasses", job(4, 4, 0, 0), 3, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Drop counts and density in every header, and each header's announcement
// of the swath that follows it.
TEST(SwathHeaders, DropsDensityAndNextSwathFields) {
    for (JobSettings j : {job(1, 2), job(3, 3), job(4, 2, 3), job(6, 5), job(4, 4)}) {
        PageImage p = blankPage(j, 200);
        for (int k = 0; k < p.callerPlanes; ++k) {
            fillRect(p, k, 10 + 7 * k, 80 + 5 * k, 100 + 40 * k, 700 + 33 * k);
            fillRect(p, k, 120, 190, 1600, 1800 + 50 * k);
        }
        std::vector<PageImage> pages{p};
        Result r = runJob(j, pages);
        ASSERT_TRUE(r.stream.ok) << r.stream.error;
        int mode = resolutionModeOf(j.printModeCode);
        int hF = hFactorOf(mode);
        cmdstream::RenderParams rp = renderParams(j, 1);
        const auto& sw = r.stream.sheets.at(0).swaths;
        ASSERT_FALSE(sw.empty());
        for (size_t i = 0; i < sw.size(); ++i) {
            const auto& w = sw[i];
            uint32_t bits[3] = {0, 0, 0};
            for (size_t c = 0; c < w.columns; ++c)
                for (int b = 0; b < w.bytesPerColumn; ++b) {
                    uint8_t v = w.data[c * w.bytesPerColumn + size_t(b)];
                    // With 24 bytes per column outside the black-only cases, each group of 8 bytes
                    // is counted apart into three counts; otherwise every bit goes to the first.
                    bits[w.bytesPerColumn == 24 && !(j.numPlanes == 1 || (j.numPlanes == 4 && w.blackOrPhoto)) ? b / 8
                                                                                                                  : 0] +=
                        uint32_t(__builtin_popcount(v));
                }
            uint32_t total = bits[0] + bits[1] + bits[2];
            bool split = (i + 1 < sw.size() && sw[i + 1].pass == w.pass) || (i > 0 && sw[i - 1].pass == w.pass);
            // Nozzles in the density formula: 208 for black or photo swaths except in
            // configuration 6, else 192.
            uint32_t nozzles = (w.blackOrPhoto && j.numPlanes != 6) ? 208 : 192;
            // Drops are each count over 64 and density is total*64/(columns*nozzles): 3000 dots
            // over 100 columns of 192 nozzles gives 192000/19200 = 10. Split swaths are left out
            // of these two checks.
            if (!split) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(w.drops[k], bits[k] / 64) << describe(j) << " swath " << i;
                EXPECT_EQ(w.density, total * 64 / (uint32_t(w.columns) * nozzles)) << describe(j) << " swath " << i;
            }
            // The column span across: every dot, every second or every fourth.
            bool interlaced = mode == 5 || (mode == 4 && w.penCode != 4);
            int step = interlaced ? (mode == 5 ? 4 : 2) : 1;
            // Positions step 8/hF per column: a plain swath spans columns-1 columns, an interlaced
            // one step*columns-2, step being 2 in mode 4 off pen code 4 and 4 in mode 5.
            EXPECT_EQ((int(w.lastPos) - int(w.firstPos)) * hF / 8, interlaced ? step * w.columns - 2 : w.columns - 1)
                << describe(j) << " swath " << i;
            if (i + 1 == sw.size() || (i + 1 < sw.size() && sw[i + 1].pass == w.pass)) continue;
            const auto& n = sw[i + 1];
            // Zero first and last positions mean the header announces no next swath.
            if (w.nextFirstPos == 0 && w.nextLastPos == 0) continue;  // nothing announced
            EXPECT_EQ(w.nextBlackOrPhoto, n.blackOrPhoto) << describe(j) << " swath " << i;
            EXPECT_EQ(w.nextPenCode, n.penCode) << describe(j) << " swath " << i;
            // The announcement leaves out the interlace start slice.
            int slack = mode == 5 ? 3 * 8 / hF : mode == 4 ? 8 / hF : 0;
            EXPECT_GE(int(n.firstPos), int(w.nextFirstPos)) << describe(j) << " swath " << i;
            EXPECT_LE(int(n.firstPos), int(w.nextFirstPos) + slack) << describe(j) << " swath " << i;
            EXPECT_NEAR(int(n.lastPos), int(w.nextLastPos), slack + 8 / hF) << describe(j) << " swath " << i;
        }
        (void)rp;
    }
}

// Colour swaths printed left to right in alternating direction are moved
// across by the media's bidirectional offset; the other direction is not.
TEST(SwathHeaders, BidirectionalOffsetsByMedia) {
    struct Case {
        int media;
        int raise;
    } cases[] = {{0, 0}, {1, 4}, {2, 6}, {3, 0}};
    for (const Case& c : cases) {
        JobSettings j = job(3, 2, c.media);
        PageImage p = blankPage(j, 300);
        for (int k = 0; k < 3; ++k) fillRect(p, k, 0, 300, 200 + 16 * k, 600 + 16 * k);
        std::vector<PageImage> pages{p};
        Result r = runJob(j, pages);
        ASSERT_TRUE(r.stream.ok) << r.stream.error;
        cmdstream::RenderParams rp = renderParams(j, 1);
        int seen[3] = {0, 0, 0};
        for (const auto& w : r.stream.sheets.at(0).swaths) {
            ASSERT_EQ(w.blackOrPhoto, 0);
            // seen is indexed by the direction value, 1 or 2, and only direction 1 is shifted.
            int raise = w.direction == 1 ? c.raise : 0;
            ++seen[w.direction];
            // Unraised, a swath starts on a word and ends on the last dot of
            // a word plus the stagger.
            EXPECT_EQ(((int(w.firstPos) - raise) / 4 - rp.leftMargin) % 16, 0) << c.media;
            EXPECT_EQ(((int(w.lastPos) - raise) / 4 - rp.leftMargin) % 16, 15) << c.media;
        }
        // Media 1 to 3 alternate the direction; 0 prints every colour swath
        // right to left.
        if (c.media == 0) {
            EXPECT_EQ(seen[1], 0);
        } else {
            EXPECT_GT(seen[1], 0) << c.media;
            EXPECT_GT(seen[2], 0) << c.media;
        }
    }
}

// A banner page with two dots 40001 lines apart, more than one 16-bit move holds, is rendered as
// two 40-line windows, the second starting at line far; the dots must land exactly far lines
// apart.
TEST(VerticalMoves, AGapBeyondTheSixteenBitFieldsKeepsThePaperPosition) {
    JobSettings j = job(1, 2);
    j.paperCode = 254;  // banner paper: one long page
    const int far = 40001;
    const int near = 10;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    ASSERT_EQ(FCStartPage(&rec), 1);
    PageImage p = blankPage(j, 1);
    p.set(0, 0, 333);
    // Span 41..42 sends only byte 41, which holds x 328 to 335 and so the dot at 333.
    FCOutputStrip(&rec, p.row(0, 0), near, 41, 42);
    FCOutputStrip(&rec, p.row(0, 0), near + far, 41, 42);
    FCEndPage(&rec);
    FCEndDoc(&rec);
    cmdstream::Stream s = cmdstream::decode(dev.bytes);
    ASSERT_TRUE(s.ok) << s.error;
    // Banner paper brackets the page with mode 1 and then mode 0.
    EXPECT_EQ(s.bannerModes, (std::vector<int>{1, 0}));
    cmdstream::RenderParams rp = renderParams(j, 40);
    cmdstream::Planes top = cmdstream::render(s, 0, rp, 0);
    rp.firstLine = far;
    cmdstream::Planes bottom = cmdstream::render(s, 0, rp, 0);
    int topLine = -1, bottomLine = -1;
    for (int l = 0; l < 40; ++l) {
        if (top.count[0][size_t(l) * size_t(rp.width) + 333]) topLine = l;
        if (bottom.count[0][size_t(l) * size_t(rp.width) + 333]) bottomLine = l + far;
    }
    ASSERT_GE(topLine, 0);
    ASSERT_GE(bottomLine, 0);
    EXPECT_EQ(bottomLine - topLine, far);
}

}  // namespace
