// A machine root, an in-memory printer and an engine device for the
// driver, with helpers to make and release device states.
#pragma once

#include <gtest/gtest.h>

#include "driver/core/hooks.h"
#include "platform/engine/engine.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/testroot.h"

// Each test gets a new memory printer and engine device. root is a member, so it is built before
// SetUp and destroyed after TearDown.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer = engine::createMemoryPrinter();
        hdev = engine::createDevice(u"KT38DRIV.DLL", printer);
        // Live counts are taken once the printer and device exist. TearDown destroys both and then
        // requires the counts to match, so any block, palette or module a test leaves behind fails
        // it.
        blocksBefore = engine::liveBlocks();
        palettesBefore = engine::livePalettes();
        modulesBefore = engine::liveModules();
    }
    void TearDown() override {
        engine::destroyDevice(hdev);
        engine::deleteMemoryPrinter(printer);
        EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
        EXPECT_EQ(engine::livePalettes(), palettesBefore);
        EXPECT_EQ(engine::liveModules(), modulesBefore);
    }
    // Clears the output structs, enables a device state on the fixture's device and printer, and
    // completes it only if enabling succeeded. The caller owns the returned PDEV and must disable
    // it before TearDown checks the counts.
    PDEV* enable(DevmodeBuilder& b, const WCHAR* deviceName = u"K3820", const WCHAR* port = u"USB001") {
        gdi = {};
        devinfo = {};
        PDEV* pdev = static_cast<PDEV*>(DrvEnablePDEV(b.pdm(), const_cast<WCHAR*>(port), 0, nullptr, sizeof(gdi), &gdi,
                                                     sizeof(devinfo), &devinfo, hdev, const_cast<WCHAR*>(deviceName),
                                                     printer));
        if (pdev) DrvCompletePDEV(pdev, hdev);
        return pdev;
    }
    TestRoot root;
    HANDLE printer = 0;
    HDEV hdev = 0;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    size_t blocksBefore = 0, palettesBefore = 0, modulesBefore = 0;
};
