/*
 * Checks the routine that turns a brightness setting and a contrast setting into a 256-entry byte
 * table. `table` is a thin wrapper over `makeContrastConversion`. `Ref` rebuilds the same curves
 * in double precision, so the table can be compared entry by entry. The tests cover the shift
 * tables and `FLOATOBJ` helpers, the identity and null-table cases, ends, monotonicity and
 * clamping of settings beyond ±50, and contrast symmetry. They also cover the composition with an
 * identity curve, and behaviour when pool allocations fail, which must leave a usable table and no
 * live blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/imaging/tags.h"
#include "driver/imaging/tonecurve.h"

namespace {

// Widens the byte table to ints so that whole tables compare with `EXPECT_EQ` and failures print
// numbers rather than characters.
std::vector<int> table(int a, int b) {
    BYTE t[256];
    makeContrastConversion(a, b, t, 256);
    return std::vector<int>(t, t + 256);
}

// An independent re-derivation of the curves in double precision, written
// from the geometry (parabola in the turned frame, composition by
// distance from the diagonal), to check the single-precision table.
struct Ref {
    static double sqrt2() { return std::sqrt(2.0); }
    // Takes the smaller root x of A·x² + B·x + D = 0 (the `-r` branch) and the parabola height t
    // at x. It then maps the point back into the unturned frame. A negative discriminant is
    // treated as 0, so the double root is used instead of producing NaN. k is 1 for brightness (h
    // = 0.5) and 0.5 for contrast (h = 0.25).
    static double value(double q, double c, double s, double y, double h) {
        double A = 1 / (2 * sqrt2() * s), B = -(1 / sqrt2() + q / (sqrt2() * s));
        double D = c / sqrt2() + q * q / (2 * sqrt2() * s) - y + h;
        double disc = B * B - 4 * A * D;
        double r = disc > 0 ? std::sqrt(disc) : 0;
        double x = (-B - r) / (2 * A);
        double t = (x - q) * (x - q) / (2 * s) + c;
        double k = h > 0.25 ? 1 : 0.5;
        return (x - (k / sqrt2() - t)) / sqrt2();
    }
    static std::vector<double> brightness(int m) {
        // A setting of 50 or more uses shift 0. Only the 254 inner entries are solved, with y
        // running from 1 − 1/255 down to 1/255, and the ends stay pinned at 0 and 1.
        double S = m >= 50 ? 0 : BrightnessShifts[m], R = S * S + 0.5, s = S + std::sqrt(R);
        double c = s / 2 - (std::sqrt(R) - 1 / sqrt2());
        std::vector<double> v(256);
        v[0] = 0, v[255] = 1;
        for (int i = 1; i < 255; ++i) v[i] = value(1 / sqrt2(), c, s, 1 - i / 255.0, 0.5);
        return v;
    }
    static std::vector<double> contrast(int m) {
        // Only entries 1..127 are solved. The upper half mirrors them through (0.5, 0.5), for
        // example v[200] = 1 − v[55], and v[128] is pinned to 0.5, so the reference is
        // point-symmetric by construction.
        double S = m >= 50 ? 0 : ContrastShifts[m], R = S * S + 0.125, q = 1 / (2 * sqrt2()), s = S + std::sqrt(R);
        double c = s / 2 - (std::sqrt(R) - q);
        std::vector<double> v(256);
        v[0] = 0, v[255] = 1, v[128] = 0.5;
        for (int i = 1; i < 128; ++i) v[i] = value(q, c, s, 0.5 - (i / 128.0) / 2, 0.25);
        for (int i = 129; i < 255; ++i) v[i] = 1 - v[255 - i];
        return v;
    }
    static std::vector<double> curve(int a, int b) {
        std::vector<double> P, C;
        if (b > 0) C = contrast(b);
        if (b < 0) {
            auto K = contrast(-b);
            C.assign(256, 0);
            // A negative contrast reflects the positive curve's upper half into the lower half.
            // For example, i = 0 gives 0.5 − K[128] = 0 and i = 127 gives 0.5 − K[1]. The mirror
            // loop and `C[255] = 1` then complete the upper half.
            for (int i = 0; i < 128; ++i) C[i] = 0.5 - K[128 - i];
            for (int i = 128; i < 255; ++i) C[i] = 1 - C[255 - i];
            C[255] = 1;
        }
        if (a > 0) P = brightness(a);
        if (a < 0) {
            auto K = brightness(-a);
            P.assign(256, 0);
            // Negative brightness is the positive curve turned half a turn about (0.5, 0.5). For
            // example, P[0] = 1 − K[255] = 0 and P[255] = 1 − K[0] = 1.
            for (int i = 0; i < 256; ++i) P[i] = 1 - K[255 - i];
        }
        // With only one setting non-zero, that curve is the answer. With both zero the result is
        // empty, which is why the agreement test skips (0, 0).
        if (P.empty()) return C;
        if (C.empty()) return P;
        // Compose by distance from the diagonal, then resample.
        double h = 1 / sqrt2();
        std::vector<double> ua(256), va(256), ub(256), vb(256);
        for (int i = 0; i < 256; ++i) {
            double s = i / 255.0;
            // u = (y + x)/√2 runs along the diagonal and v = (y + 1 − x)/√2 runs across it, so
            // points on the diagonal have v = h = 1/√2. u is floored at 0.
            ua[i] = std::max(0.0, (P[i] + s) / sqrt2()), va[i] = (P[i] + 1 - s) / sqrt2();
            ub[i] = std::max(0.0, (C[i] + s) / sqrt2()), vb[i] = (C[i] + 1 - s) / sqrt2();
        }
        int lo = 0, hi = 1;
        for (int j = 0; j < 256; ++j) {
            while (hi < 255 && ub[j] > ua[hi]) ++lo, ++hi;
            double vA = va[lo];
            // Interpolates P's v at C's u. Equal endpoints skip the step to avoid dividing by
            // zero.
            if (ua[hi] != ua[lo]) vA += (ub[j] - ua[lo]) / (ua[hi] - ua[lo]) * (va[hi] - va[lo]);
            double p = ub[j];
            // At either end of the diagonal the half-width d is 0. The point goes on the diagonal,
            // which keeps the division below from seeing d = 0.
            if (std::fabs(p) < 1e-12 || std::fabs(p - sqrt2()) < 1e-9) {
                vb[j] = h;
                continue;
            }
            double d = p <= h ? p : sqrt2() - p;
            // Example: if the contrast point lies on the diagonal (vb = h), then m = d and o = l.
            // With vA < h the result is h − d + d − (h − vA) = vA, so an identity contrast leaves
            // the brightness curve unchanged. Points on opposite sides reflect m to 2d − m.
            double l = d - std::fabs(h - vA), m = d - std::fabs(h - vb[j]);
            if ((h - vA) * (h - vb[j]) < 0) m = 2 * d - m;
            double o = std::max(0.0, l * m / d);
            vb[j] = vA < h ? h - d + o : h + d - o;
        }
        std::vector<double> out(256);
        out[0] = 0, out[255] = 1;
        // `S` and `Cv` invert the turn. From u and v, 1 − (v − u + h)/√2 gives back x, and (u + v
        // − h)/√2 gives back y.
        auto S = [&](int k) { return 1 - (vb[k] - ub[k] + h) / sqrt2(); };
        auto Cv = [&](int k) { return (ub[k] + vb[k] - h) / sqrt2(); };
        lo = 0, hi = 1;
        // Resamples the composed points at x = k/255 by linear interpolation between neighbours,
        // with the ends fixed at 0 and 1.
        for (int k = 1; k < 255; ++k) {
            double x = k / 255.0;
            while (hi < 255 && S(hi) < x) ++lo, ++hi;
            out[k] = S(hi) == S(lo) ? Cv(lo) : Cv(lo) + (Cv(hi) - Cv(lo)) * (x - S(lo)) / (S(hi) - S(lo));
        }
        return out;
    }
};

}  // namespace

// Index 0 of each shift table holds the exact values checked here, and settings of ±50 give 0.
// Both tables must strictly decrease. Rounding takes 127.5 up to 128. A negative square root input
// gives 0, and a very large input must still return close to the true root.
TEST(ToneCurve, ShiftsAndHelpers) {
    FLOATOBJ f;
    getBrightnessShift(&f, 0);
    EXPECT_EQ(f.f, 9.0f);
    getContrastShift(&f, 0);
    EXPECT_EQ(f.f, 2.65174f);
    getBrightnessShift(&f, -49);
    EXPECT_EQ(f.f, -0.000921458f);
    getBrightnessShift(&f, 50);
    EXPECT_EQ(f.f, 0.0f);
    getContrastShift(&f, -50);
    EXPECT_EQ(f.f, 0.0f);
    for (int i = 1; i < 50; ++i) {
        EXPECT_LT(BrightnessShifts[i], BrightnessShifts[i - 1]);
        EXPECT_LT(ContrastShifts[i], ContrastShifts[i - 1]);
    }
    FLOATOBJ v{127.5f};
    EXPECT_EQ(FLOATOBJ_Round(&v), 128);
    v.f = 2.4998f;
    EXPECT_EQ(FLOATOBJ_Round(&v), 2);
    FLOATOBJ in{2.0f}, out;
    FLOATOBJ_Sqrt(&out, &in);
    EXPECT_NEAR(out.f, 1.4142135f, 1e-6);
    in.f = -3;
    FLOATOBJ_Sqrt(&out, &in);
    EXPECT_EQ(out.f, 0.0f);
    in.f = 1e12f;  // beyond where single steps reach 1e-6: still ends
    FLOATOBJ_Sqrt(&out, &in);
    EXPECT_NEAR(out.f, 1e6f, 1.0f);
}

TEST(ToneCurve, IdentityAndMissingTable) {
    auto t = table(0, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
    // A null table pointer must return without writing.
    makeContrastConversion(10, 10, nullptr, 256);  // writes nothing, does not fail
}

TEST(ToneCurve, EndsMonotoneAndClamped) {
    // Sweeps every multiple of 10 in both settings. Settings past ±50, including −70 and a mixed
    // pair, must give exactly the ±50 tables.
    for (int a = -50; a <= 50; a += 10)
        for (int b = -50; b <= 50; b += 10) {
            auto t = table(a, b);
            EXPECT_EQ(t[0], 0) << a << "," << b;
            EXPECT_EQ(t[255], 255) << a << "," << b;
            for (int i = 1; i < 256; ++i) EXPECT_GE(t[i], t[i - 1]) << a << "," << b << " at " << i;
        }
    EXPECT_EQ(table(60, 0), table(50, 0));
    EXPECT_EQ(table(-60, 0), table(-50, 0));
    EXPECT_EQ(table(0, 60), table(0, 50));
    EXPECT_EQ(table(0, -70), table(0, -50));
    EXPECT_EQ(table(-60, 60), table(-50, 50));
}

TEST(ToneCurve, ContrastIsPointSymmetricAndSteepens) {
    for (int b = 1; b <= 50; b += 7) {
        auto t = table(0, b);
        EXPECT_EQ(t[128], 128) << b;
        // The mirror may differ by one step because each half is rounded separately. From setting
        // 8 upward, the quarter points must move away from the middle.
        for (int i = 1; i <= 126; ++i) EXPECT_LE(std::abs(t[255 - i] - (255 - t[i])), 1) << b << " at " << i;
        if (b >= 8) {
            EXPECT_LT(t[64], 64) << b;
            EXPECT_GT(t[192], 192) << b;
        }
    }
}

TEST(ToneCurve, BrightnessLightensThroughThePipelineSign) {
    // The pipeline passes minus the brightness setting.
    EXPECT_EQ(table(-25, 0)[128], 175);
    // Minus 25 lifts the midpoint to 175 and plus 25 lowers it to 80. A negative setting must
    // never darken any entry.
    EXPECT_EQ(table(25, 0)[128], 80);
    auto t = table(-30, 0);
    for (int i = 0; i < 256; ++i) EXPECT_GE(t[i], i);
}

TEST(ToneCurve, AgreesWithDoublePrecisionDerivation) {
    for (int a : {-50, -37, -12, -1, 0, 3, 25, 49, 50})
        for (int b : {-50, -20, -5, 0, 1, 18, 44, 50}) {
            if (a == 0 && b == 0) continue;
            // Every entry must lie within one step of the double-precision curve scaled to 255.
            auto t = table(a, b);
            auto ref = Ref::curve(a, b);
            for (int i = 0; i < 256; ++i) {
                double expect = ref[i] * 255;
                EXPECT_LE(std::fabs(t[i] - expect), 1.0) << a << "," << b << " at " << i;
            }
        }
}

TEST(ToneCurve, CombineWithIdentityContrastKeepsBrightness) {
    std::vector<FLOATOBJ> A(256), B(256);
    // B starts as the identity contrast curve on [0, 1], and `combineFactors` writes the
    // composition back into B. The result must match the brightness curve alone within 2e-3, with
    // exact ends.
    addBrightness(A.data(), 20, 256);
    for (int i = 0; i < 256; ++i) B[i].f = i / 255.0f;
    combineFactors(A.data(), B.data(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(B[i].f, A[i].f, 2e-3) << i;
    EXPECT_EQ(B[0].f, 0.0f);
    EXPECT_EQ(B[255].f, 1.0f);
}

TEST(ToneCurve, PoolFailureStillGivesAValidTableAndLeaksNothing) {
    auto normal = table(-20, 30);
    for (unsigned nth = 1; nth <= 4; ++nth) {
        // Makes the nth pool allocation fail, then turns failure off with 0. Each failed build
        // must still give pinned ends, a monotone table and no live imaging-pool blocks.
        engine::failAllocation(nth);
        auto t = table(-20, 30);
        engine::failAllocation(0);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
        for (int i = 1; i < 256; ++i) EXPECT_GE(t[i], t[i - 1]);
        // The 3rd and 4th allocation are the composition's: contrast alone.
        if (nth >= 3) { EXPECT_EQ(t, table(0, 30)) << nth; }
        EXPECT_EQ(engine::liveBlocks(kImagingPoolTag), 0u);
    }
    // A normal build after the failures must match the first one, so a failure leaves no state
    // behind.
    EXPECT_EQ(table(-20, 30), normal);
}
