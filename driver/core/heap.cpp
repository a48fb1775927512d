/*
 * Keeps a device heap as a singly linked list of engine pool blocks, each starting with a 16-byte
 * HeapBlock link. HEAPALLOC pushes a new block at the head and hands out the bytes after the link.
 * HEAPFREE finds the block behind an address and unlinks it, and HEAPDESTROY frees each block and
 * then the head record. Pool calls run through guarded, so a fault reads as a failed allocation or
 * a skipped free.
 */
#include "driver/core/heap.h"

#include "driver/core/guard.h"
#include "platform/engine/pool.h"

// The link word; the caller's bytes follow it, 16-byte aligned.
struct alignas(16) HeapBlock {
    HeapBlock* next;
};

namespace {
HeapBlock* blockOf(void* data) { return static_cast<HeapBlock*>(data) - 1; }
void* dataOf(HeapBlock* block) { return block + 1; }
}  // namespace

DeviceHeap* HEAPCREATE() {
    void* head = guarded([] { return EngAllocMem(FL_ZERO_MEMORY, sizeof(DeviceHeap), kTagDeviceHeap); }, nullptr);
    return static_cast<DeviceHeap*>(head);
}

void* HEAPALLOC(DeviceHeap* heap, ULONG size) {
    if (heap == nullptr) return nullptr;
    ULONG total = static_cast<ULONG>(sizeof(HeapBlock)) + size;
    // With the 16-byte link, a size within 16 of the ULONG limit wraps total below size, and such
    // a request is refused.
    if (total < size) return nullptr;
    void* raw = guarded([total] { return EngAllocMem(0, total, kTagDeviceHeap); }, nullptr);
    if (raw == nullptr) return nullptr;
    auto* block = static_cast<HeapBlock*>(raw);
    block->next = heap->head;
    heap->head = block;
    return dataOf(block);
}

void HEAPFREE(DeviceHeap* heap, void* data) {
    if (heap == nullptr || data == nullptr) return;
    HeapBlock* target = blockOf(data);
    for (HeapBlock** link = &heap->head; *link != nullptr; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            guardedVoid([target] { EngFreeMem(target); });
            return;
        }
    }
}

void HEAPDESTROY(DeviceHeap* heap) {
    if (heap == nullptr) return;
    HeapBlock* block = heap->head;
    while (block != nullptr) {
        HeapBlock* next = block->next;
        guardedVoid([block] { EngFreeMem(block); });
        block = next;
    }
    guardedVoid([heap] { EngFreeMem(heap); });
}
