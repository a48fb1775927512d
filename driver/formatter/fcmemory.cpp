/*
 * Wraps engine pool allocation: zero-sized or beyond-32-bit requests, and pool faults, return
 * nullptr.
 */
#include "driver/formatter/fcmemory.h"

#include "platform/base/exception.h"

void* fcAlloc(size_t bytes) {
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
    try {
        return EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), kFormatterPoolTag);
    } catch (const PlatformFault&) {
        return nullptr;
    }
}

void fcFree(void* block) { EngFreeMem(block); }
