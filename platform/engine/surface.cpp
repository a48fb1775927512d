/*
 * Keeps every surface in one process-wide table from handle to SurfaceState, guarded by a
 * recursive mutex. The two create calls build a state and pass it to add, which gives it the next
 * handle and a new iUniq. Every later call finds the state again, by handle or by SURFOBJ pointer.
 * The mutex is recursive so a caller that holds it can still call surfaceState, which locks it
 * again. Deleting a surface frees its pixel block only when the engine allocated it.
 */
#include "platform/engine/surface.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/engine/device.h"
#include "platform/engine/faults.h"

namespace {

struct Surfaces {
    std::recursive_mutex lock;
    std::map<HSURF, std::unique_ptr<engine::SurfaceState>> map;
    // Handles start at 0x2000 and rise by one per surface; iUniq starts at 1 and also rises per
    // surface.
    HSURF next = 0x2000;
    ULONG uniq = 1;
};

Surfaces& surfaces() {
    // The table is allocated once and never destroyed, so it stays usable for calls made while
    // static objects are torn down.
    static Surfaces* s = new Surfaces;
    return *s;
}

// The handle and iUniq are written into the SURFOBJ before storing it, so surfaceState(const
// SURFOBJ*) can find the state from the SURFOBJ alone.
HSURF add(std::unique_ptr<engine::SurfaceState> state) {
    Surfaces& s = surfaces();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    HSURF handle = s.next++;
    state->so.hsurf = handle;
    state->so.iUniq = s.uniq++;
    s.map[handle] = std::move(state);
    return handle;
}

}  // namespace

// The product is taken in 64 bits, then rounded up to whole 32-bit units. Example: BMF_24BPP,
// width 10 gives 240 bits, (240+31)/32 = 8 units, so 32 bytes; 1bpp, width 1 gives 4 bytes.
LONG bitmapRowBytes(ULONG iFormat, LONG width) {
    ULONG bpp = formatBits(iFormat);
    if (bpp == 0 || width < 0) return 0;
    uint64_t bits = static_cast<uint64_t>(width) * bpp;
    return static_cast<LONG>(((bits + 31) / 32) * 4);
}

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    engine::enterGuardedCall("EngCreateBitmap");
    if (sizl.cx <= 0 || sizl.cy <= 0 || formatBits(iFormat) == 0) return 0;
    LONG row = bitmapRowBytes(iFormat, sizl.cx);
    // A caller's lWidth may be wider than a row but not narrower. Example: 100x50 at 8bpp gives
    // row 100 and total 5000 bytes.
    LONG delta = lWidth != 0 ? lWidth : row;
    if (delta < row) return 0;
    uint64_t total = static_cast<uint64_t>(delta) * static_cast<uint64_t>(sizl.cy);
    // The block is capped at 0x7FFFFFFF bytes so that cjBits and the pointer arithmetic below stay
    // in range.
    if (total > 0x7FFFFFFFull) return 0;
    auto state = std::make_unique<engine::SurfaceState>();
    if (pvBits == nullptr) {
        pvBits = std::malloc(static_cast<size_t>(total));
        if (pvBits == nullptr) return 0;
        // BMF_NOZEROINIT fills the block with a fixed nonzero byte instead of zero.
        std::memset(pvBits, (fl & BMF_NOZEROINIT) ? 0xCD : 0, static_cast<size_t>(total));
        state->ownsBits = true;
    }
    SURFOBJ& so = state->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(total);
    so.pvBits = pvBits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = pvBits;
        so.lDelta = delta;
        so.fjBitmap = BMF_TOPDOWN;
    } else {
        // For a bottom-up bitmap the top row is the last row in memory. For 100x50 at 8bpp,
        // pvScan0 is pvBits+4900 and lDelta is -100.
        so.pvScan0 = static_cast<BYTE*>(pvBits) + static_cast<size_t>(total - static_cast<uint64_t>(delta));
        so.lDelta = -delta;
        so.fjBitmap = 0;
    }
    return add(std::move(state));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    engine::enterGuardedCall("EngCreateDeviceSurface");
    if (sizl.cx <= 0 || sizl.cy <= 0) return 0;
    auto state = std::make_unique<engine::SurfaceState>();
    SURFOBJ& so = state->so;
    so.dhsurf = dhsurf;
    so.sizlBitmap = sizl;
    so.iBitmapFormat = iFormatCompat;
    so.iType = STYPE_DEVICE;
    return add(std::move(state));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    engine::enterGuardedCall("EngAssociateSurface");
    // The device is checked before the surface lock is taken.
    if (!engine::deviceExists(hdev)) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    engine::SurfaceState* state = engine::surfaceState(hsurf);
    if (state == nullptr) return FALSE;
    state->so.hdev = hdev;
    state->so.dhpdev = engine::devicePdev(hdev);
    state->flHooks = flHooks;
    state->associated = true;
    return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    engine::SurfaceState* state = engine::surfaceState(hsurf);
    if (state == nullptr || state->so.iType != STYPE_DEVICE) return FALSE;
    state->banding = true;
    return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
    engine::enterGuardedCall("EngLockSurface");
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    engine::SurfaceState* state = engine::surfaceState(hsurf);
    if (state == nullptr) return nullptr;
    ++state->locks;
    return &state->so;
}

void EngUnlockSurface(SURFOBJ* pso) {
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    // Gives back one lock count; an unknown or foreign pointer, or a count already at 0, is
    // ignored.
    engine::SurfaceState* state = engine::surfaceState(pso);
    if (state && state->locks > 0) --state->locks;
}

BOOL EngDeleteSurface(HSURF hsurf) {
    Surfaces& s = surfaces();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    auto it = s.map.find(hsurf);
    if (it == s.map.end()) return FALSE;
    // Caller-supplied bits are left alone. The lock count is not consulted, so a locked surface is
    // deleted too.
    if (it->second->ownsBits) std::free(it->second->so.pvBits);
    s.map.erase(it);
    return TRUE;
}

namespace engine {

SurfaceState* surfaceState(HSURF hsurf) {
    Surfaces& s = surfaces();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    auto it = s.map.find(hsurf);
    return it == s.map.end() ? nullptr : it->second.get();
}

SurfaceState* surfaceState(const SURFOBJ* pso) {
    if (pso == nullptr) return nullptr;
    SurfaceState* state = surfaceState(pso->hsurf);
    // The pointer must be the SURFOBJ stored in the state. A copy of a SURFOBJ that carries a live
    // handle yields null.
    return state && &state->so == pso ? state : nullptr;
}

size_t liveSurfaces() {
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    return surfaces().map.size();
}

size_t lockedSurfaces() {
    std::lock_guard<std::recursive_mutex> hold(surfaces().lock);
    size_t n = 0;
    // Counts surfaces with any lock held, not the total number of locks.
    for (const auto& [h, state] : surfaces().map) n += state->locks > 0 ? 1 : 0;
    return n;
}

}  // namespace engine
