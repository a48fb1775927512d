// The lane converters against the plain ones: two modules fed the same
// lines, one through each road, must agree in every plane bit, dot count,
// carry, line-error entry and random step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver/imaging/enhanced.h"
#include "driver/imaging/enhanced_lanes.h"

namespace {

constexpr int16_t kWidth = 19200;
constexpr ULONG kPlane = kWidth / 8;

struct Pair {
    uint32_t inkSet;
    HalftoneModule* lanes;
    HalftoneModule* plain;
    std::vector<BYTE> outLanes = std::vector<BYTE>(6 * kPlane), outPlain = std::vector<BYTE>(6 * kPlane);
    explicit Pair(uint32_t set)
        : inkSet(set), lanes(qvHalftoneStartPage(set, 0, kWidth, 1, 4, nullptr)),
          plain(qvHalftoneStartPage(set, 0, kWidth, 1, 4, nullptr)) {}
    ~Pair() {
        qvHalftoneEndPage(lanes);
        qvHalftoneEndPage(plain);
        useEnhancedLanes(true);
    }
    // Converts one line through both roads from the same random index and
    // compares everything the converters leave. again: the lane road takes
    // it as the same input as its last line (a line sent twice).
    void convertAndCompare(const std::vector<BYTE>& in, LONG first, LONG count, const char* what, bool again = false) {
        const uint8_t start = randNoCount();
        useEnhancedLanes(true);
        ASSERT_TRUE(again ? qvHalftoneConvertAgain(lanes, in.data(), outLanes.data(), 0, first, count)
                          : qvHalftoneConvert(lanes, in.data(), outLanes.data(), 0, first, count));
        const uint8_t afterLanes = randNoCount();
        setRandNoCount(start);
        useEnhancedLanes(false);
        ASSERT_TRUE(qvHalftoneConvert(plain, in.data(), outPlain.data(), 0, first, count));
        useEnhancedLanes(true);
        ASSERT_EQ(afterLanes, randNoCount()) << what;
        const int inks = inkSet == 0 ? 1 : (inkSet == 2 ? 4 : 6);
        for (int p = 0; p < inks; ++p)
            ASSERT_TRUE(std::equal(outPlain.begin() + p * kPlane, outPlain.begin() + (p + 1) * kPlane,
                                   outLanes.begin() + p * kPlane))
                << what << " plane " << p;
        for (int n = 0; n < 6; ++n) {
            ASSERT_EQ(lanes->lineError[n] == nullptr, plain->lineError[n] == nullptr);
            if (!plain->lineError[n]) continue;
            ASSERT_EQ(lanes->carry[n], plain->carry[n]) << what << " ink " << n;
            ASSERT_EQ(lanes->dotCount[n], plain->dotCount[n]) << what << " ink " << n;
            ASSERT_TRUE(std::equal(plain->lineError[n], plain->lineError[n] + kWidth + 2, lanes->lineError[n]))
                << what << " ink " << n;
        }
    }
};

// Runs body(level) at every instruction-set level this processor runs (SSE2
// always), and sets the level back afterwards.
template <typename Body>
void atEveryLevel(Body body) {
    const int levels = enhancedLanesLevels();
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE(level);
        const int was = setEnhancedLanesLevel(level);
        body(level);
        setEnhancedLanesLevel(was);
    }
}

// Ranges of a line: one starting and ending up to 900 pixels inside it, a
// short one (one byte or less), one pixel.
std::pair<LONG, LONG> insideTheLine(std::mt19937& rng) {
    const LONG first = LONG(rng() % 900);
    return {first, kWidth - first - LONG(rng() % 900)};
}
std::pair<LONG, LONG> shortRange(std::mt19937& rng) {
    const LONG first = LONG(rng() % 19000);
    return {first, 1 + LONG(rng() % 9)};
}
std::pair<LONG, LONG> onePixel(std::mt19937& rng) { return {LONG(rng() % 19199), 1}; }

// Lines made by fill(line, rng, in) and cut by range(line, rng) (its first
// pixel and count), through both roads at every level and for every ink
// set, each line sent twice as the print mode's widened lines are.
template <typename Fill, typename Range>
void compareLines(unsigned seed, int lines, const char* what, Fill fill, Range range) {
    atEveryLevel([&](int level) {
        std::mt19937 rng(seed + static_cast<unsigned>(level));
        const std::string again = std::string(what) + " again";
        for (uint32_t inkSet : {0u, 2u, 3u}) {
            Pair pair(inkSet);
            ASSERT_NE(pair.lanes, nullptr);
            ASSERT_NE(pair.plain, nullptr);
            setRandNoCount(static_cast<uint8_t>(rng()));
            std::vector<BYTE> in(6 * kWidth);
            for (int line = 0; line < lines; ++line) {
                fill(line, rng, in);
                const std::pair<LONG, LONG> r = range(line, rng);
                pair.convertAndCompare(in, r.first, r.second, what);
                pair.convertAndCompare(in, r.first, r.second, again.c_str(), true);
            }
        }
    });
}

}  // namespace

TEST(EnhancedLanes, AgreeWithThePlainConvertersOnRandomLines) {
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    // Runs of every kind: ramps, light cyan/magenta (the joint step), full
    // levels, zeros, noise, single-pixel changes.
    auto fill = [](int, std::mt19937& rng, std::vector<BYTE>& in) {
        for (int k = 0; k < 6; ++k) {
            LONG x = 0;
            while (x < kWidth) {
                const LONG run = 1 + LONG(rng() % 300);
                const int kind = int(rng() % 6);
                const int base = int(rng() % 256);
                for (LONG i = 0; i < run && x < kWidth; ++i, ++x) {
                    int v = kind == 0   ? (base + i / 4) % 256
                            : kind == 1 ? int(rng() % 48)
                            : kind == 2 ? 255
                            : kind == 3 ? 0
                            : kind == 4 ? int(rng() % 256)
                                        : base;
                    in[k * kWidth + x] = BYTE(v);
                }
            }
        }
    };
    // Whole lines, ranges starting and ending inside a byte, short ranges
    // (one byte or less) and single pixels.
    auto range = [](int line, std::mt19937& rng) -> std::pair<LONG, LONG> {
        switch (line % 5) {
            case 1: return insideTheLine(rng);
            case 2: return shortRange(rng);
            case 3: return onePixel(rng);
            case 4: return {kWidth - 13, 13};
            default: return {0, kWidth};
        }
    };
    compareLines(38, 40, "line", fill, range);
}

TEST(EnhancedLanes, AgreeWithThePlainConvertersOnLinesOfLongRuns) {
    // Flat and slowly changing areas, as a page of graphics has: long runs
    // of every kind (the joint step of light cyan and magenta, its blank
    // case, the colour levels of the rare weight row, zeros, full levels),
    // on whole lines and on ranges whose ends fall anywhere in a byte,
    // shorter than a byte or of one pixel, each line sent twice.
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    auto fill = [](int line, std::mt19937& rng, std::vector<BYTE>& in) {
        // Runs shared by all inks (their ends fall together) or not.
        const bool together = line % 2 == 0;
        std::vector<LONG> ends;
        for (LONG x = 0; x < kWidth;) ends.push_back(x += 1 + LONG(rng() % (line % 3 == 0 ? 40 : 700)));
        for (int k = 0; k < 6; ++k) {
            LONG x = 0;
            size_t r = 0;
            while (x < kWidth) {
                const LONG end = together ? ends[r++] : x + 1 + LONG(rng() % 500);
                const int kind = int(rng() % 6);
                const int v = kind == 0   ? int(rng() % 48)       // the joint step (cyan and magenta)
                              : kind == 1 ? 0                     // blank
                              : kind == 2 ? 209 + int(rng() % 9)  // the fourth term's row
                              : kind == 3 ? 255
                                          : int(rng() % 256);
                for (; x < end && x < kWidth; ++x) in[k * kWidth + x] = BYTE(v);
            }
        }
    };
    auto range = [](int line, std::mt19937& rng) -> std::pair<LONG, LONG> {
        switch (line % 6) {
            case 1: return insideTheLine(rng);
            case 2: return shortRange(rng);
            case 3: return onePixel(rng);
            case 4: {
                const LONG first = LONG(rng() % 19000);
                return {first, 9 + LONG(rng() % 60)};
            }
            case 5: return {kWidth - 13, 13};
            default: return {0, kWidth};
        }
    };
    compareLines(91, 30, "long runs", fill, range);
}

TEST(EnhancedLanes, AgreeWithThePlainConvertersOnLinesOfRunsOfAFewPixels) {
    // Lines whose runs average a few pixels, on either side of the length
    // below which the split converters hand a line to the unsplit lanes:
    // runs of 3 to 9 pixels (one length a line, every ink's runs ending
    // together), of every kind of level, on whole lines and on ranges
    // inside them, each line sent twice.
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    auto fill = [](int line, std::mt19937& rng, std::vector<BYTE>& in) {
        const LONG length = 3 + line % 7;
        for (LONG x = 0; x < kWidth; x += length)
            for (int k = 0; k < 6; ++k) {
                const int kind = int(rng() % 4);
                const int v = kind == 0 ? 0 : (kind == 1 ? 255 : (kind == 2 ? int(rng() % 48) : int(rng() % 256)));
                std::fill(in.begin() + k * kWidth + x, in.begin() + k * kWidth + std::min<LONG>(kWidth, x + length),
                          BYTE(v));
            }
    };
    auto range = [](int line, std::mt19937& rng) -> std::pair<LONG, LONG> {
        return line % 2 ? insideTheLine(rng) : std::pair<LONG, LONG>{0, kWidth};
    };
    compareLines(57, 28, "runs of a few pixels", fill, range);
}

TEST(EnhancedLanes, AgreeWithThePlainConvertersOnWidenedLines) {
    // Lines widened four times, as the print mode that widens them sends a
    // photo: runs of four equal pixels (now and then eight or twelve) from
    // each phase, of every kind (the joint step of light cyan and magenta,
    // its blank case, plain levels, zeros, full levels), on whole lines and
    // on ranges whose ends fall inside a run and a byte, each line sent
    // twice.
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    auto fill = [](int line, std::mt19937& rng, std::vector<BYTE>& in) {
        // The first run is cut to 4 - phase pixels.
        const LONG phase = line % 4;
        for (LONG x = 0; x < kWidth;) {
            const LONG run = (x == 0 ? -phase : 0) + 4 * (rng() % 8 == 0 ? 2 + LONG(rng() % 2) : 1);
            const int kind = int(rng() % 5);
            int v[6];
            for (int k = 0; k < 6; ++k)
                v[k] = kind == 0   ? int(rng() % 48)                 // the joint step
                       : kind == 1 ? (k < 2 ? 0 : int(rng() % 256))  // its blank case
                       : kind == 2 ? int(rng() % 256)
                       : kind == 3 ? 0
                                   : 255;
            for (LONG i = 0; i < run && x < kWidth; ++i, ++x)
                for (int k = 0; k < 6; ++k) in[k * kWidth + x] = BYTE(v[k]);
        }
    };
    auto range = [](int line, std::mt19937& rng) -> std::pair<LONG, LONG> {
        switch (line % 3) {
            case 1: return insideTheLine(rng);
            case 2: {
                const LONG first = 4 * LONG(rng() % 200) + 3;
                return {first, 64 + 4 * LONG(rng() % 300) + LONG(rng() % 4)};
            }
            default: return {0, kWidth};
        }
    };
    compareLines(53, 24, "widened", fill, range);
}

TEST(EnhancedLanes, AgreeWithThePlainConvertersOnLongBlankRunsAfterInk) {
    // Blank runs of a few hundred pixels after inked stretches, as a page
    // of graphics has between its areas: the converters take such runs by
    // their own step (no dot is possible, one share term), which the other
    // line tests seldom reach for long. The runs carry the errors the inked
    // stretches left, and the entries the lines before left below them;
    // the stretches move from line to line, so that each blank run meets
    // both settled and fresh entries, in both passes, and now and then a
    // lone light pixel ends a blank run early. Some lines are blank from
    // their first pixel or to their last.
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    auto fill = [](int line, std::mt19937& rng, std::vector<BYTE>& in) {
        std::fill(in.begin(), in.end(), BYTE(0));
        for (LONG x = line % 3 == 0 ? 0 : LONG(rng() % 300); x < kWidth;) {
            const LONG inked = 1 + LONG(rng() % 150);
            int v[6];
            for (int k = 0; k < 6; ++k) v[k] = rng() % 3 == 0 ? 0 : (rng() % 2 ? int(rng() % 48) : int(rng() % 256));
            for (LONG i = 0; i < inked && x < kWidth; ++i, ++x)
                for (int k = 0; k < 6; ++k) in[k * kWidth + x] = BYTE(v[k]);
            // The blank gap, and now and then a lone light pixel of one ink
            // in it: a blank run may then end where its carries stand, and
            // the pixel's level input must reach the carry of the run's
            // last pixel.
            const LONG gap = 40 + LONG(rng() % 600);
            for (int lone = int(rng() % 4); lone > 0; --lone) {
                const LONG at = x + 9 + LONG(rng() % gap);
                if (at < kWidth) in[int(rng() % 6) * kWidth + at] = BYTE(1 + rng() % 8);
            }
            x += gap;
        }
    };
    auto range = [](int line, std::mt19937& rng) -> std::pair<LONG, LONG> {
        switch (line % 4) {
            case 1: return insideTheLine(rng);
            case 3: {
                const LONG first = LONG(rng() % 8);
                return {first, kWidth - first - LONG(rng() % 8)};
            }
            default: return {0, kWidth};
        }
    };
    compareLines(27, 24, "blank runs", fill, range);
}

TEST(EnhancedLanes, ALineSentAgainIsCutAfreshWhenItsRunsAreNoLongerTheThreads) {
    // The runs of a line are kept by the thread; a line sent again must not
    // take runs another module made since from other levels in the same
    // buffer, nor runs older than a line the plain converter took.
    if (!enhancedLanesAvailable()) GTEST_SKIP() << "no lane converters in this build";
    atEveryLevel([](int level) {
        std::mt19937 rng(7 + level);
        std::vector<BYTE> a(6 * kWidth), b(6 * kWidth), in;
        for (size_t i = 0; i < a.size(); ++i) a[i] = BYTE(rng() % 64), b[i] = BYTE(i / 4 * 7 % 251);
        Pair p(2), q(2);
        in = a;
        p.convertAndCompare(in, 0, kWidth, "p line a");
        in = b;
        q.convertAndCompare(in, 0, kWidth, "q line b");
        in = a;
        p.convertAndCompare(in, 0, kWidth, "p again a", true);
        // p's next line through the plain converter, then sent again.
        in = b;
        const uint8_t start = randNoCount();
        useEnhancedLanes(false);
        ASSERT_TRUE(qvHalftoneConvert(p.lanes, in.data(), p.outLanes.data(), 0, 0, kWidth));
        setRandNoCount(start);
        ASSERT_TRUE(qvHalftoneConvert(p.plain, in.data(), p.outPlain.data(), 0, 0, kWidth));
        useEnhancedLanes(true);
        in = b;
        p.convertAndCompare(in, 0, kWidth, "p again b", true);
    });
}

TEST(EnhancedLanes, ExtremeCarriesAreLeftToThePlainConverter) {
    // A joint step where magenta prints from a carry far below zero: the
    // dot wraps the plain converter's 16-bit carry, which the lanes do not
    // follow; the result must still be the plain one.
    for (int16_t cyanCarry : {int16_t(32000), int16_t(-32768), int16_t(5000)}) {
        Pair pair(2);
        std::vector<BYTE> in(6 * kWidth, 0);
        for (LONG x = 0; x < 64; ++x) in[kWidth + x] = 10;  // magenta 10, cyan 0: joint
        for (HalftoneModule* m : {pair.lanes, pair.plain}) {
            m->carry[HT_CYAN] = cyanCarry;
            m->carry[HT_MAGENTA] = -30000;
        }
        setRandNoCount(3);
        pair.convertAndCompare(in, 0, 64, "extreme");
        pair.convertAndCompare(in, 0, 64, "after");
    }
}

TEST(EnhancedLanes, BlackCarriesBeyondSixteenBitsAreLeftToThePlainConverter) {
    // Black alone: a carry near the 16-bit limit with full levels wraps the
    // plain converter's carry; the lanes must give the same result (by
    // leaving the line to it).
    for (int16_t carry : {int16_t(32700), int16_t(-32768), int16_t(32767), int16_t(-32000)}) {
        Pair pair(0);
        std::vector<BYTE> in(6 * kWidth, 255);
        for (LONG x = 0; x < 100; ++x) in[x] = 0;  // no dot takes carry off: large errors add up
        for (HalftoneModule* m : {pair.lanes, pair.plain}) {
            m->carry[HT_BLACK] = carry;
            for (LONG x = 0; x < 60; ++x) m->lineError[HT_BLACK][x] = int16_t(carry / 2);
        }
        setRandNoCount(7);
        pair.convertAndCompare(in, 0, 300, "extreme black");
        pair.convertAndCompare(in, 0, 300, "after");
    }
}
