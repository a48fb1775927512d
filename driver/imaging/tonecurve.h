// Brightness and contrast tone curve: two parabola-shaped curves drawn in
// a frame turned by 45 degrees, composed when both settings are nonzero,
// and sampled into a byte table applied to red, green and blue.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/engine/float_obj.h"

// Single-precision constants used wherever the curve geometry says
// sqrt(2) or 1/sqrt(2).
constexpr float kSqrt2 = 1.4142135f;
constexpr float kInvSqrt2 = 0.70710677f;

// Integer part, plus one when the fraction exceeds 0.4999.
LONG FLOATOBJ_Round(const FLOATOBJ* value);
// Newton square root from 1, until a step is at most 1e-6; 0 for a value
// that is not positive.
void FLOATOBJ_Sqrt(FLOATOBJ* out, const FLOATOBJ* value);
void FLOATOBJ_Fabs(FLOATOBJ* out, const FLOATOBJ* value);

// The shift of a setting: the table entry for its magnitude, negated for a
// negative setting; 0 from a magnitude of 50 on.
void getBrightnessShift(FLOATOBJ* out, LONG setting);
void getContrastShift(FLOATOBJ* out, LONG setting);
extern const float BrightnessShifts[50];
extern const float ContrastShifts[50];

// Curve geometry: the x of the parabola point at level y, and the curve
// value at that level.
void xGivenM(FLOATOBJ* out, const FLOATOBJ* q, const FLOATOBJ* c, const FLOATOBJ* s, const FLOATOBJ* y,
             const FLOATOBJ* h);
void nGivenXY(FLOATOBJ* out, const FLOATOBJ* x, const FLOATOBJ* t, const FLOATOBJ* k);
void nGivenM(FLOATOBJ* out, const FLOATOBJ* q, const FLOATOBJ* c, const FLOATOBJ* s, const FLOATOBJ* y,
             const FLOATOBJ* h);

// The brightness and contrast curves of a magnitude (1 to 50), count values.
void addBrightness(FLOATOBJ* out, LONG magnitude, LONG count);
void addContrast(FLOATOBJ* out, LONG magnitude, LONG count);

// Composes the brightness curve a with the contrast curve b into b (a is
// left as it is). On pool exhaustion b keeps the contrast curve.
void combineFactors(const FLOATOBJ* a, FLOATOBJ* b, LONG n);
// A point of a curve in the turned frame.
struct CurvePoint {
    FLOATOBJ u;
    FLOATOBJ v;
};
// Resamples n points back to n evenly spaced curve values.
void fillMNArray(FLOATOBJ* out, const CurvePoint* points, LONG n);

// Fills table[0..count-1] from the brightness argument a and the contrast
// argument b (each clamped to -50..50); both 0 give the identity.
void makeContrastConversion(LONG a, LONG b, BYTE* table, LONG count);
