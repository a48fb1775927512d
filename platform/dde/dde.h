// Dynamic data exchange as the window messages WM_DDE_*: the conversation
// is started with a WM_DDE_INITIATE sent to every top-level window (the
// application and topic atoms in the low and high word of lParam) and
// answered with a WM_DDE_ACK sent back with the same atoms; commands are
// posted as WM_DDE_EXECUTE with a global memory handle holding the command
// text, answered by a posted WM_DDE_ACK whose lParam packs the status word
// (DDE_FACK 0x8000 when the command was carried out) and that handle.
//
// Packed lParams hold two 32-bit values (handles and atoms are 32-bit ids
// here), so nothing needs to be allocated or freed for them; the command
// memory stays the poster's and is freed by it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/window/window.h"

constexpr UINT WM_DDE_FIRST = 0x03E0;
constexpr UINT WM_DDE_INITIATE = WM_DDE_FIRST;
constexpr UINT WM_DDE_TERMINATE = WM_DDE_FIRST + 1;
constexpr UINT WM_DDE_ADVISE = WM_DDE_FIRST + 2;
constexpr UINT WM_DDE_UNADVISE = WM_DDE_FIRST + 3;
constexpr UINT WM_DDE_ACK = WM_DDE_FIRST + 4;
constexpr UINT WM_DDE_DATA = WM_DDE_FIRST + 5;
constexpr UINT WM_DDE_REQUEST = WM_DDE_FIRST + 6;
constexpr UINT WM_DDE_POKE = WM_DDE_FIRST + 7;
constexpr UINT WM_DDE_EXECUTE = WM_DDE_FIRST + 8;

constexpr WORD DDE_FACK = 0x8000;
constexpr WORD DDE_FBUSY = 0x4000;

inline LPARAM PackDDElParam(UINT, UINT_PTR low, UINT_PTR high) {
    return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | static_cast<DWORD>(low));
}
inline BOOL UnpackDDElParam(UINT, LPARAM lParam, UINT_PTR* low, UINT_PTR* high) {
    const uint64_t v = static_cast<uint64_t>(lParam);
    if (low) *low = static_cast<DWORD>(v & 0xFFFFFFFFu);
    if (high) *high = static_cast<DWORD>(v >> 32);
    return TRUE;
}
inline BOOL FreeDDElParam(UINT, LPARAM) { return TRUE; }
