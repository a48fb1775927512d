/*
 * Forwards the engine's last-error calls to the platform's SetLastError and GetLastError.
 * EngMulDiv computes a*b/c from a 64-bit product, rounding half away from zero.
 */
#include <cstdint>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi.h"

void EngSetLastError(ULONG code) { SetLastError(code); }

ULONG EngGetLastError() { return GetLastError(); }

LONG EngMulDiv(LONG a, LONG b, LONG c) {
    if (c == 0) return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t den = c;
    bool negative = (num < 0) != (den < 0);
    uint64_t n = num < 0 ? static_cast<uint64_t>(-num) : static_cast<uint64_t>(num);
    uint64_t d = den < 0 ? static_cast<uint64_t>(-den) : static_cast<uint64_t>(den);
    uint64_t q = (n + d / 2) / d;  // half away from zero
    // The bound lets a negative quotient reach -2147483648. An example: a=5, b=1, c=2 gives n=5,
    // d=2, q=(5+1)/2=3; a=-5 gives -3. A result of -1 here is indistinguishable from the c 0 or
    // overflow answer.
    if (q > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
    return negative ? static_cast<LONG>(-static_cast<int64_t>(q)) : static_cast<LONG>(q);
}
