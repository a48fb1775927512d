// Brightness and contrast tone curve.
#include "driver/imaging/tonecurve.h"

#include "driver/imaging/tags.h"

// Rounds half up through a small tolerance. 191.5 has fraction 0.5 > 0.4999 and becomes 192;
// 191.25 stays 191.
LONG FLOATOBJ_Round(const FLOATOBJ* value) {
    LONG whole = FLOATOBJ_GetLong(value);
    FLOATOBJ frac = *value;
    FLOATOBJ_SubLong(&frac, whole);
    if (frac.f > 0.4999f) ++whole;
    return whole;
}

void FLOATOBJ_Sqrt(FLOATOBJ* out, const FLOATOBJ* value) {
    // For 0 or a negative value, 0 is returned before the iteration is ever reached.
    if (!FLOATOBJ_GreaterThanLong(value, 0)) {
        FLOATOBJ_SetLong(out, 0);
        return;
    }
    float g = 1.0f;
    // Single precision cannot always get a step below 1e-6 for large
    // values (the spacing of floats there is wider); the bound ends such a
    // loop at the last estimate instead of spinning forever.
    for (int i = 0; i < 100; ++i) {
        // The Newton step for √v is g' = (v/g + g)/2. For v = 2 the guesses go 1, 1.5, 1.41667,
        // 1.41422 and then stop moving.
        float next = (value->f / g + g) / 2.0f;
        float step = g - next;
        g = next;
        if (step <= 0.000001f && step >= -0.000001f) break;
    }
    out->f = g;
}

// Solves A·x² + B·x + D = 0 and keeps the root taken with −√disc. A negative discriminant becomes
// a root of 0 through FLOATOBJ_Sqrt, and s must not be zero because A and B divide by it.
void xGivenM(FLOATOBJ* out, const FLOATOBJ* q, const FLOATOBJ* c, const FLOATOBJ* s, const FLOATOBJ* y,
             const FLOATOBJ* h) {
    float A = 1.0f / (2.0f * kSqrt2 * s->f);
    float B = -(kInvSqrt2 + q->f / (kSqrt2 * s->f));
    float D = c->f / kSqrt2 + (q->f * q->f) / (2.0f * kSqrt2 * s->f) - y->f + h->f;
    FLOATOBJ disc{B * B - 4.0f * A * D}, r;
    FLOATOBJ_Sqrt(&r, &disc);
    out->f = (-B - r.f) / (2.0f * A);
}

void nGivenXY(FLOATOBJ* out, const FLOATOBJ* x, const FLOATOBJ* t, const FLOATOBJ* k) {
    // Takes the curve value from x and the parabola height t, shifted by k/√2 and scaled by 1/√2
    // back out of the turned frame.
    out->f = (x->f - (k->f / kSqrt2 - t->f)) / kSqrt2;
}

void nGivenM(FLOATOBJ* out, const FLOATOBJ* q, const FLOATOBJ* c, const FLOATOBJ* s, const FLOATOBJ* y,
             const FLOATOBJ* h) {
    FLOATOBJ x;
    xGivenM(&x, q, c, s, y, h);
    float dx = x.f - q->f;
    // t is the parabola's height at x: c plus (x − q)²/(2s).
    FLOATOBJ t{dx * dx / (2.0f * s->f) + c->f};
    // The two callers tell the shapes apart by h: addBrightness passes 0.5, which gives k = 1, and
    // addContrast passes 0.25, which gives k = 0.5.
    FLOATOBJ k{h->f > 0.25f ? 1.0f : 0.5f};
    nGivenXY(out, &x, &t, &k);
}

// Needs count ≥ 2 because out[count − 1] is written. The inner points run their level y from near
// 1 down to near 0; with count 256, i = 51 gives y = 0.8.
void addBrightness(FLOATOBJ* out, LONG magnitude, LONG count) {
    FLOATOBJ S, Rq, rootR;
    getBrightnessShift(&S, magnitude);
    Rq.f = S.f * S.f + 0.5f;
    FLOATOBJ_Sqrt(&rootR, &Rq);
    // s is always positive: √(S² + 0.5) is greater than |S| for any shift, so xGivenM never
    // divides by zero here.
    FLOATOBJ s{S.f + rootR.f};
    FLOATOBJ c{s.f / 2.0f - (rootR.f - kInvSqrt2)};
    FLOATOBJ q{kInvSqrt2};
    FLOATOBJ h{0.5f};
    FLOATOBJ_SetLong(&out[0], 0);
    FLOATOBJ_SetLong(&out[count - 1], 1);
    for (LONG i = 1; i < count - 1; ++i) {
        FLOATOBJ y{1.0f - static_cast<float>(i) / static_cast<float>(count - 1)};
        nGivenM(&out[i], &q, &c, &s, &y, &h);
    }
}

// Computes only the lower half and mirrors the rest, out[i] = 1 − out[count − 1 − i], so the curve
// is point-symmetric about the middle. With count 256, half is 128, i = 64 gives y = 0.25, and 129
// to 254 are mirrored.
void addContrast(FLOATOBJ* out, LONG magnitude, LONG count) {
    FLOATOBJ S, Rq, rootR;
    getContrastShift(&S, magnitude);
    Rq.f = S.f * S.f + 0.125f;
    FLOATOBJ_Sqrt(&rootR, &Rq);
    FLOATOBJ q{1.0f / (2.0f * kSqrt2)};
    FLOATOBJ s{S.f + rootR.f};
    FLOATOBJ c{s.f / 2.0f - (rootR.f - q.f)};
    FLOATOBJ h{0.25f};
    LONG half = count / 2;
    FLOATOBJ_SetLong(&out[0], 0);
    FLOATOBJ_SetLong(&out[count - 1], 1);
    for (LONG i = 1; i < half; ++i) {
        FLOATOBJ y{0.5f - (static_cast<float>(i) / static_cast<float>(half)) / 2.0f};
        nGivenM(&out[i], &q, &c, &s, &y, &h);
    }
    // The midpoint is fixed at 0.5 so that the two halves meet there.
    out[half].f = 0.5f;
    for (LONG i = half + 1; i < count - 1; ++i) out[i].f = 1.0f - out[count - 1 - i].f;
}

static void identityTable(BYTE* table, LONG count) {
    for (LONG i = 0; i < count; ++i) table[i] = static_cast<BYTE>(i);
}

// Order of work: clamp, allocate, build the contrast curve into C, build the brightness curve into
// P, then either compose the two or pick one, and scale to byte values. A null table or count
// below 2 writes nothing, and both settings 0 short-cut to the identity before any clamping or
// allocation.
void makeContrastConversion(LONG a, LONG b, BYTE* table, LONG count) {
    if (!table || count < 2) return;
    if (a == 0 && b == 0) {
        identityTable(table, count);
        return;
    }
    if (a > 50) a = 50;
    if (a < -50) a = -50;
    if (b > 50) b = 50;
    if (b < -50) b = -50;
    ULONG bytes = static_cast<ULONG>(count) * sizeof(FLOATOBJ);
    auto* P = static_cast<FLOATOBJ*>(imagingAlloc(0, bytes, kImagingPoolTag));
    auto* C = static_cast<FLOATOBJ*>(imagingAlloc(0, bytes, kImagingPoolTag));
    if (!P || !C) {
        // Without working curves the table stays a valid curve: the identity.
        EngFreeMem(P);
        EngFreeMem(C);
        identityTable(table, count);
        return;
    }
    LONG half = count / 2;
    if (b > 0) {
        addContrast(C, b, count);
    } else if (b < 0) {
        // The contrast curve must be built before the brightness one, because P is reused. When a
        // is 0, whatever is left in P is never read, since the result is C.
        addContrast(P, -b, count);  // P holds K for a moment
        // The lower half of C is K's upper part flipped: i = 0 reads K[half] = 0.5 and gives C[0]
        // = 0. The upper half is then mirrored from the lower half.
        for (LONG i = 0; i < half; ++i) C[i].f = 0.5f - P[half - i].f;
        for (LONG i = half; i < count - 1; ++i) C[i].f = 1.0f - C[count - 1 - i].f;
        C[count - 1].f = 1.0f;
    }
    if (a > 0) {
        addBrightness(P, a, count);
    } else if (a < 0) {
        addBrightness(P, -a, count);
        // Mirror in place: P[i] = 1 - K[count-1-i].
        for (LONG i = 0, j = count - 1; i < j; ++i, --j) {
            // Both ends of a pair are read before either is written, so the mirror needs no second
            // array.
            float lo = P[i].f, hi = P[j].f;
            P[i].f = 1.0f - hi;
            P[j].f = 1.0f - lo;
        }
        // With an odd count the middle element pairs with itself; for count 5 the pairs are (0,4)
        // and (1,3), and P[2] is flipped here.
        if (count % 2) P[half].f = 1.0f - P[half].f;
    }
    // When a is 0, b is nonzero at this point, so C always holds a curve whenever it is chosen.
    const FLOATOBJ* result = C;
    if (a != 0 && b != 0)
        combineFactors(P, C, count);
    else if (a != 0)
        result = P;
    for (LONG i = 0; i < count; ++i) {
        FLOATOBJ v = result[i];
        // Scales from 0..1 to 0..count−1; with count 256, a value of 0.5 becomes 127.5 and rounds
        // to 128. The clamp keeps each entry within a byte.
        FLOATOBJ_MulLong(&v, count - 1);
        LONG t = FLOATOBJ_Round(&v);
        if (t < 0) t = 0;
        if (t > 255) t = 255;
        table[i] = static_cast<BYTE>(t);
    }
    EngFreeMem(P);
    EngFreeMem(C);
}
