// The QEMF writer's record buffers and page table, and the writing of its
// plain records (the records themselves: formats/qemf_records.h).
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "driver/core/guard.h"
#include "driver/core/heap.h"
#include "driver/core/pdev.h"
#include "platform/base/byteorder.h"
#include "formats/qemf_records.h"
#include "platform/engine/pool.h"

// Page table flags (first word while the job runs).
constexpr ULONG PT_AUTO_COLOR_MATCHING = 0x1;
constexpr ULONG PT_AUTO_HALFTONE = 0x2;

// The writer's record buffers come from the engine pool, as the driver's
// other blocks do, so that its accounting and failure injection reach
// them. A pool without memory raises std::bad_alloc, which fails the hook.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > 0xFFFFFFFFu / sizeof(T)) throw std::bad_alloc();
        void* p = EngAllocMem(0, static_cast<ULONG>(n * sizeof(T)), kTagDeviceBuffer);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { guardedVoid([p] { EngFreeMem(p); }); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};
using RecordBytes = std::vector<BYTE, PoolAllocator<BYTE>>;

// The page table: kPageTableSize bytes laid out as the QEMR_PAGEINDEX body.
struct PageTable {
    BYTE* t;
    ULONG autoFlags() const { return getU32(t); }
    void setAutoFlags(ULONG v) { putU32(t, v); }
    ULONG pageFlags() const { return getU32(t + 4); }
    void setPageFlags(ULONG v) { putU32(t + 4, v); }
    USHORT stride() const { return getU16(t + qemf::pageindex::kStride); }
    void setStride(USHORT v) { putU16(t + qemf::pageindex::kStride, v); }
    // Pages the table holds at its stride.
    ULONG capacity() const { return stride() ? (kPageTableSize - qemf::pageindex::kEntries) / stride() : 0; }
    BYTE* entry(ULONG page) const { return t + qemf::pageindex::kEntries + (page - 1) * stride(); }  // page from 1
};

// Writes a QEMR_DEVMODE record of the settings record, marked as a record
// for playback (dmSpoolType 128).
void writeQemrDevmode(PDEV* pdev, const DriverDevmode& dm);
// Writes a record of 32-bit values: {type, size, values...}.
void writeQemrValues(PDEV* pdev, ULONG type, const ULONG* values, ULONG count);
