// Whole documents through the graphics system, the real rendering driver
// and KT38UI's document events: on a direct DC the ink report lands in the
// per-printer key; on a QEMF DC the report answers 0 and nothing is added.
#include <cstring>
#include <fstream>

#include "driverui/printerkey/printerkey.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "tests/driverui/spooler_fixture.h"
#include "tools/printlink/printlink.h"

namespace {

class DocEventsTest : public SpoolerTest {
protected:
    // Printer DCs are connected to the spooler after the base setup and disconnected before the
    // base teardown, in reverse order.
    void SetUp() override {
        SpoolerTest::SetUp();
        printlink::connectPrinterDcsToSpooler();
    }
    void TearDown() override {
        printlink::disconnect();
        SpoolerTest::TearDown();
    }
    // One page with a black and a coloured rectangle.
    bool printDocument(const std::u16string& printer) {
        // A draft page keeps the run short.
        DEVMODEW draft{};
        draft.dmSpecVersion = 0x401;
        draft.dmSize = sizeof draft;
        draft.dmFields = DM_PRINTQUALITY;
        draft.dmPrintQuality = -1;
        HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, &draft);
        EXPECT_NE(dc, 0u) << GetLastError();
        if (!dc) return false;
        DOCINFOW di{sizeof di, u"doc", nullptr, nullptr, 0};
        // Each later step runs only if every earlier one succeeded. The brushes and the DC are
        // released on every path once the DC exists.
        bool ok = StartDocW(dc, &di) > 0;
        EXPECT_TRUE(ok) << "StartDoc " << GetLastError();
        ok = ok && StartPage(dc) > 0;
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0)), red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r1{100, 100, 400, 300}, r2{500, 100, 800, 300};
        FillRect(dc, &r1, black);
        FillRect(dc, &r2, red);
        ok = ok && EndPage(dc) > 0;
        EXPECT_TRUE(ok) << "EndPage " << GetLastError();
        ok = ok && EndDoc(dc) > 0;
        DeleteObject(black);
        DeleteObject(red);
        DeleteDC(dc);
        return ok;
    }
    DWORD keyValue(const char* name) {
        HKEY key = 0;
        // 0xDEAD marks a key that cannot be opened, so a missing key does not read as a count of
        // zero.
        if (printerkey::openPrinterKey("OFN1", KEY_READ, &key) != ERROR_SUCCESS) return 0xDEAD;
        DWORD v = printerkey::readDword(key, name);
        RegCloseKey(key);
        return v;
    }
    // Writes each cartridge as a one-byte binary value in the per-printer key, creating the key if
    // it is absent.
    void setCartridges(BYTE left, BYTE right) {
        HKEY key = 0;
        ASSERT_EQ(printerkey::createPrinterKey("OFN1", &key), ERROR_SUCCESS);
        RegSetValueExA(key, "CartLeft", 0, REG_BINARY, &left, 1);
        RegSetValueExA(key, "CartRight", 0, REG_BINARY, &right, 1);
        RegCloseKey(key);
    }
};

TEST_F(DocEventsTest, DirectDocumentAddsItsInkToTheKey) {
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    setCartridges(0x50, 0x30);
    ASSERT_TRUE(printDocument(u"Torvane K3820"));
    EXPECT_EQ(keyValue("LIFE_PAGES"), 1u);
    // After the first document the lifetime counts equal the current ones, and photo black stays 0
    // for these cartridges.
    EXPECT_EQ(keyValue("Life_BlackCur"), keyValue("BlackCur"));
    EXPECT_EQ(keyValue("Life_CyanCur"), keyValue("CyanCur"));
    EXPECT_EQ(keyValue("PhotoBlackCur"), 0u);
    ASSERT_TRUE(printDocument(u"Torvane K3820"));
    EXPECT_EQ(keyValue("LIFE_PAGES"), 2u);
}

TEST_F(DocEventsTest, CartridgesDecideWhichInksAreCounted) {
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    struct Case {
        BYTE left, right;
        bool colour, black, photo;
    } cases[] = {{0x60, 0x40, true, true, false},
                 {0x50, 0x70, true, false, true},
                 {0x20, 0x30, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.left) << "/" << int(c.right));
        HKEY key = 0;
        ASSERT_EQ(printerkey::createPrinterKey("OFN1", &key), ERROR_SUCCESS);
        // Current values, lifetime values and the page count are cleared for each case, so
        // presence reflects only this document.
        for (const char* n : printerkey::kCurValues) RegDeleteValueA(key, n);
        for (const char* n : printerkey::kLifeValues) RegDeleteValueA(key, n);
        RegDeleteValueA(key, "LIFE_PAGES");
        RegCloseKey(key);
        setCartridges(c.left, c.right);
        ASSERT_TRUE(printDocument(u"Torvane K3820"));
        EXPECT_EQ(keyValue("LIFE_PAGES"), 1u);
        auto present = [&](const char* name) {
            HKEY k = 0;
            printerkey::openPrinterKey("OFN1", KEY_READ, &k);
            DWORD type = 0, v = 0, size = sizeof v;
            bool there = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS;
            RegCloseKey(k);
            return there;
        };
        EXPECT_EQ(present("CyanCur"), c.colour);
        EXPECT_EQ(present("Life_YellowCur"), c.colour);
        EXPECT_EQ(present("BlackCur"), c.black);
        EXPECT_EQ(present("Life_BlackCur"), c.black);
        EXPECT_EQ(present("PhotoBlackCur"), c.photo);
        EXPECT_EQ(present("Life_PhotoMagentaCur"), c.photo);
        EXPECT_EQ(keyValue("Life_CyanCur"), keyValue("CyanCur"));
    }
}

TEST_F(DocEventsTest, DcGeometryFollowsTheRecordAndItsReset) {
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    DEVMODEW draft{};
    draft.dmSpecVersion = 0x401;
    draft.dmSize = sizeof draft;
    draft.dmFields = DM_PRINTQUALITY | DM_ORIENTATION;
    draft.dmPrintQuality = -1;
    draft.dmOrientation = 1;
    HDC dc = CreateDCW(nullptr, u"Torvane K3820", nullptr, &draft);
    ASSERT_NE(dc, 0u);
    // Orientation 1 gives 2550 physical width and 2399 printable. `ResetDCW` to orientation 2 must
    // switch the same DC to 3300 and 3130.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2550);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2399);
    draft.dmOrientation = 2;
    EXPECT_EQ(ResetDCW(dc, &draft), dc);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 3300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 3130);
    DeleteDC(dc);
}

// An application may ask for any print quality: the DC is made at the
// resolution the driver prints it at, 300 or 600 dpi.
TEST_F(DocEventsTest, EveryQualityAnApplicationAsksForGetsAPrinterDc) {
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    struct Case {
        SHORT quality;
        int dpi;
    } cases[] = {{150, 600}, {720, 600}, {-5, 600}};
    for (const auto& c : cases) {
        DEVMODEW app{};
        app.dmSpecVersion = 0x401;
        app.dmSize = sizeof app;
        app.dmFields = DM_PRINTQUALITY;
        app.dmPrintQuality = c.quality;
        HDC dc = CreateDCW(nullptr, u"Torvane K3820", nullptr, &app);
        ASSERT_NE(dc, 0u) << c.quality << ": " << GetLastError();
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << c.quality;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2550 * c.dpi / 300) << c.quality;
        DeleteDC(dc);
    }
}

TEST_F(DocEventsTest, QemfDocumentAddsInkOnlyWhenPlayedBack) {
    // Installs a print-processor file and registers it with the QEMF and RAW datatypes. The
    // printer uses it with QEMF, so jobs are spooled as QEMF.
    auto dir = machine::hostPath(machine::systemDirectory() + "\\spool\\prtprocs\\w32x86");
    std::filesystem::create_directories(*dir);
    std::ofstream(*dir / "k3print.dll") << "processor";
    ASSERT_TRUE(AddPrintProcessorW(nullptr, u"Windows NT x86", u"k3print.dll", u"Torvane K3820 Print Processor"));
    spooler::setPrintProcessorDatatypes(u"Torvane K3820 Print Processor", {u"QEMF", u"RAW"});
    HANDLE printer = addPrinter(u"Torvane K3820", u"Torvane K3820 Print Processor", u"QEMF");
    ASSERT_NE(printer, 0u);
    setCartridges(0x50, 0x30);
    // Held in the queue, the job is only the QEMF DC's: it reports no ink.
    ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ASSERT_TRUE(printDocument(u"Torvane K3820"));
    EXPECT_EQ(keyValue("LIFE_PAGES"), 0u);
    EXPECT_EQ(keyValue("BlackCur"), 0u);
    // Printed, it is played back on a direct DC, whose report is added once.
    ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(keyValue("LIFE_PAGES"), 1u);
}

}  // namespace
