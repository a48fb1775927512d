// Engine floating-point objects: single-precision values with the engine's
// set, arithmetic, compare and integer-part operations. Header-only so that
// each caller compiles them with its own floating-point flags (the imaging
// library is built without contraction, which keeps its tables
// bit-reproducible across compilers and processors).
//
// Added for the imaging pipeline's tone curve. (core: this is the imaging
// engineer's file; extend it only in a backward-compatible way.)
#pragma once

#include "platform/base/wintypes.h"

struct FLOATOBJ {
    float f;
};

inline void FLOATOBJ_SetLong(FLOATOBJ* p, LONG l) { p->f = static_cast<float>(l); }
inline void FLOATOBJ_SetFloat(FLOATOBJ* p, float v) { p->f = v; }
inline void FLOATOBJ_Add(FLOATOBJ* p, const FLOATOBJ* q) { p->f = p->f + q->f; }
inline void FLOATOBJ_AddLong(FLOATOBJ* p, LONG l) { p->f = p->f + static_cast<float>(l); }
inline void FLOATOBJ_AddFloat(FLOATOBJ* p, float v) { p->f = p->f + v; }
inline void FLOATOBJ_Sub(FLOATOBJ* p, const FLOATOBJ* q) { p->f = p->f - q->f; }
inline void FLOATOBJ_SubLong(FLOATOBJ* p, LONG l) { p->f = p->f - static_cast<float>(l); }
inline void FLOATOBJ_SubFloat(FLOATOBJ* p, float v) { p->f = p->f - v; }
inline void FLOATOBJ_Mul(FLOATOBJ* p, const FLOATOBJ* q) { p->f = p->f * q->f; }
inline void FLOATOBJ_MulLong(FLOATOBJ* p, LONG l) { p->f = p->f * static_cast<float>(l); }
inline void FLOATOBJ_MulFloat(FLOATOBJ* p, float v) { p->f = p->f * v; }
inline void FLOATOBJ_Div(FLOATOBJ* p, const FLOATOBJ* q) { p->f = p->f / q->f; }
inline void FLOATOBJ_DivLong(FLOATOBJ* p, LONG l) { p->f = p->f / static_cast<float>(l); }
inline void FLOATOBJ_DivFloat(FLOATOBJ* p, float v) { p->f = p->f / v; }
inline void FLOATOBJ_Neg(FLOATOBJ* p) { p->f = -p->f; }
inline BOOL FLOATOBJ_Equal(const FLOATOBJ* p, const FLOATOBJ* q) { return p->f == q->f; }
inline BOOL FLOATOBJ_EqualLong(const FLOATOBJ* p, LONG l) { return p->f == static_cast<float>(l); }
inline BOOL FLOATOBJ_GreaterThan(const FLOATOBJ* p, const FLOATOBJ* q) { return p->f > q->f; }
inline BOOL FLOATOBJ_GreaterThanLong(const FLOATOBJ* p, LONG l) { return p->f > static_cast<float>(l); }
inline BOOL FLOATOBJ_LessThan(const FLOATOBJ* p, const FLOATOBJ* q) { return p->f < q->f; }
inline BOOL FLOATOBJ_LessThanLong(const FLOATOBJ* p, LONG l) { return p->f < static_cast<float>(l); }
// The integer part (truncation toward zero); values outside the LONG range
// saturate instead of being undefined.
inline LONG FLOATOBJ_GetLong(const FLOATOBJ* p) {
    float v = p->f;
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return static_cast<LONG>(0x80000000u);
    return static_cast<LONG>(v);
}
inline float FLOATOBJ_GetFloat(const FLOATOBJ* p) { return p->f; }
