/*
 * Checks each new palette's mode, copies what that mode needs, and files the state under a fresh
 * handle in one process-wide map guarded by a mutex. Handles count up from a fixed start and are
 * not reused. EngDeletePalette removes an entry, and paletteState hands out a copy, so callers
 * keep no reference into the map.
 */
#include "platform/engine/palette.h"

#include <map>
#include <mutex>

#include "platform/engine/faults.h"

namespace {

// Palette modes (the same values as the colour translation objects use).
constexpr ULONG kIndexed = 0x1;
constexpr ULONG kBitfields = 0x2;
constexpr ULONG kRgb = 0x4;
constexpr ULONG kBgr = 0x8;

struct Palettes {
    std::mutex lock;
    std::map<HPALETTE, engine::PaletteState> map;
    HPALETTE next = 0x3000;
};

Palettes& palettes() {
    // Allocated once and never deleted, so calls made late in process exit still find the map.
    static Palettes* p = new Palettes;
    return *p;
}

}  // namespace

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
    engine::enterGuardedCall("EngCreatePalette");
    engine::PaletteState state;
    state.mode = iMode;
    switch (iMode) {
    case kIndexed:
        // An indexed palette needs 1 to 65536 colours and a buffer; they are copied, so the caller
        // may free pulColors afterwards.
        if (cColors == 0 || cColors > 65536 || pulColors == nullptr) return 0;
        state.colors.assign(pulColors, pulColors + cColors);
        break;
    case kBitfields:
        state.flRed = flRed;
        state.flGreen = flGreen;
        state.flBlue = flBlue;
        break;
    case kRgb:
    // RGB and BGR palettes store only the mode; the colours and masks stay empty.
    case kBgr: break;
    default: return 0;
    }
    Palettes& p = palettes();
    std::lock_guard<std::mutex> hold(p.lock);
    HPALETTE handle = p.next++;
    p.map[handle] = std::move(state);
    return handle;
}

BOOL EngDeletePalette(HPALETTE hpal) {
    Palettes& p = palettes();
    std::lock_guard<std::mutex> hold(p.lock);
    // Erase answers 1 or 0, so deleting an unknown or already deleted handle answers FALSE.
    return p.map.erase(hpal) ? TRUE : FALSE;
}

namespace engine {

bool paletteState(HPALETTE hpal, PaletteState& out) {
    Palettes& p = palettes();
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.map.find(hpal);
    if (it == p.map.end()) return false;
    out = it->second;
    return true;
}

size_t livePalettes() {
    std::lock_guard<std::mutex> hold(palettes().lock);
    return palettes().map.size();
}

}  // namespace engine
