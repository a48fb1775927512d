// Dynamic data exchange as the window messages WM_DDE_*: the conversation
// is started with a WM_DDE_INITIATE sent to every top-level window (the
// application and topic atoms in the low and high word of lParam) and
// answered with a WM_DDE_ACK sent back with the same atoms; commands are
// posted as WM_DDE_EXECUTE with a global memory handle holding the command
// text, answered by a posted WM_DDE_ACK whose lParam packs the status word
// (DDE_FACK 0x8000 when the command was carried out) and that handle;
// either side ends with a posted WM_DDE_TERMINATE, answered in kind.
//
// Packed lParams hold two 32-bit values (handles and atoms are 32-bit ids
// here), so nothing needs to be allocated or freed for them; the command
// memory stays the poster's and is freed by it.
//
// Across processes the command memory travels with the post, as the
// platform's window manager does it: a WM_DDE_EXECUTE posted to another
// process's window carries the block's bytes, and the receiver's window
// procedure finds the handle of its own copy in lParam. When the receiver
// posts the WM_DDE_ACK of that command back, the poster sees its own
// handle again and the receiver's copy is freed; a WM_DDE_TERMINATE the
// receiver posts to that process frees the copies it never acknowledged.
// A block that cannot be read (a bad handle) or is above
// DDE_MAX_CARRIED_BYTES makes the post fail (ERROR_INVALID_HANDLE,
// ERROR_NOT_ENOUGH_MEMORY); carried bytes that do not add up are dropped
// and never delivered. Other WM_DDE_* messages travel as they are.
#pragma once

#include <cstddef>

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
constexpr UINT WM_DDE_LAST = WM_DDE_EXECUTE;

constexpr WORD DDE_FACK = 0x8000;
constexpr WORD DDE_FBUSY = 0x4000;

// The largest command block a post carries to another process.
constexpr size_t DDE_MAX_CARRIED_BYTES = 256 * 1024;

LPARAM PackDDElParam(UINT message, UINT_PTR low, UINT_PTR high);
BOOL UnpackDDElParam(UINT message, LPARAM lParam, UINT_PTR* low, UINT_PTR* high);
BOOL FreeDDElParam(UINT message, LPARAM lParam);

namespace dde {
// Copies of other processes' command blocks this process holds (leak checks in tests).
size_t carriedCopyCount();
}  // namespace dde
