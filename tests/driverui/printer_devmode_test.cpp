// The printer's current settings record through the spooler, devmode
// conversion, document properties, device capabilities and the settings
// record each DC gets (geometry, band memory, spool type).
#include <cstring>
#include <fstream>

#include "driverui/exports.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/gdi/docevent.h"
#include "tests/driverui/spooler_fixture.h"

namespace {

// Helpers over the spooler fixture. current reads the record the library builds for a printer,
// store writes raw bytes as its CurrentDevmode, and dcRecord fetches what a DC is given.
class PrinterDevmodeTest : public SpoolerTest {
protected:
    // The printer's current record, as the driver default conversion builds it.
    DriverDevmode current(HANDLE, std::u16string name = u"Torvane K3820") {
        DriverDevmode d;
        // The 0xCC fill leaves any byte the conversion does not write visibly wrong.
        std::memset(&d, 0xCC, sizeof d);
        LONG size = sizeof d;
        // The printer is found by name and the handle argument is not used, so the name passed
        // must be the printer's.
        EXPECT_TRUE(ui.convertDevMode(name.data(), nullptr, &d.dm, &size, CDM_DRIVER_DEFAULT));
        return d;
    }
    // current reads this value back, so what is stored here decides whether the record is taken,
    // checked or rebuilt.
    void store(HANDLE p, const void* bytes, DWORD size) {
        ASSERT_EQ(SetPrinterDataW(p, u"CurrentDevmode", REG_BINARY, static_cast<const BYTE*>(bytes), size),
                  ERROR_SUCCESS);
    }
    // The settings record a DC of the printer gets at CREATEDCPRE.
    DriverDevmode dcRecord(HANDLE p, const DEVMODEW* app) {
        std::u16string device = u"Torvane K3820";
        // CREATEDCPRE places a pointer to the DC's record in out. The record is copied before
        // CREATEDCPOST gets that same pointer, and a null answer leaves d zeroed.
        DOCEVENT_CREATEDCPRE pre{nullptr, device.data(), const_cast<DEVMODEW*>(app), FALSE};
        DEVMODEW* out = nullptr;
        EXPECT_EQ(ui.documentEvent(p, 0, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof out, &out), 1);
        DriverDevmode d{};
        if (out) std::memcpy(&d, out, sizeof d);
        EXPECT_EQ(ui.documentEvent(p, 0, DOCUMENTEVENT_CREATEDCPOST, sizeof out, &out, 0, nullptr), 1);
        return d;
    }
};

// With the printer "Torvane K3820" added: `printer`, opened with all
// access, and its `name`.
class AddedPrinterTest : public PrinterDevmodeTest {
protected:
    void SetUp() override {
        PrinterDevmodeTest::SetUp();
        // addPrinter answers 0 when the printer cannot be added.
        printer = addPrinter(name);
        ASSERT_NE(printer, 0u);
    }
    std::u16string name = u"Torvane K3820";
    HANDLE printer = 0;
};

TEST_F(AddedPrinterTest, BuiltRecordMatchesItsImage) {
    std::vector<uint8_t> stored = dataA(printer, "CurrentDevmode");
    ASSERT_EQ(stored.size(), 348u);
    // The letter defaults with the printer's name in both name fields.
    std::vector<uint8_t> b = expectedDefaults(true);
    // The printer's name goes into dmDeviceName as UTF-16 at the front, and as ANSI at 224, four
    // bytes past the private part's signature at 220.
    for (size_t i = 0; i < name.size(); ++i) put16(b, 2 * i, name[i]);
    std::memcpy(&b[224], "Torvane K3820", 13);
    EXPECT_EQ(stored, b);
}

TEST_F(AddedPrinterTest, StoredRecordIsTakenCheckedOrRebuilt) {
    // A record that carries our signatures is taken, so copies 42 stays, but print mode 9 falls to
    // 2 and custom width 100000 to 850. Zeroing dmSignature3, or storing only 100 bytes, makes the
    // record foreign, and the defaults with copies 1 are rebuilt.
    DriverDevmode d = current(printer);
    d.dm.dmCopies = 42;
    d.dmPrintMode = 9;
    d.dmCustomUnit = 0;
    d.dmCustomWidth = 100000;
    store(printer, &d, sizeof d);
    DriverDevmode got = current(printer);
    EXPECT_EQ(got.dm.dmCopies, 42) << "a stored record of ours is taken";
    EXPECT_EQ(got.dmPrintMode, 2) << "but its fields are brought into range";
    EXPECT_EQ(got.dmCustomWidth, 850);

    d.dmSignature3 = 0;
    store(printer, &d, sizeof d);
    EXPECT_EQ(current(printer).dm.dmCopies, 1) << "a foreign record is rebuilt";
    store(printer, &d, 100);
    EXPECT_EQ(current(printer).dm.dmCopies, 1);
    // Built again and stored through a handle that may change the printer.
    DriverDevmode out{};
    // Mode 2 returns 1 and leaves a CurrentDevmode of the full 348 bytes behind.
    EXPECT_EQ(ui.documentProperties(0, printer, name.data(), &out.dm, nullptr, 2), 1);
    EXPECT_EQ(dataA(printer, "CurrentDevmode").size(), 348u);
}

TEST_F(AddedPrinterTest, ThePrintersOwnDevmodeSeedsTheRecord) {
    // Ours, for this driver: taken whole.
    DriverDevmode mine = current(printer);
    mine.dm.dmCopies = 7;
    mine.dmReverseOrder = 1;
    // The arguments after the name are the print processor, the datatype, the attributes and a
    // devmode that seeds the record.
    HANDLE a = addPrinter(u"Seeded", u"WinPrint", u"RAW", 4, &mine.dm);
    ASSERT_NE(a, 0u);
    DriverDevmode got = current(a, u"Seeded");
    EXPECT_EQ(got.dm.dmCopies, 7);
    EXPECT_EQ(got.dmReverseOrder, 1);
    // Ours but for another driver name: only the public fields are merged.
    std::strcpy(mine.dmDriverNameA, "Other Driver");
    HANDLE b = addPrinter(u"Renamed", u"WinPrint", u"RAW", 4, &mine.dm);
    ASSERT_NE(b, 0u);
    got = current(b, u"Renamed");
    EXPECT_EQ(got.dm.dmCopies, 7);
    EXPECT_EQ(got.dmReverseOrder, 1) << "the private part is valid, so the merge takes it";
    EXPECT_STREQ(got.dmDriverNameA, "Torvane K3820");
    // A plain public devmode: merged into the defaults.
    DEVMODEW plain{};
    plain.dmSpecVersion = 0x401;
    plain.dmSize = sizeof plain;
    plain.dmFields = DM_ORIENTATION | DM_COPIES;
    plain.dmOrientation = 2;
    plain.dmCopies = 3;
    HANDLE c = addPrinter(u"Plain", u"WinPrint", u"RAW", 4, &plain);
    ASSERT_NE(c, 0u);
    got = current(c, u"Plain");
    EXPECT_EQ(got.dm.dmOrientation, 2);
    EXPECT_EQ(got.dm.dmCopies, 3);
    EXPECT_EQ(got.dmSignature, kDevmodeSignature);
}

// A buffer of 347 bytes fails with ERROR_INSUFFICIENT_BUFFER, and the size is set to the needed
// 348. A null size pointer is an invalid parameter, and CDM_CONVERT351 and an unknown printer also
// fail.
TEST_F(AddedPrinterTest, ConvertDevMode) {
    std::vector<uint8_t> out(348, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    LONG size = 347;
    EXPECT_FALSE(ui.convertDevMode(name.data(), nullptr, dm, &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 348);
    EXPECT_TRUE(ui.convertDevMode(name.data(), nullptr, dm, &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(reinterpret_cast<const DriverDevmode*>(dm)->dmSignature3, kDevmodeSignature);
    EXPECT_FALSE(ui.convertDevMode(name.data(), nullptr, dm, nullptr, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ui.convertDevMode(name.data(), nullptr, dm, &size, CDM_CONVERT351));
    std::u16string missing = u"No Such Printer";
    EXPECT_FALSE(ui.convertDevMode(missing.data(), nullptr, dm, &size, CDM_DRIVER_DEFAULT));

    // CDM_CONVERT into a 0x400 record of 212 + 16 bytes.
    std::vector<uint8_t> old(228, 0);
    put16(old, 64, 0x400);
    put16(old, 68, 212);
    put16(old, 70, 16);
    size = 228;
    EXPECT_TRUE(ui.convertDevMode(name.data(), dm, reinterpret_cast<DEVMODEW*>(old.data()), &size, CDM_CONVERT));
    EXPECT_EQ(size, 228);
    EXPECT_EQ(old[86], 1) << "copies came across";
    size = 227;
    EXPECT_FALSE(ui.convertDevMode(name.data(), dm, reinterpret_cast<DEVMODEW*>(old.data()), &size, CDM_CONVERT));
}

TEST_F(AddedPrinterTest, DocumentProperties) {
    DriverDevmode in = current(printer);
    in.dm.dmCopies = 5;
    in.dm.dmOrientation = 2;
    DriverDevmode out{};
    // Mode 0, or a null output, asks for the record size, 348. DM_COPY | DM_MODIFY (2 | 8) merges
    // the input into the output and returns 1.
    EXPECT_EQ(ui.documentProperties(0, printer, name.data(), nullptr, &in.dm, 2), 348);
    EXPECT_EQ(ui.documentProperties(0, printer, name.data(), &out.dm, &in.dm, 0), 348);
    EXPECT_EQ(ui.documentProperties(0, printer, name.data(), &out.dm, &in.dm, 2 | 8), 1);
    EXPECT_EQ(out.dm.dmCopies, 5);
    EXPECT_EQ(current(printer).dm.dmCopies, 1) << "DM_COPY alone stores nothing";
    // DM_UPDATE | DM_MODIFY (1 | 8) also stores the merged record as the printer's current one.
    EXPECT_EQ(ui.documentProperties(0, printer, name.data(), &out.dm, &in.dm, 1 | 8), 1);
    EXPECT_EQ(current(printer).dm.dmCopies, 5);
    EXPECT_EQ(current(printer).dm.dmOrientation, 2);
    // advancedDocumentProperties with no output also answers the size, and devQueryPrintEx accepts
    // the job.
    EXPECT_EQ(ui.advancedDocumentProperties(0, printer, name.data(), nullptr, &in.dm), 348);
    EXPECT_EQ(ui.devQueryPrintEx(nullptr), 1);
}

TEST_F(AddedPrinterTest, TheSpoolersCallsReachTheLibrary) {
    DriverDevmode out{};
    // The spooler's own entry points reach the library: a size query, DM_COPY, and
    // DeviceCapabilitiesW for the printer on its port.
    EXPECT_EQ(DocumentPropertiesW(0, printer, u"Torvane K3820", nullptr, nullptr, 0), 348);
    EXPECT_EQ(DocumentPropertiesW(0, printer, u"Torvane K3820", &out.dm, nullptr, 2), 1);
    EXPECT_EQ(out.dmSignature, kDevmodeSignature);
    EXPECT_EQ(DeviceCapabilitiesW(u"Torvane K3820", u"USB001", DC_COPIES, nullptr, nullptr), 99);
    // Printer properties: the permission probe is written, no sheet is shown on this machine.
    EXPECT_FALSE(PrinterProperties(0, printer));
    // The probe leaves a four-byte value of 1 in the printer's Permission data.
    EXPECT_EQ(dataA(printer, "Permission"), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(AddedPrinterTest, DeviceCapabilities) {
    // cap passes the added printer and no devmode.
    auto cap = [&](WORD c, void* out = nullptr) {
        return ui.deviceCapabilities(printer, name.data(), c, out, nullptr);
    };
    EXPECT_EQ(cap(DC_VERSION), 0x401u);
    // Without a handle DC_VERSION is still answered, but DC_FIELDS gives -1.
    EXPECT_EQ(ui.deviceCapabilities(0, name.data(), DC_VERSION, nullptr, nullptr), 0x401u);
    EXPECT_EQ(ui.deviceCapabilities(0, name.data(), DC_FIELDS, nullptr, nullptr), DWORD(-1));
    // The mask matches dmFields in the default record at offset 72.
    EXPECT_EQ(cap(DC_FIELDS), 0x08009F03u);
    WORD ids[22];
    EXPECT_EQ(cap(DC_PAPERS, ids), 22u);
    // Index 14 of the paper list holds id 20, the #10 envelope of the geometry table.
    EXPECT_EQ(ids[14], 20);
    LONG sizes[44];
    EXPECT_EQ(cap(DC_PAPERSIZE, sizes), 22u);
    EXPECT_EQ(sizes[0], 2159);
    std::vector<WCHAR> names(22 * 64);
    EXPECT_EQ(cap(DC_PAPERNAMES, names.data()), 22u);
    EXPECT_EQ(toUtf8(&names[3 * 64]), "A4 210 x 297 mm");
    LONG extent[2] = {7, 7};
    // The minimum extent writes 0 into the first word, and DC_MAXEXTENT with no output still
    // returns 1.
    EXPECT_EQ(cap(DC_MINEXTENT, extent), 1u);
    EXPECT_EQ(extent[0], 0);
    EXPECT_EQ(cap(DC_MAXEXTENT), 1u);
    WORD bin = 0;
    EXPECT_EQ(cap(DC_BINS, &bin), 1u);
    EXPECT_EQ(bin, 1);
    EXPECT_EQ(cap(DC_DUPLEX), 1u);
    EXPECT_EQ(cap(DC_SIZE), 220u);
    EXPECT_EQ(cap(DC_EXTRA), 128u);
    EXPECT_EQ(cap(DC_DRIVER), 0x1D68u);
    WCHAR binName[24];
    EXPECT_EQ(cap(DC_BINNAMES, binName), 1u);
    EXPECT_EQ(toUtf8(binName), "Automatic Sheet Feeder");
    LONG res[4];
    // Two resolutions are returned, each a pair of LONGs: 300 x 300 and 600 x 600.
    EXPECT_EQ(cap(DC_ENUMRESOLUTIONS, res), 2u);
    EXPECT_EQ(res[0], 300);
    EXPECT_EQ(res[3], 600);
    WCHAR deps[2] = {u'x', u'x'};
    // There are no file dependencies: 0 is returned and an empty string is written.
    EXPECT_EQ(cap(DC_FILEDEPENDENCIES, deps), 0u);
    EXPECT_EQ(deps[0], 0);
    EXPECT_EQ(cap(DC_ORIENTATION), 90u);
    EXPECT_EQ(cap(DC_COPIES), 99u);
    // An index the library does not answer gives 0.
    EXPECT_EQ(cap(15), 0u);
    // A caller's devmode is read no further than its header promises.
    DriverDevmode mine = current(printer);
    mine.dmCustomWidth = 827;
    mine.dmCustomHeight = 1170;
    EXPECT_EQ(ui.deviceCapabilities(printer, name.data(), DC_PAPERNAMES, names.data(), &mine.dm), 22u);
    EXPECT_EQ(toUtf8(&names[21 * 64]), "Custom 827 x 1170 in./100");
}

TEST_F(PrinterDevmodeTest, EachDcGetsGeometryBandMemoryAndSpoolType) {
    // With 80,000,000 bytes, each default 600-dpi record gets half, 40,000,000. The 300-dpi
    // application record at the end gets a quarter, 20,000,000.
    machine::setSetting("AvailablePhysicalMemory", "80000000");
    // The package's print processor, which takes QEMF jobs.
    auto dir = machine::hostPath(machine::systemDirectory() + "\\spool\\prtprocs\\w32x86");
    std::filesystem::create_directories(*dir);
    std::ofstream(*dir / "k3print.dll") << "processor";
    // A file must exist in the processor folder before AddPrintProcessorW accepts it; the
    // processor's datatypes are then set for the spooler.
    ASSERT_TRUE(AddPrintProcessorW(nullptr, u"Windows NT x86", u"k3print.dll", u"Torvane K3820 Print Processor"));
    spooler::setPrintProcessorDatatypes(u"Torvane K3820 Print Processor",
                                        {u"QEMF", u"RAW", u"RAW [FF auto]", u"NT EMF 1.003"});
    // On the package's processor, the QEMF, NT EMF and RAW datatypes map to their own spool types.
    // The extra attribute bit 0x2 or 0x1000, or the WinPrint processor, gives SPOOLTYPE_SYSTEM.
    struct Case {
        const char16_t* processor;
        const char16_t* datatype;
        DWORD attributes;
        BYTE spoolType;
    } cases[] = {
        {u"Torvane K3820 Print Processor", u"QEMF", 4, SPOOLTYPE_QEMF},
        {u"Torvane K3820 Print Processor", u"NT EMF 1.003", 4, SPOOLTYPE_EMF},
        {u"Torvane K3820 Print Processor", u"RAW [FF auto]", 4, SPOOLTYPE_RAW},
        {u"Torvane K3820 Print Processor", u"QEMF", 4 | 0x2, SPOOLTYPE_SYSTEM},
        {u"Torvane K3820 Print Processor", u"QEMF", 4 | 0x1000, SPOOLTYPE_SYSTEM},
        {u"WinPrint", u"RAW", 4, SPOOLTYPE_SYSTEM},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        // Each case adds a printer with its own name, from Spool 0 upward, so no two adds collide.
        HANDLE p = addPrinter(u"Spool " + toWide(std::to_string(i++)), c.processor, c.datatype, c.attributes);
        ASSERT_NE(p, 0u);
        DriverDevmode d = dcRecord(p, nullptr);
        EXPECT_EQ(d.dmSpoolType, c.spoolType);
        // Geometry words 0 and 3 match the Letter portrait 600-dpi row of the geometry table, 5100
        // and 6260.
        EXPECT_EQ(d.dmPageGeometry[0], 5100);
        EXPECT_EQ(d.dmPageGeometry[3], 6260);
        EXPECT_EQ(d.dmBandMemory, 40000000u);
    }
    // An application's landscape A4 at 300 dpi: geometry for it, quartered memory.
    HANDLE p = addPrinter(u"Application");
    DriverDevmode app = current(p, u"Application");
    app.dm.dmOrientation = 2;
    app.dm.dmPaperSize = 9;
    app.dm.dmPrintQuality = 300;
    app.dmSpoolType = SPOOLTYPE_PLAYBACK;
    DriverDevmode d = dcRecord(p, &app.dm);
    // Landscape A4 at 300 dpi is 3507 by 2480.
    EXPECT_EQ(d.dmPageGeometry[0], 3507);
    EXPECT_EQ(d.dmPageGeometry[1], 2480);
    EXPECT_EQ(d.dmBandMemory, 20000000u);
    EXPECT_EQ(d.dmSpoolType, SPOOLTYPE_PLAYBACK) << "a played-back record keeps its type";
}

TEST_F(AddedPrinterTest, EventsWithoutTheirInput) {
    // CREATEDCPOST and RESETDCPOST without their input fail with -1. STARTPAGE answers 1, and the
    // remaining events answer 0.
    EXPECT_EQ(ui.documentEvent(printer, 0, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ui.documentEvent(printer, 0, DOCUMENTEVENT_RESETDCPOST, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ui.documentEvent(printer, 0, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr), 1);
    for (int e : {DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_ABORTDOC, DOCUMENTEVENT_DELETEDC, DOCUMENTEVENT_ESCAPE,
                  DOCUMENTEVENT_ENDDOCPOST, DOCUMENTEVENT_STARTDOCPOST})
        EXPECT_EQ(ui.documentEvent(printer, 0, e, 0, nullptr, 0, nullptr), 0) << e;
    // A printer whose record cannot be built fails the DC.
    std::u16string device = u"x";
    DOCEVENT_CREATEDCPRE pre{nullptr, device.data(), nullptr, FALSE};
    DEVMODEW* out = nullptr;
    // With no handle and an unknown device the record cannot be built. The event fails with -1,
    // sets ERROR_INVALID_DATA and leaves out null.
    EXPECT_EQ(ui.documentEvent(0, 0, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof out, &out), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
