// The device heap: a list head taken from engine pool memory plus a singly
// linked list of pool blocks. Destroying the heap frees every block on it,
// so destroying a device state's heap frees the state and all its blocks.
#pragma once

#include "platform/base/wintypes.h"

struct HeapBlock;
struct DeviceHeap {
    HeapBlock* head;
};

// Pool tags of the driver's blocks.
constexpr ULONG kTagDeviceHeap = 0x68383354u;   // "T38h": device heap head and blocks
constexpr ULONG kTagDeviceBuffer = 0x62383354u; // "T38b": devmode copy, page table, object cache, font list
constexpr ULONG kTagBand = 0x6E383354u;         // "T38n": band bitmap and line buffers
constexpr ULONG kTagFormatter = 0x66383354u;    // "T38f": formatter and imaging blocks
constexpr ULONG kTagColorCache = 0x63383354u;   // "T38c": colour cache

DeviceHeap* HEAPCREATE();
// A block of size bytes (not cleared), or null.
void* HEAPALLOC(DeviceHeap* heap, ULONG size);
// Frees a block of the heap; an address not on the heap is ignored.
void HEAPFREE(DeviceHeap* heap, void* block);
// Frees every block of the heap, then the heap.
void HEAPDESTROY(DeviceHeap* heap);
