// A scan across processes on the real clock: the k3820-sim daemon holds
// the device and the picture on its glass, the real port host runs, and
// Scanio in this process scans through them. Outcomes only, with ceilings
// a correct run never meets.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "scanio/exports.h"
#include "sim/daemon_process.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

namespace {

// Stores v little-endian in two bytes, low byte first, keeping only its low 16 bits; 300 (0x012C)
// becomes 0x2C at b[at], then 0x01 at b[at + 1].
void put16(BYTE* b, size_t at, unsigned v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

TEST(AcrossProcesses, ADaemonsGlassIsScannedThroughTheRealHost) {
    TestRoot root;
    machine::setSetting("DeviceReadLimit", "300");
    PortshareReattach();
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort("Torvane K3820", "USB001");

    // The picture is 120 x 80 gray bytes of (x * 3 + y * 7) % 256, so the check after the read can
    // recompute any pixel; pixel (10, 2) is 44.
    auto picture = root.path() / "glass.pgm";
    {
        std::ofstream f(picture, std::ios::binary);
        f << "P5\n120 80\n255\n";
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) f << char((x * 3 + y * 7) % 256);
    }
    // The daemon takes the file as a 300-dpi glass, the resolution the scan asks for, so each
    // scanned pixel is one file pixel.
    ASSERT_EQ(daemon.control("glass 300 " + picture.string()), "ok");

    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    // Scanio must not open before the host has published a window that still exists, so this waits
    // for both.
    ASSERT_TRUE(waitFor([] { return publishedHost() && IsWindow(publishedHost()); }));

    HMODULE scanio = LoadLibraryA("Scanio.dll");
    ASSERT_NE(scanio, 0u);
    auto zdOpen = procAs<ZD_OpenFn>(scanio, "ZD_Open");
    auto zdCommand = procAs<ZD_CommandFn>(scanio, "ZD_Command");
    auto zdRead = procAs<ZD_ReadFn>(scanio, "ZD_Read");
    auto zdClose = procAs<ZD_CloseFn>(scanio, "ZD_Close");
    scanio::ScanStatus status{};
    status.size = sizeof status;
    DWORD handle = 0;
    ASSERT_EQ(zdOpen(&handle, 0, &status), 0u) << status.error;

    // The window record's first word is 79, the mode record's is its own size of 36. Edges count
    // 1200ths of an inch: 0..399 is 400 units, which is 100 pixels at 300 dpi, and 0..239 gives 60
    // lines.
    BYTE window[80] = {}, mode[36] = {};
    put16(window, 0, 79);
    put16(mode, 0, 36);
    window[scanio::win::TYPE] = scanio::TYPE_GRAY;
    window[scanio::win::BITS] = 8;
    put16(window, scanio::win::XRES, 300);
    put16(window, scanio::win::YRES, 300);
    put16(window, scanio::win::RIGHT, 399);  // 100 x 60 pixels
    put16(window, scanio::win::BOTTOM, 239);
    put16(window, scanio::win::MAX_LEVEL, 255);
    put16(window, scanio::win::THRESHOLD, 128);
    put16(window, scanio::win::GRAY_HIGH, 255);
    window[scanio::win::HALFTONE] = 1;
    // 1000 is the value the road tests pass to setParams for a plain gamma.
    scanio::ScanParams params{sizeof(scanio::ScanParams), 1000, nullptr, window, mode};
    ASSERT_EQ(zdCommand(handle, 0x21, &params, nullptr, &status), 0u) << status.error;
    // 0x21 sets the parameters, 0x31 starts the scan and 0x32 ends it, the same order the
    // fixture-based tests follow.
    ASSERT_EQ(zdCommand(handle, 0x31, nullptr, nullptr, &status), 0u);
    std::vector<BYTE> image(100 * 60);
    DWORD produced = 0;
    // One read asks for the whole 6000-byte image, and every byte of it must be reported as
    // produced.
    ASSERT_EQ(zdRead(handle, image.data(), DWORD(image.size()), &produced, &status), 0u) << status.error;
    EXPECT_EQ(produced, image.size());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(image[size_t(y) * 100 + size_t(x)], BYTE((x * 3 + y * 7) % 256));
    EXPECT_EQ(zdCommand(handle, 0x32, nullptr, nullptr, &status), 0u);
    EXPECT_EQ(zdClose(handle, &status), 0u);
    FreeLibrary(scanio);

    // The -u run must finish, and the host started with -i must exit too.
    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
}

}  // namespace
