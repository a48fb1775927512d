// A scanner front end on one simulated machine: the machine of the
// port-sharing tests (the simulated K3820 in this process, the Portshare
// sections, a host window) with a picture on the scanner's glass, and
// Scanio loaded by name and driven through its four exports the way the
// scanner's data source drives it.
#pragma once
#include <array>
#include <fstream>
#include <vector>

#include "platform/base/module.h"
#include "platform/framework/script.h"
#include "scanio/exports.h"
#include "scanio/records.h"
#include "scanio/state.h"
#include "scanio/transport.h"
#include "tests/portshare/fixture.h"

using scanio::ScanStatus;

// The record's first two bytes carry 79, one less than WindowRecord's 80 bytes; the mode record's
// length equals its array.
constexpr size_t kWindowSize = 79;
constexpr size_t kModeSize = 36;
using WindowRecord = std::array<BYTE, 80>;
using ModeRecord = std::array<BYTE, 36>;

// Little-endian, low byte first: for example, 4801 (0x12C1) is stored as 0xC1 then 0x12.
inline void put16(BYTE* b, size_t at, unsigned v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

// A window that passes every check: gray 8 bits at 300 dpi over the given area.
inline WindowRecord makeWindow(BYTE type, BYTE bits, WORD x, WORD y, WORD left, WORD top, WORD right, WORD bottom) {
    // Zero-filled, so every field not set below stays 0, and each error row can change a single
    // field.
    WindowRecord w{};
    put16(w.data(), 0, kWindowSize);
    w[scanio::win::TYPE] = type;
    w[scanio::win::BITS] = bits;
    put16(w.data(), scanio::win::XRES, x);
    put16(w.data(), scanio::win::YRES, y);
    put16(w.data(), scanio::win::LEFT, left);
    put16(w.data(), scanio::win::TOP, top);
    put16(w.data(), scanio::win::RIGHT, right);
    put16(w.data(), scanio::win::BOTTOM, bottom);
    put16(w.data(), scanio::win::MAX_LEVEL, 255);
    put16(w.data(), scanio::win::THRESHOLD, 128);
    // Highlights at 255 mean a shadow of 255 reaches them, which is how the "shadow above
    // highlight" row fails.
    for (size_t at : {scanio::win::GRAY_HIGH, scanio::win::RED_HIGH, scanio::win::GREEN_HIGH, scanio::win::BLUE_HIGH})
        put16(w.data(), at, 255);
    w[scanio::win::HALFTONE] = 1;
    return w;
}

inline ModeRecord makeMode() {
    ModeRecord m{};
    // Only the length is set, so filter, radius, amount and rotation are all zero.
    put16(m.data(), 0, kModeSize);
    return m;
}

// Pixel (x, y) of the test picture at 300 dpi: ramps with sharp edges.
inline void pictureAt(int x, int y, BYTE rgb[3]) {
    // g ramps by 5 across and 3 down, modulo 256, and is inverted on alternate 40 x 40 squares.
    // For example, (40, 0) has 200 inverted to 55, giving sharp edges.
    BYTE g = BYTE((x * 5 + y * 3) % 256);
    if ((x / 40 + y / 40) % 2) g = BYTE(255 - g);
    rgb[0] = g;
    // Red and blue follow their own ramps, so the colour test can tell the channels apart.
    rgb[1] = BYTE((x + 2 * y) % 256);
    rgb[2] = BYTE((3 * x + y) % 256);
}

class ScanMachine : public PortshareMachine {
protected:
    explicit ScanMachine(const char* platform = "2000") : PortshareMachine(platform) {}
    static constexpr int kGlassWidth = 900, kGlassHeight = 600;  // 3 x 2 inch at 300 dpi

    void SetUp() override {
        PortshareMachine::SetUp();
        // Uses threads, so subclasses must set it before calling this SetUp.
        startHost(threads);
        if (threads) {
            ASSERT_EQ(RegisterForAlert(newWindow(), kPrinter, 0), 1u);
            pass(600);
        }
        sim::Glass g;
        g.width = kGlassWidth;
        g.height = kGlassHeight;
        g.dpi = 300;
        // The glass holds 900 x 600 pixels of 3 bytes each, row by row, filled from pictureAt so
        // any test can recompute a pixel.
        g.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) pictureAt(x, y, &g.rgb[(size_t(y) * size_t(g.width) + size_t(x)) * 3]);
        device.scanner().setGlass(g);
        // Written before the module is loaded. Each MSGn line gives the text "message n", which
        // the tests compare against message boxes.
        writeMessages();
        framework::script().reset();
        module = LoadLibraryA("Scanio.dll");
        ASSERT_NE(module, 0u);
        zdOpen = procAs<ZD_OpenFn>(module, "ZD_Open");
        zdClose = procAs<ZD_CloseFn>(module, "ZD_Close");
        zdCommand = procAs<ZD_CommandFn>(module, "ZD_Command");
        zdRead = procAs<ZD_ReadFn>(module, "ZD_Read");
        ASSERT_TRUE(zdOpen && zdClose && zdCommand && zdRead);
        scanio::resetModule();
    }
    void TearDown() override {
        // Closes only when the last open succeeded; tests that close the handle themselves clear
        // opened.
        if (opened) zdClose(handle, &status);
        FreeLibrary(module);
        PortshareMachine::TearDown();
    }

    void writeMessages() {
        auto path = machine::hostPath(machine::windowsDirectory() + "\\WexdMSG.loc");
        std::ofstream f(*path);
        f << "[PIMSEL MSG]\nMSGTitle=Scanner\n";
        for (int n : {8, 12, 14, 15, 16, 17, 18}) f << "MSG" << n << "=message " << n << "\n";
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : framework::script().messageBoxes()) out.push_back(m.text);
        return out;
    }

    DWORD open() {
        status = fresh();
        DWORD r = zdOpen(&handle, 0, &status);
        // Records success so that TearDown closes only a handle that was really opened.
        opened = r == 0;
        return r;
    }
    static ScanStatus fresh() {
        ScanStatus s{};
        // The size covers the whole record, so the module fills every field; errors_test shows
        // that a smaller size limits what it writes.
        s.size = sizeof s;
        return s;
    }
    DWORD command(WORD code, void* in = nullptr, void* out = nullptr) {
        status = fresh();
        return zdCommand(handle, code, in, out, &status);
    }
    DWORD setParams(const WindowRecord& w, const ModeRecord& m, LONG gamma = 1000, const void* userGamma = nullptr) {
        // Copies into the members so the pointers placed in ScanParams stay valid when the
        // arguments are temporaries such as gray().
        window = w;
        mode = m;
        scanio::ScanParams p{};
        p.size = sizeof p;
        p.gamma = gamma;
        p.userGamma = userGamma;
        p.window = window.data();
        p.mode = mode.data();
        return command(0x21, &p);
    }
    // Reads the whole scan in buffers of a few lines.
    DWORD readAll(DWORD lineBytes, DWORD lines, std::vector<BYTE>* image, DWORD linesPerRead = 7) {
        image->clear();
        std::vector<BYTE> buffer(lineBytes * linesPerRead);
        DWORD got = 0;
        // got counts whole lines. With 100 lines at 7 per read, 15 reads are needed and the last
        // gives 2 lines.
        while (got < lines) {
            DWORD produced = 0;
            status = fresh();
            DWORD r = zdRead(handle, buffer.data(), DWORD(buffer.size()), &produced, &status);
            // A read error's code is returned unchanged.
            if (r) return r;
            image->insert(image->end(), buffer.begin(), buffer.begin() + produced);
            got += produced / lineBytes;
            // A successful read of zero bytes returns 99, so a stalled scan ends the loop instead
            // of spinning.
            if (produced == 0) return 99;
        }
        return 0;
    }
    scanio::ScanSize sizeOf(BYTE type, BYTE bits, WORD x, WORD y, WORD l, WORD t, WORD r, WORD b) {
        scanio::SizeQuery q{};
        q.size = sizeof q;
        q.dataType = type;
        q.bits = bits;
        q.xres = x;
        q.yres = y;
        q.left = l;
        q.top = t;
        q.right = r;
        q.bottom = b;
        scanio::ScanSize s{};
        // The check runs inside so that a failure is recorded while s is still returned.
        EXPECT_EQ(command(5, &q, &s), 0u);
        return s;
    }
    // The scanner commands the device took, by command code (0x24 for a window block).
    std::vector<BYTE> scannerCodes() {
        std::vector<BYTE> out;
        for (const auto& w : device.writes()) {
            // A 22-byte scanner command counts as the window block 0x24; any other scanner command
            // is listed by its byte at offset 2.
            if (sim::Scanner::isScannerCommand(w.data(), w.size())) out.push_back(w.size() == 22 ? 0x24 : w[2]);
        }
        return out;
    }

    // Chooses between direct port access and the host's threads; it must be set before SetUp.
    bool threads = false;
    HMODULE module = 0;
    ZD_OpenFn zdOpen = nullptr;
    ZD_CloseFn zdClose = nullptr;
    ZD_CommandFn zdCommand = nullptr;
    ZD_ReadFn zdRead = nullptr;
    DWORD handle = 0;
    bool opened = false;
    ScanStatus status{};
    WindowRecord window{};
    ModeRecord mode{};
};
