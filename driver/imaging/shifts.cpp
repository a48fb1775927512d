// Tone-curve shift tables, curve composition and resampling.
#include "driver/imaging/tags.h"
#include "driver/imaging/tonecurve.h"

// Indexed by the magnitude of a brightness setting, 0 to 49. The entries fall steadily from index
// 0 to 49, so a larger magnitude gives a smaller shift.
const float BrightnessShifts[50] = {
    9.0f,       8.12851f,   7.34834f,   6.64892f,   6.02102f,    5.45654f,    4.9484f,     4.49035f,    4.07692f,   3.70327f,
    3.36516f,   3.05882f,   2.78094f,   2.52858f,   2.29913f,    2.0903f,     1.90001f,    1.72646f,    1.56803f,   1.42326f,
    1.29087f,   1.1697f,    1.05873f,   0.957041f,  0.863803f,   0.778279f,   0.699808f,   0.627796f,   0.561709f,  0.501067f,
    0.44544f,   0.394441f,  0.347721f,  0.304968f,  0.265902f,   0.230269f,   0.197843f,   0.168423f,   0.141826f,  0.117892f,
    0.0964782f, 0.0774571f, 0.0607181f, 0.0461645f, 0.0337131f,  0.023293f,   0.0148457f,  0.00832376f, 0.00369093f, 0.000921458f};

// The same layout for contrast: one entry per magnitude 0 to 49, falling as the index grows.
const float ContrastShifts[50] = {
    2.65174f,   2.46917f,   2.29913f,   2.14069f,   1.99295f,   1.85512f,   1.72646f,   1.6063f,     1.49402f,    1.38905f,
    1.29087f,   1.199f,     1.113f,     1.03247f,   0.957041f,  0.886362f,  0.82012f,   0.758025f,   0.699808f,   0.645224f,
    0.594043f,  0.546055f,  0.501067f,  0.458898f,  0.419384f,  0.382372f,  0.347721f,  0.3153f,     0.284991f,   0.256681f,
    0.230269f,  0.20566f,   0.182769f,  0.161516f,  0.141826f,  0.123634f,  0.106879f,  0.0915032f,  0.0774571f,  0.0646945f,
    0.0531737f, 0.0428576f, 0.0337131f, 0.025711f,  0.018826f,  0.0130363f, 0.00832376f, 0.00467362f, 0.00207447f, 0.000518216f};

// Works on the magnitude and puts the sign back at the end. Setting -3 looks up table[3], which is
// 6.64892 for brightness, and returns -6.64892; any magnitude of 50 or more gives 0 without
// indexing the table.
static void shiftOf(FLOATOBJ* out, LONG setting, const float* table) {
    LONG magnitude = setting < 0 ? -setting : setting;
    if (magnitude >= 50) {
        FLOATOBJ_SetLong(out, 0);
        return;
    }
    FLOATOBJ_SetFloat(out, table[magnitude]);
    if (setting < 0) FLOATOBJ_Neg(out);
}

void getBrightnessShift(FLOATOBJ* out, LONG setting) { shiftOf(out, setting, BrightnessShifts); }
void getContrastShift(FLOATOBJ* out, LONG setting) { shiftOf(out, setting, ContrastShifts); }

// Copies first and then negates the copy, so value is never written, even when out and value are
// the same object.
void FLOATOBJ_Fabs(FLOATOBJ* out, const FLOATOBJ* value) {
    *out = *value;
    if (FLOATOBJ_LessThanLong(out, 0)) FLOATOBJ_Neg(out);
}

// The curve level s and value c of a point in the turned frame.
static float pointS(const CurvePoint& p) { return 1.0f - (p.v.f - p.u.f + kInvSqrt2) / kSqrt2; }
// combineFactors maps a curve value c at level s to u = (c + s)/√2 and v = (c + 1 − s)/√2. pointS
// and pointC undo that mapping: v − u = (1 − 2s)/√2 gives s back, and u + v = (2c + 1)/√2 gives c
// back.
static float pointC(const CurvePoint& p) { return (p.u.f + p.v.f - kInvSqrt2) / kSqrt2; }

// Reads points in ascending s and linearly interpolates the curve value at each evenly spaced
// level x = k/m, with out[0] and out[m] fixed at 0 and 1. The lo/hi window only moves forward, so
// the points must already be sorted by s, and the whole pass is a single sweep.
void fillMNArray(FLOATOBJ* out, const CurvePoint* points, LONG n) {
    LONG m = n - 1;
    FLOATOBJ_SetLong(&out[0], 0);
    FLOATOBJ_SetLong(&out[m], 1);
    // With n of 1 or 2 there are no inner samples, so only the two fixed ends are written.
    if (m <= 1) return;
    LONG lo = 0, hi = 1;
    for (LONG k = 1; k < m; ++k) {
        float x = static_cast<float>(k) / static_cast<float>(m);
        // The window stops once points[hi] reaches x or hi reaches the last point; for an x beyond
        // every point, the last pair is extended in a straight line.
        while (hi < m && pointS(points[hi]) < x) {
            ++lo;
            ++hi;
        }
        float sc = pointS(points[lo]), cc = pointC(points[lo]);
        float si = pointS(points[hi]), ci = pointC(points[hi]);
        // Two points at the same level would divide by zero, so the lower point's value is taken
        // as it is.
        if (si == sc)
            out[k].f = cc;
        else
            out[k].f = cc + (ci - cc) * (x - sc) / (si - sc);
    }
}

// Maps both curves into the turned frame. For each point of b it reads a's v at the same u by
// interpolation, then builds a new v from how far each curve sits from the diagonal, and finally
// resamples the result back into b. Null curves, n below 2 or a failed allocation leave b
// unchanged.
void combineFactors(const FLOATOBJ* a, FLOATOBJ* b, LONG n) {
    if (!a || !b || n < 2) return;
    auto* pa = static_cast<CurvePoint*>(imagingAlloc(0, static_cast<ULONG>(n) * sizeof(CurvePoint), kImagingPoolTag));
    auto* pb = static_cast<CurvePoint*>(imagingAlloc(0, static_cast<ULONG>(n) * sizeof(CurvePoint), kImagingPoolTag));
    // If either block is missing, both are freed and b keeps the contrast curve.
    if (!pa || !pb) {
        EngFreeMem(pa);
        EngFreeMem(pb);
        return;
    }
    for (LONG i = 0; i < n; ++i) {
        // The level uses a fixed divisor of 255, so with n = 256 the last point sits at s = 1.
        float s = static_cast<float>(i) / 255.0f;
        pa[i].u.f = (a[i].f + s) / kSqrt2;
        pa[i].v.f = (a[i].f + 1.0f - s) / kSqrt2;
        pb[i].u.f = (b[i].f + s) / kSqrt2;
        pb[i].v.f = (b[i].f + 1.0f - s) / kSqrt2;
        // u is clamped to 0 so that a curve dipping below 0 does not push a point outside the
        // frame.
        if (pa[i].u.f < 0.0f) pa[i].u.f = 0.0f;
        if (pb[i].u.f < 0.0f) pb[i].u.f = 0.0f;
    }
    // Every point of the identity curve c = s has v = 1/√2, so h is the v of the diagonal, and h −
    // v measures how far a point lies from it.
    const float h = kInvSqrt2;
    LONG lo = 0, hi = 1;
    for (LONG j = 0; j < n; ++j) {
        // This forward-only search assumes b's u values rise with j; hi never passes n − 1.
        while (hi < n - 1 && pb[j].u.f > pa[hi].u.f) {
            ++lo;
            ++hi;
        }
        float vA = pa[lo].v.f;
        // When a's two points share a u, no interpolation is possible and the lower point's v is
        // used.
        if (pa[hi].u.f != pa[lo].u.f) {
            float t = (pb[j].u.f - pa[lo].u.f) / (pa[hi].u.f - pa[lo].u.f);
            vA = pa[lo].v.f + t * (pa[hi].v.f - pa[lo].v.f);
        }
        float p = pb[j].u.f;
        // Points at either end of the u range are placed on the diagonal.
        if (p == kSqrt2 || p == 0.0f) {
            pb[j].v.f = h;
            continue;
        }
        float vB = pb[j].v.f;
        // d is the distance from p to the nearer end of the u range [0, √2], which is largest at p
        // = h. For example, p = 0.3 gives d = 0.3, and p = 1.2 gives d ≈ 0.214.
        float d = p <= h ? p : kSqrt2 - p;
        FLOATOBJ da{h - vA}, db{h - vB}, fa, fb;
        FLOATOBJ_Fabs(&fa, &da);
        FLOATOBJ_Fabs(&fb, &db);
        // l and m are the room each curve leaves between its offset from the diagonal and the
        // limit d.
        float l = d - fa.f;
        float m = d - fb.f;
        // Zero has no sign: only a strictly negative product counts as
        // opposite sides of the diagonal.
        if (da.f * db.f < 0.0f) m = 2.0f * d - m;
        // With d = 0.5 and offsets of 0.1 and 0.2 on the same side, l = 0.4, m = 0.3 and o = 0.24,
        // so the result lies 0.26 from the diagonal, more than either curve alone. The clamp stops
        // o from going negative.
        float o = l * m / d;
        if (o < 0.0f) o = 0.0f;
        // The result takes the side of the diagonal that curve a lies on.
        pb[j].v.f = vA < h ? h - d + o : h + d - o;
    }
    // Resampling puts the composed curve back on b's evenly spaced levels; the working blocks are
    // freed only after that.
    fillMNArray(b, pb, n);
    EngFreeMem(pa);
    EngFreeMem(pb);
}
