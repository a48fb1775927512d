// Global memory: handle ids over process-heap blocks (per process).
//
//   HGLOBAL h = GlobalAlloc(GHND, 4096);       // 0 + ERROR_NOT_ENOUGH_MEMORY on failure
//   BYTE* p = static_cast<BYTE*>(GlobalLock(h));
//   GlobalUnlock(h);                            // FALSE (last error 0) once the count is 0
//   GlobalFree(h);                              // 0 on success, h on failure
//
// Handles are 32-bit ids from 0x10000004 upward (never a window, module or
// kernel handle), so they fit the 32-bit fields of stored records. A fixed
// block is also reached only through GlobalLock. Tests can make the next
// allocations fail with ipc::failNextGlobalAllocs.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr DWORD ERROR_NOT_LOCKED = 158;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
// The handle of a block's address (as GlobalLock gave it), 0 when unknown.
HGLOBAL GlobalHandle(const void* pointer);

namespace ipc {
// The next `count` allocations fail as if memory ran out (test hook).
void failNextGlobalAllocs(int count);
// Blocks still allocated (leak checks).
size_t globalBlockCount();
}  // namespace ipc
