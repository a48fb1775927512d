/*
 * Exercises the driver's entry points. It loads the module by name and calls DrvEnableDriver
 * through the exported pointer. It checks the size and order of the function table that call
 * fills, and which indices route to stub entries. It also checks how those stubs refuse a device
 * state whose signature the test makes bad. Failures are told apart by the last-error value, so
 * each check clears it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driver/core/hooks.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/engine/surface.h"
#include "tests/support/testroot.h"

TEST(DriverEntry, TheModuleIsFoundByNameAndChecksTheEngine) {
    TestRoot root;
    HMODULE module = LoadLibraryA("KT38DRIV.DLL");
    ASSERT_NE(module, 0u);
    auto enable = procAs<PFN_DrvEnableDriver>(module, "DrvEnableDriver");
    ASSERT_NE(enable, nullptr);

    DRVENABLEDATA ded{};
    SetLastError(0);
    // A version below 0x20000 is refused with last error 119.
    EXPECT_FALSE(enable(0x1FFFF, sizeof(ded), &ded));
    EXPECT_EQ(GetLastError(), 119u);
    // The record is 12 bytes on the original 32-bit platform; ours holds a
    // 64-bit table pointer, and only the whole 16-byte record is filled.
    static_assert(sizeof(DRVENABLEDATA) == 16);
    // Any size short of the full record fails with the same error.
    for (ULONG size : {11u, 12u, 15u}) {
        SetLastError(0);
        EXPECT_FALSE(enable(0x20000, size, &ded)) << size;
        EXPECT_EQ(GetLastError(), 119u);
    }
    // The recorded version is 0x20000 and the table holds 23 entries; a higher version, 0x30000,
    // is also accepted.
    EXPECT_TRUE(enable(0x20000, sizeof(ded), &ded));
    EXPECT_EQ(ded.iDriverVersion, 0x20000u);
    EXPECT_EQ(ded.c, 23u);
    EXPECT_TRUE(enable(0x30000, sizeof(ded), &ded));

    // The table must follow this fixed, unsorted index order, and every entry must carry a
    // function.
    const std::vector<ULONG> order = {0, 7, 1, 2, 3, 4, 18, 20, 19, 23, 32, 14, 15, 16, 12, 33, 35, 24, 34, 13, 57, 58, 62};
    ASSERT_EQ(ded.c, order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(ded.pdrvfn[i].iFunc, order[i]) << "entry " << i;
        EXPECT_NE(ded.pdrvfn[i].pfn, nullptr);
    }
    FreeLibrary(module);
}

TEST(DriverEntry, TableHoldsTheRoutingEntries) {
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
    // findHook looks an index up in the filled table; several indices lead to the Stub routing
    // functions rather than the plain ones.
    EXPECT_EQ(findHook(ded, INDEX_DrvEnablePDEV), reinterpret_cast<PFN>(&DrvEnablePDEV));
    EXPECT_EQ(findHook(ded, INDEX_DrvResetPDEV), reinterpret_cast<PFN>(&DrvResetPDEVStub));
    EXPECT_EQ(findHook(ded, INDEX_DrvBitBlt), reinterpret_cast<PFN>(&DrvBitBltStub));
    EXPECT_EQ(findHook(ded, INDEX_DrvEscape), reinterpret_cast<PFN>(&DrvEscapeStub));
    EXPECT_EQ(findHook(ded, INDEX_DrvQuerySpoolType), reinterpret_cast<PFN>(&DrvQuerySpoolType));
    // DrawEscape has no table entry, yet called directly it still returns 1.
    EXPECT_EQ(findHook(ded, INDEX_DrvDrawEscape), nullptr);
    EXPECT_TRUE(DrvDisableDriver());
    EXPECT_EQ(DrvDrawEscape(nullptr, 0, nullptr, nullptr, 0, nullptr), 1u);
}

TEST(DriverEntry, RoutedEntriesRefuseABadDeviceState) {
    PDEV bogus{};
    // A zero-filled state with a changed signature, which every routed entry below is expected to
    // refuse.
    bogus.signature = 0x8887;
    SURFOBJ so{};
    so.dhpdev = &bogus;
    // The entries only check that a string and a font are given.
    alignas(16) BYTE storage[64] = {};
    // One zeroed buffer serves as both the string and the font.
    auto* str = reinterpret_cast<STROBJ*>(storage);
    auto* font = reinterpret_cast<FONTOBJ*>(storage);
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    };
    // Every call must return FALSE. Most leave last error 87, while FillPath and StrokeAndFillPath
    // leave it at 0. Escape returns a ULONG, so it is cast before the check.
    const Case cases[] = {
        {"ResetPDEV", [&] { return DrvResetPDEVStub(&bogus, &bogus); }, 87},
        {"BitBlt", [&] { return DrvBitBltStub(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xCCCC); }, 87},
        {"StretchBlt", [&] { return DrvStretchBltStub(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 3); }, 87},
        {"CopyBits", [&] { return DrvCopyBitsStub(&so, nullptr, nullptr, nullptr, nullptr, nullptr); }, 87},
        {"TextOut", [&] { return DrvTextOutStub(&so, str, font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D); }, 87},
        {"SendPage", [&] { return DrvSendPageStub(&so); }, 87},
        {"StrokePath", [&] { return DrvStrokePathStub(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D); }, 87},
        {"FillPath", [&] { return DrvFillPathStub(&so, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 1); }, 0},
        {"StrokeAndFillPath", [&] { return DrvStrokeAndFillPathStub(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 1); }, 0},
        {"RealizeBrush", [&] { return DrvRealizeBrushStub(nullptr, &so, nullptr, nullptr, nullptr, 0); }, 87},
        {"StartPage", [&] { return DrvStartPageStub(&so); }, 87},
        {"StartDoc", [&] { return DrvStartDocStub(&so, nullptr, 1); }, 87},
        {"Escape", [&] { return static_cast<BOOL>(DrvEscapeStub(&so, 0x7FFFFFFA, 0, nullptr, 0, nullptr)); }, 87},
        {"EndDoc", [&] { return DrvEndDocStub(&so, 0); }, 87},
        {"BitBlt without surface", [&] { return DrvBitBltStub(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }, 87},
    };
    for (const Case& c : cases) {
        // Clearing first makes the check see only what this call set.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}
