// Packed lParams of the DDE messages: two 32-bit values in one 64-bit lParam.
#include "platform/dde/dde.h"

LPARAM PackDDElParam(UINT, UINT_PTR low, UINT_PTR high) {
    return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | static_cast<DWORD>(low));
}

BOOL UnpackDDElParam(UINT, LPARAM lParam, UINT_PTR* low, UINT_PTR* high) {
    const uint64_t v = static_cast<uint64_t>(lParam);
    if (low) *low = static_cast<DWORD>(v & 0xFFFFFFFFu);
    if (high) *high = static_cast<DWORD>(v >> 32);
    return TRUE;
}

BOOL FreeDDElParam(UINT, LPARAM) { return TRUE; }
