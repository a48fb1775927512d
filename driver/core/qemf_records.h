// Records of the QEMF spool stream and the page table of the writer.
//
// The stream: the magic "QEMF", then records {u32 type, u32 size including
// this header, body}, little-endian, the last being QEMR_PAGEINDEX.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "driver/core/guard.h"
#include "driver/core/heap.h"
#include "driver/core/pdev.h"
#include "formats/byteorder.h"
#include "platform/engine/pool.h"

constexpr ULONG QEMR_COMPRESSED = 0x80000000u;
constexpr ULONG QEMR_PAGEINDEX = 14;
constexpr ULONG QEMR_DEVMODE = 105;
constexpr ULONG QEMR_PAGEINFO = 106;
constexpr ULONG QEMR_PATFILL = 108;
constexpr ULONG QEMR_JOBINFO = 109;
constexpr ULONG QEMR_PAGEPARAM = 110;
constexpr ULONG kQemrDevmodeSize = 8 + kDriverDevmodeSize;
constexpr ULONG kQemrPageInfoSize = 140;

// Enhanced-metafile record types the writer uses.
constexpr ULONG EMR_SETBKMODE = 18;
constexpr ULONG EMR_SETPOLYFILLMODE = 19;
constexpr ULONG EMR_SETROP2 = 20;
constexpr ULONG EMR_SETSTRETCHBLTMODE = 21;
constexpr ULONG EMR_SETTEXTALIGN = 22;
constexpr ULONG EMR_SETTEXTCOLOR = 24;
constexpr ULONG EMR_SETBKCOLOR = 25;
constexpr ULONG EMR_SETMITERLIMIT = 58;
constexpr ULONG EMR_EXTSELECTCLIPRGN = 75;
constexpr ULONG EMR_STRETCHDIBITS_QEMF = 81;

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
    USHORT stride() const { return getU16(t + 10); }
    void setStride(USHORT v) { putU16(t + 10, v); }
    // Pages the table holds at its stride.
    ULONG capacity() const { return stride() ? (kPageTableSize - 12) / stride() : 0; }
    BYTE* entry(ULONG page) const { return t + 12 + (page - 1) * stride(); }  // page from 1
};

// Writes a QEMR_DEVMODE record of the settings record, marked as a record
// for playback (dmSpoolType 128).
void writeQemrDevmode(PDEV* pdev, const DriverDevmode& dm);
// Writes a record of 32-bit values: {type, size, values...}.
void writeQemrValues(PDEV* pdev, ULONG type, const ULONG* values, ULONG count);
