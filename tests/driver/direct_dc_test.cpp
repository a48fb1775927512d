// A page printed by an application through the graphics system onto the
// real driver on the direct road: bands, the imaging pipeline and the
// formatter produce a printer command stream, read back by the test decoder.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/devmode_builder.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"

TEST(DirectThroughTheGraphicsSystem, APageBecomesACommandStream) {
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300).halftone(3);
    b.dm().dmBandMemory = 0;
    b.spool(SPOOLTYPE_RAW);
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    ASSERT_NE(hdc, 0u);
    const char cartridges[2] = {'P', '0'};
    EXPECT_EQ(ExtEscape(hdc, 0x7FFFFFF6, 2, cartridges, 0, nullptr), 1);
    DOCINFOW di{sizeof(DOCINFOW), u"Direct", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"RAW");
    ASSERT_GT(StartPage(hdc), 0);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Rectangle(hdc, 300, 300, 900, 2000));  // crosses several bands
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    HANDLE printer = gdi::dcPrinter(hdc);
    EXPECT_TRUE(DeleteDC(hdc));

    std::vector<BYTE> out = engine::printerOutput(printer);
    ASSERT_FALSE(out.empty());
    cmdstream::Stream s = cmdstream::decode(out);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_GE(s.controlStrings, 1);
    EXPECT_EQ(s.endOfJob, 1);
    ASSERT_GE(s.sheets.size(), 1u);
    EXPECT_FALSE(s.sheets[0].swaths.empty());
    for (DWORD size : engine::printerWriteSizes(printer)) EXPECT_LE(size, 32768u);

    engine::deleteMemoryPrinter(printer);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
}

namespace {

// A small noisy colour picture, stretched with halftoning: every road the
// processor's features choose (band line widening, colour interpolation,
// error diffusion, enhanced converters, swath rotation, compression and
// density counts) sees varied data.
std::vector<BYTE> printNoisyPicture(SHORT quality, BYTE printMode, BYTE halftone, char left, char right) {
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    b.quality(quality, printMode).halftone(halftone);
    LONG* g = b.dm().dmPageGeometry;
    g[PG_PRINTABLE_WIDTH] = quality;  // one inch by one inch
    g[PG_PRINTABLE_HEIGHT] = quality;
    b.spool(SPOOLTYPE_RAW);
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    if (hdc == 0) return {};
    const char cartridges[2] = {left, right};
    ExtEscape(hdc, 0x7FFFFFF6, 2, cartridges, 0, nullptr);
    const int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    const int pw = 96, ph = 96, stride = pw * 3;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * ph);
    uint32_t seed = 3820;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            seed = seed * 1103515245u + 12345u;
            BYTE* p = bits.data() + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
            p[0] = static_cast<BYTE>(255 * y / ph);
            p[1] = static_cast<BYTE>(x < pw / 2 ? 255 * x / pw : seed >> 24);
            p[2] = static_cast<BYTE>((x + y) % 3 == 0 ? 255 : 255 - 255 * x / pw);
        }
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), pw, -ph, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    DOCINFOW di{sizeof(DOCINFOW), u"Levels", nullptr, nullptr, 0};
    if (StartDocW(hdc, &di) > 0 && StartPage(hdc) > 0) {
        SetStretchBltMode(hdc, HALFTONE);
        StretchDIBits(hdc, 0, 0, w, h, 0, 0, pw, ph, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
        EndPage(hdc);
        EndDoc(hdc);
    }
    HANDLE printer = gdi::dcPrinter(hdc);
    DeleteDC(hdc);
    std::vector<BYTE> out = engine::printerOutput(printer);
    engine::deleteMemoryPrinter(printer);
    return out;
}

class DirectLevels : public AtCpuLevel {};
INSTANTIATE_TEST_SUITE_P(Levels, DirectLevels, ::testing::Values(cpu::Level::Sse4, cpu::Level::Avx2, cpu::Level::Avx512),
                         cpuLevelTestName);

}  // namespace

// Every instruction-set level gives the baseline's printer stream, byte for
// byte, in the print modes and cartridge sets whose roads differ. (Print
// mode 5 is not among them: its halftoner's random index runs on from one
// job of the process to the next, so no two of its jobs in one process
// print alike; its converters are compared at every level by the imaging
// tests.)
TEST_P(DirectLevels, APageGivesTheBaselinesStream) {
    TestRoot root;
    struct Case {
        SHORT quality;
        BYTE printMode, halftone;
        char left, right;
    };
    const Case cases[] = {{300, 1, 3, 'P', '0'}, {600, 2, 1, 'P', '0'}, {600, 2, 1, 'P', 'p'},
                          {600, 3, 4, 0, '0'},   {600, 4, 4, 'P', '0'}, {600, 4, 4, 'P', 'p'}};
    for (const Case& c : cases) {
        std::vector<BYTE> baseline;
        {
            CpuLevelScope at(cpu::Level::Baseline);
            baseline = printNoisyPicture(c.quality, c.printMode, c.halftone, c.left, c.right);
        }
        ASSERT_GT(baseline.size(), 1000u) << "mode " << int(c.printMode);
        const std::vector<BYTE> here = printNoisyPicture(c.quality, c.printMode, c.halftone, c.left, c.right);
        EXPECT_TRUE(here == baseline) << "mode " << int(c.printMode) << " cartridges " << c.left << c.right << ": "
                                      << here.size() << " bytes against " << baseline.size();
    }
}
