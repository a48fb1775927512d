/*
 * Checks bitmaps laid over caller memory, refusal of bad sizes and formats, device surfaces tied
 * to a device with hook flags and banding, and palette creation and deletion. Each test deletes
 * every handle it makes, and the live surface, lock and palette counters are expected back at zero
 * or at a baseline.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/palette.h"
#include "platform/engine/surface.h"

TEST(EngineSurface, BitmapOverCallerMemoryTopDownAndBottomUp) {
    std::vector<BYTE> bits(static_cast<size_t>(bitmapRowBytes(BMF_24BPP, 5)) * 3);
    // Rows are padded to 4 bytes: 5 pixels of 3 bytes is 15, which rounds up to 16; 33 bits need 5
    // bytes, which round up to 8.
    EXPECT_EQ(bitmapRowBytes(BMF_24BPP, 5), 16);
    EXPECT_EQ(bitmapRowBytes(BMF_1BPP, 33), 8);
    HBITMAP top = EngCreateBitmap(SIZEL{5, 3}, 16, BMF_24BPP, BMF_TOPDOWN, bits.data());
    HBITMAP up = EngCreateBitmap(SIZEL{5, 3}, 16, BMF_24BPP, 0, bits.data());
    ASSERT_TRUE(top && up);
    SURFOBJ* t = EngLockSurface(top);
    SURFOBJ* u = EngLockSurface(up);
    ASSERT_TRUE(t && u);
    EXPECT_EQ(t->pvScan0, bits.data());
    EXPECT_EQ(t->lDelta, 16);
    EXPECT_EQ(t->fjBitmap, BMF_TOPDOWN);
    EXPECT_EQ(u->pvScan0, bits.data() + 32);
    EXPECT_EQ(u->lDelta, -16);
    EXPECT_EQ(t->iType, STYPE_BITMAP);
    EXPECT_EQ(t->hsurf, top);
    // Each lock counts until it is unlocked, so both show here.
    EXPECT_EQ(engine::lockedSurfaces(), 2u);
    EngUnlockSurface(t);
    EngUnlockSurface(u);
    EXPECT_TRUE(EngDeleteSurface(top));
    EXPECT_TRUE(EngDeleteSurface(up));
    // A handle that is already deleted is refused the second time.
    EXPECT_FALSE(EngDeleteSurface(top));
    EXPECT_EQ(engine::liveSurfaces(), 0u);
}

TEST(EngineSurface, RefusesBadSizesAndFormats) {
    EXPECT_EQ(EngCreateBitmap(SIZEL{0, 3}, 0, BMF_1BPP, 0, nullptr), 0u);
    EXPECT_EQ(EngCreateBitmap(SIZEL{3, 3}, 0, 99, 0, nullptr), 0u);
    // 64 one-bit pixels need 8 bytes per row, so a delta of 4 is refused.
    EXPECT_EQ(EngCreateBitmap(SIZEL{64, 3}, 4, BMF_1BPP, 0, nullptr), 0u);  // rows narrower than the width
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{-1, 3}, BMF_24BPP), 0u);
    // An unknown handle gives null rather than a fault.
    EXPECT_EQ(EngLockSurface(0x12345), nullptr);
}

TEST(EngineSurface, DeviceSurfaceAssociationHooksAndBanding) {
    int pdev = 0;
    HDEV hdev = engine::createDevice(u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\KT38DRIV.DLL", 0);
    // The pdev pointer is stored on the device and passed to the surface; the locked SURFOBJ
    // reports it as dhpdev.
    engine::setDevicePdev(hdev, &pdev);
    EXPECT_EQ(std::u16string(EngGetDriverName(hdev)), u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\KT38DRIV.DLL");
    HSURF dev = EngCreateDeviceSurface(&pdev, SIZEL{100, 200}, BMF_24BPP);
    HBITMAP band = EngCreateBitmap(SIZEL{100, 20}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_TRUE(dev && band);
    // Association with an unknown device handle is refused.
    EXPECT_FALSE(EngAssociateSurface(dev, 0xDEAD, 0));
    // The hook flags are stored unchanged and read back as state->flHooks.
    EXPECT_TRUE(EngAssociateSurface(dev, hdev, 0x4EB));
    EXPECT_TRUE(EngMarkBandingSurface(dev));
    EXPECT_FALSE(EngMarkBandingSurface(band));  // only device surfaces band
    engine::SurfaceState* state = engine::surfaceState(dev);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->flHooks, 0x4EBu);
    EXPECT_TRUE(state->banding);
    SURFOBJ* so = EngLockSurface(dev);
    EXPECT_EQ(so->dhpdev, &pdev);
    EXPECT_EQ(so->hdev, hdev);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    // surfaceState accepts either the handle or the locked SURFOBJ and yields the same state.
    EXPECT_EQ(engine::surfaceState(so), state);
    EngUnlockSurface(so);
    EngDeleteSurface(dev);
    EngDeleteSurface(band);
    engine::destroyDevice(hdev);
    // Once the device is destroyed, its driver name can no longer be looked up.
    EXPECT_EQ(EngGetDriverName(hdev), nullptr);
}

TEST(EnginePalette, IndexedAndRgbPalettes) {
    size_t before = engine::livePalettes();
    ULONG mono[2] = {0x000000, 0xFFFFFF};
    // Mode 1 takes a colour count and table, while mode 4 takes none; mode 1 with no colours and
    // mode 0x40 are both refused.
    HPALETTE indexed = EngCreatePalette(1, 2, mono, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(4, 0, nullptr, 0, 0, 0);
    ASSERT_TRUE(indexed && rgb);
    EXPECT_EQ(EngCreatePalette(1, 0, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), 0u);
    engine::PaletteState state;
    ASSERT_TRUE(engine::paletteState(indexed, state));
    EXPECT_EQ(state.colors, (std::vector<ULONG>{0, 0xFFFFFF}));
    EXPECT_TRUE(EngDeletePalette(indexed));
    EXPECT_TRUE(EngDeletePalette(rgb));
    EXPECT_FALSE(EngDeletePalette(rgb));
    EXPECT_EQ(engine::livePalettes(), before);
}
