/*
 * Tests device-state creation, reset and teardown: DrvEnablePDEV, DrvDisablePDEV,
 * DrvResetPDEVStub, DrvQuerySpoolType and the device heap, run against the engine fake from
 * DriverTest. Cases build a DevmodeBuilder record, enable a state and check the PDEV fields and
 * the gdi and devinfo records filled at creation. Refusals are checked to return null with last
 * error 87. Allocation and engine-call failures during creation must leave no blocks, palettes or
 * modules behind. The reset cases read the fake pipeline log to see on which state's pipeline a
 * page or document was ended.
 */
#include <cstring>
#include <string>

#include "driver/core/dvdata.h"
#include "driver/core/hooks.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/driver/core/fake_seams.h"

namespace {
std::u16string str(const WCHAR* w) { return std::u16string(w); }
}  // namespace

TEST_F(DriverTest, QualityAndPrintModeGiveResolutionModeAndHalftoning) {
    struct Case {
        SHORT quality;
        BYTE printMode, halftone;
        USHORT wantRes;
        BYTE wantMode, wantHalftone;
    } cases[] = {
        {1200, 3, 1, 600, 3, 4},  // 1200 taken as 600; pm3 forces error diffusion
        {300, 4, 1, 300, 1, 1},   // 300 dpi is print mode 1
        {600, 1, 2, 600, 2, 2},   // 600 with pm1 becomes pm2
        {600, 5, 3, 600, 5, 4},
        {-4, 2, 1, 600, 5, 4},    // high
        {-3, 2, 1, 600, 4, 4},    // medium
        {-1, 2, 3, 300, 1, 3},    // draft
        {-2, 3, 1, 600, 2, 1},    // any other: pm2 at 600
        {150, 1, 1, 300, 1, 1},   // another resolution with pm1 -> 300
        {720, 4, 1, 600, 4, 4},   // another resolution with pm 2..5 -> 600
        {720, 9, 1, 600, 2, 1},   // anything else: 600/pm2
    };
    for (const Case& c : cases) {
        DevmodeBuilder b;
        // The geometry is built at the resolution the case expects, so that the chosen resolution
        // matches the page record.
        b.quality(c.quality, c.printMode).halftone(c.halftone).geometry(c.wantRes);
        PDEV* pdev = enable(b);
        ASSERT_NE(pdev, nullptr) << c.quality << "/" << int(c.printMode);
        EXPECT_EQ(pdev->resolution, c.wantRes) << c.quality << "/" << int(c.printMode);
        EXPECT_EQ(pdev->printMode, c.wantMode) << c.quality << "/" << int(c.printMode);
        EXPECT_EQ(pdev->halftoneMode, c.wantHalftone) << c.quality << "/" << int(c.printMode);
        EXPECT_EQ(pdev->devmodeCopy->dmPrintMode, c.wantMode);
        // A positive quality is written back as the chosen resolution (1200 is stored as 600). A
        // negative quality is kept as given.
        SHORT wantQuality = c.quality > 0 ? static_cast<SHORT>(c.wantRes) : c.quality;
        EXPECT_EQ(pdev->devmodeCopy->dm.dmPrintQuality, wantQuality);
        DrvDisablePDEV(pdev);
    }
}

TEST_F(DriverTest, SettingsTakenFromTheRecord) {
    DevmodeBuilder b;
    DriverDevmode& dm = b.dm();
    dm.dm.dmCopies = 4;
    dm.dm.dmCollate = 1;
    dm.dm.dmDefaultSource = 4;
    dm.dm.dmPaperSize = 261;
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    dm.dm.dmDuplex = 0;
    dm.dm.dmMediaType = 5;
    dm.dmColorMatching = 1;
    dm.dmBrightness = -7;
    dm.dmContrast = 9;
    dm.dmBandMemory = 3000000;
    dm.dmSpoolType = SPOOLTYPE_PLAYBACK;
    b.landscape();
    PDEV* pdev = enable(b);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->signature, 0x8889);
    EXPECT_EQ(pdev->bandExtent, 6300);  // printable width in landscape
    EXPECT_EQ(pdev->copies, 4);
    EXPECT_EQ(pdev->collate, 1);
    EXPECT_EQ(pdev->paperSource, 4);
    EXPECT_EQ(pdev->paperSize, 261);
    EXPECT_EQ(pdev->colorMatching, 3);  // monochrome
    EXPECT_EQ(pdev->mediaType, 5u);
    EXPECT_EQ(pdev->brightness, -7);
    EXPECT_EQ(pdev->contrast, 9);
    EXPECT_EQ(pdev->bandMemory, 3000000u);
    EXPECT_EQ(pdev->spoolType, SPOOLTYPE_RAW);  // playback renders directly
    // A dmDuplex of 0 in the record is stored as 1 in the state's devmode copy.
    EXPECT_EQ(pdev->devmodeCopy->dm.dmDuplex, 1);
    EXPECT_EQ(pdev->printerHandle, printer);
    EXPECT_EQ(pdev->engineDevice, hdev);
    EXPECT_NE(pdev->driverModule, 0u);
    ASSERT_NE(pdev->dvData, nullptr);
    // A new state has no document name, and a state off the QEMF road has no page table.
    EXPECT_EQ(pdev->docName, nullptr);
    EXPECT_EQ(pdev->qemf.pageTable, nullptr);
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, NamesAreCutTo31Characters) {
    DevmodeBuilder b;
    const WCHAR* longName = u"Torvane K3820 Printer On The Second Floor";  // 41 characters
    // The 41-character name keeps its first 31 characters, and a null port name is reported as
    // "None".
    PDEV* pdev = enable(b, longName, nullptr);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(str(pdev->deviceName), std::u16string(longName).substr(0, 31));
    EXPECT_EQ(str(pdev->portName), u"None");
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, CompressPrinterData) {
    DevmodeBuilder b;
    PDEV* pdev = enable(b);  // no value: the read fails
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->compressRows, 1u);
    DrvDisablePDEV(pdev);
    // Only the low byte of the "Compress" value is used, so 0x0100 gives 0.
    engine::setMemoryPrinterDword(printer, u"Compress", 0x0100);
    pdev = enable(b);
    EXPECT_EQ(pdev->compressRows, 0u);  // the low byte
    DrvDisablePDEV(pdev);
    // With no printer handle compressRows is 0, while a failed read on a real handle gives 1.
    auto* none = static_cast<PDEV*>(DrvEnablePDEV(b.pdm(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, hdev, nullptr, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->compressRows, 0u);
    DrvDisablePDEV(none);
}

TEST_F(DriverTest, GdiInfoAndDevInfoAt300And600AndOneBit) {
    struct Case {
        LONG dpi;
        BYTE halftone;
        SHORT quality;
        BYTE printMode;
    } cases[] = {{300, 1, 300, 1}, {600, 1, 600, 2}, {600, 2, 600, 2}};
    // At 300 dpi, for example, the resolution is 2400 by 3150, ulAspectXY is 300*1414/1000 = 424,
    // denStyleStep is 12, the offsets are 75 and 50, and lfHeight is -(3036/72) = -42. Halftone
    // mode 2 is the 1-bit case, with 2 colours, a black-and-white palette and cxDither 32.
    for (const Case& c : cases) {
        DevmodeBuilder b;
        b.quality(c.quality, c.printMode).halftone(c.halftone).geometry(c.dpi);
        PDEV* pdev = enable(b);
        ASSERT_NE(pdev, nullptr);
        bool mono = c.halftone == 2;
        LONG pw = c.dpi * 8, ph = c.dpi * 21 / 2;
        EXPECT_EQ(gdi.ulVersion, 0x40Cu);
        EXPECT_EQ(gdi.ulTechnology, 2u);
        EXPECT_EQ(gdi.ulHorzSize, 203u);  // 8 inches in mm, rounded
        EXPECT_EQ(gdi.ulVertSize, 267u);  // 10.5 inches
        EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(pw));
        EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(ph));
        EXPECT_EQ(gdi.cBitsPixel, mono ? 1u : 24u);
        EXPECT_EQ(gdi.cPlanes, 1u);
        EXPECT_EQ(gdi.ulNumColors, mono ? 2u : 8u);
        EXPECT_EQ(gdi.ulLogPixelsX, static_cast<ULONG>(c.dpi));
        EXPECT_EQ(gdi.flTextCaps, 0x1809u);
        EXPECT_EQ(gdi.ulAspectXY, static_cast<ULONG>(c.dpi * 1414 / 1000));
        EXPECT_EQ(gdi.denStyleStep, c.dpi / 25);
        EXPECT_EQ(gdi.ptlPhysOffset.x, c.dpi / 4);
        EXPECT_EQ(gdi.ptlPhysOffset.y, c.dpi / 6);
        EXPECT_EQ(gdi.szlPhysSize.cx, c.dpi * 17 / 2);
        EXPECT_EQ(gdi.ciDevice.Red.x, 6380);
        EXPECT_EQ(gdi.ciDevice.Blue.y, 932);
        EXPECT_EQ(gdi.ciDevice.MagentaInYellowDye, 10000);
        EXPECT_EQ(gdi.ulHTPatternSize, 7u);
        EXPECT_EQ(gdi.ulHTOutputFormat, mono ? 0u : 2u);
        EXPECT_EQ(gdi.flHTFlags, 2u);
        EXPECT_EQ(gdi.ulVRefresh, 0u);

        EXPECT_EQ(devinfo.flGraphicsCaps, 0x2025FFu);
        EXPECT_EQ(devinfo.lfDefaultFont.lfHeight, -((c.dpi * 10 + 36) / 72));
        EXPECT_EQ(str(devinfo.lfDefaultFont.lfFaceName), u"Courier");
        EXPECT_EQ(devinfo.lfDefaultFont.lfPitchAndFamily, 0x31);
        EXPECT_EQ(devinfo.lfDefaultFont.lfWeight, 400);
        EXPECT_EQ(str(devinfo.lfAnsiVarFont.lfFaceName), u"Arial");
        EXPECT_EQ(devinfo.lfAnsiVarFont.lfPitchAndFamily, 0x22);
        EXPECT_EQ(str(devinfo.lfAnsiFixFont.lfFaceName), u"Courier");
        EXPECT_EQ(devinfo.cFonts, 0xFFFFFFFFu);
        EXPECT_EQ(devinfo.iDitherFormat, mono ? BMF_1BPP : BMF_24BPP);
        EXPECT_EQ(devinfo.cxDither, mono ? 32 : 0);
        engine::PaletteState pal;
        ASSERT_TRUE(engine::paletteState(devinfo.hpalDefault, pal));
        EXPECT_EQ(pal.mode, mono ? 1u : 4u);
        if (mono) {
            EXPECT_EQ(pal.colors, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
        }
        DrvDisablePDEV(pdev);
    }
}

TEST_F(DriverTest, CapabilityRecordsCopyOnlyTheCallersSize) {
    DevmodeBuilder b;
    GDIINFO small{};
    std::memset(&small, 0xEE, sizeof(small));
    DEVINFO di{};
    std::memset(&di, 0xEE, sizeof(di));
    // cjGdiInfo 8 covers only ulVersion and ulTechnology, and 4 bytes of DEVINFO cover only
    // flGraphicsCaps. Everything past those sizes keeps the 0xEE fill.
    auto* pdev = static_cast<PDEV*>(DrvEnablePDEV(b.pdm(), nullptr, 0, nullptr, 8, &small, 4, &di, hdev, nullptr, printer));
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(small.ulVersion, 0x40Cu);
    EXPECT_EQ(small.ulTechnology, 2u);
    EXPECT_EQ(small.ulHorzSize, 0xEEEEEEEEu);
    EXPECT_EQ(di.flGraphicsCaps, 0x2025FFu);
    EXPECT_EQ(di.cFonts, 0xEEEEEEEEu);
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, GraphicsCapsWithoutDirectOrQemfSpooling) {
    DevmodeBuilder b;
    b.spool(SPOOLTYPE_SYSTEM);
    PDEV* pdev = enable(b);
    ASSERT_NE(pdev, nullptr);
    // Under system spooling the caps lack the 0x2000 bit that the direct and QEMF roads report.
    EXPECT_EQ(devinfo.flGraphicsCaps, 0x2005FFu);
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, PatternsAreCleared) {
    DevmodeBuilder b;
    HSURF patterns[6] = {1, 2, 3, 4, 5, 6};
    auto* pdev = static_cast<PDEV*>(DrvEnablePDEV(b.pdm(), nullptr, 6, patterns, 0, nullptr, 0, nullptr, hdev, nullptr, printer));
    ASSERT_NE(pdev, nullptr);
    // Every pattern handle the caller passes comes back zeroed.
    for (HSURF p : patterns) EXPECT_EQ(p, 0u);
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, UnprintableGeometryIsRefused) {
    struct Case {
        const char* what;
        int index;
        LONG value;
    } cases[] = {
        {"zero printable width", PG_PRINTABLE_WIDTH, 0},
        {"negative printable height", PG_PRINTABLE_HEIGHT, -10},
        {"printable wider than the page", PG_PRINTABLE_WIDTH, 5101},
        {"negative left offset", PG_LEFT_OFFSET, -1},
        {"negative top offset", PG_TOP_OFFSET, -1},
        {"zero physical height", PG_PHYSICAL_HEIGHT, 0},
    };
    // Each geometry entry that makes the page unprintable causes creation to fail with last error
    // 87.
    for (const Case& c : cases) {
        DevmodeBuilder b;
        b.dm().dmPageGeometry[c.index] = c.value;
        SetLastError(0);
        EXPECT_EQ(enable(b), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), 87u) << c.what;
    }
    // Halftone modes other than the four the driver has halftoners for.
    for (BYTE mode : {BYTE(0), BYTE(5), BYTE(255)}) {
        DevmodeBuilder b;
        b.halftone(mode);
        SetLastError(0);
        EXPECT_EQ(enable(b), nullptr) << "halftone mode " << int(mode);
        EXPECT_EQ(GetLastError(), 87u);
    }
    // A line longer than 8 inches does not fit the line buffers.
    DevmodeBuilder wide;
    wide.dm().dmPageGeometry[PG_PHYSICAL_WIDTH] = 6000;
    wide.dm().dmPageGeometry[PG_PRINTABLE_WIDTH] = 4801;
    // 4801 is one dot over 8 inches at 600 dpi (4800).
    EXPECT_EQ(enable(wide), nullptr);
    // In landscape the line is the printable height.
    DevmodeBuilder land;
    land.landscape();
    land.dm().dmPageGeometry[PG_PRINTABLE_HEIGHT] = 4801;
    EXPECT_EQ(enable(land), nullptr);
    // A record without its private part is refused.
    DevmodeBuilder shortRecord;
    shortRecord.dm().dm.dmDriverExtra = 0;
    EXPECT_EQ(enable(shortRecord), nullptr);
}

TEST_F(DriverTest, QemfRoadGetsItsWriterBuffers) {
    DevmodeBuilder b;
    b.spool(SPOOLTYPE_QEMF);
    PDEV* pdev = enable(b);
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(pdev->qemf.pageTable, nullptr);
    // The page table is allocated with the device-buffer tag and cleared. The object cache is 3072
    // bytes, and the stream starts at offset 0.
    EXPECT_EQ(engine::blockTag(pdev->qemf.pageTable), kTagDeviceBuffer);
    EXPECT_EQ(pdev->qemf.objectCacheSize, 3072u);
    bool cleared = true;
    for (ULONG i = 0; i < kPageTableSize; ++i) cleared = cleared && pdev->qemf.pageTable[i] == 0;
    EXPECT_TRUE(cleared);
    EXPECT_EQ(pdev->qemf.streamOffset, 0u);
    DrvDisablePDEV(pdev);
}

TEST_F(DriverTest, QuerySpoolTypeAnswers) {
    struct Case {
        BYTE spoolType;
        bool toFile;
        BOOL want;
        std::u16string name;
        BYTE after;
    } cases[] = {
        {SPOOLTYPE_QEMF, false, TRUE, u"QEMF", SPOOLTYPE_QEMF},
        {SPOOLTYPE_RAW, false, TRUE, u"RAW", SPOOLTYPE_RAW},
        {SPOOLTYPE_EMF, false, FALSE, u"", SPOOLTYPE_EMF},
        {SPOOLTYPE_SYSTEM, false, FALSE, u"", SPOOLTYPE_SYSTEM},
        {0, false, TRUE, u"RAW", SPOOLTYPE_RAW},
        {SPOOLTYPE_QEMF, true, TRUE, u"RAW", SPOOLTYPE_QEMF},
        {SPOOLTYPE_PLAYBACK, false, TRUE, u"RAW", SPOOLTYPE_RAW},
    };
    for (const Case& c : cases) {
        DevmodeBuilder b;
        b.spool(c.spoolType);
        PDEV* pdev = enable(b);
        ASSERT_NE(pdev, nullptr);
        if (c.toFile) pdev->spoolFlags |= SPOOLFLAG_OUTPUT_TO_FILE;
        // The signature is zeroed to show the query does not check it. It is put back before the
        // state is disabled.
        pdev->signature = 0;  // the signature is not checked
        WCHAR type[32] = {};
        EXPECT_EQ(DrvQuerySpoolType(pdev, type), c.want) << int(c.spoolType);
        EXPECT_EQ(str(type), c.name) << int(c.spoolType);
        // A spool type of 0 and playback both answer "RAW" and leave the state on RAW. With output
        // to file, a QEMF state answers "RAW" but keeps its QEMF type.
        EXPECT_EQ(pdev->spoolType, c.after) << int(c.spoolType);
        pdev->signature = kSignaturePortrait;
        DrvDisablePDEV(pdev);
    }
}

TEST_F(DriverTest, EveryFailedAllocationOfCreationLeavesNothing) {
    for (BYTE spool : {SPOOLTYPE_RAW, SPOOLTYPE_QEMF}) {
        DevmodeBuilder b;
        b.spool(spool);
        unsigned long start = engine::allocationCount();
        PDEV* pdev = enable(b);
        ASSERT_NE(pdev, nullptr);
        // A successful creation gives the count of allocations. Each one is then failed in turn,
        // both as a null return and as a fault, and afterwards live blocks, palettes and modules
        // must equal the fixture's counts from before.
        unsigned long used = engine::allocationCount() - start;
        DrvDisablePDEV(pdev);
        ASSERT_GE(used, 4u);
        for (auto how : {engine::AllocFailure::Null, engine::AllocFailure::Fault}) {
            for (unsigned n = 1; n <= used; ++n) {
                engine::failAllocation(n, how);
                EXPECT_EQ(enable(b), nullptr) << "allocation " << n;
                engine::failAllocation(0);
                EXPECT_EQ(engine::liveBlocks(), blocksBefore) << "allocation " << n << ": " << engine::liveReport();
                EXPECT_EQ(engine::livePalettes(), palettesBefore);
                EXPECT_EQ(engine::liveModules(), modulesBefore);
            }
        }
    }
}

TEST_F(DriverTest, EveryFaultingEngineCallOfCreationLeavesNothing) {
    DevmodeBuilder b;
    b.spool(SPOOLTYPE_QEMF);
    unsigned long start = engine::guardedCallCount();
    PDEV* pdev = enable(b);
    ASSERT_NE(pdev, nullptr);
    unsigned long used = engine::guardedCallCount() - start;
    DrvDisablePDEV(pdev);
    for (unsigned n = 1; n <= used; ++n) {
        engine::faultCall(n);
        // Some faulting calls still let creation succeed, so any state made is disabled before the
        // live counts are compared.
        PDEV* made = enable(b);  // a faulting "Compress" read is not fatal
        engine::faultCall(0);
        if (made) DrvDisablePDEV(made);
        EXPECT_EQ(engine::liveBlocks(), blocksBefore) << "call " << n << ": " << engine::liveReport();
        EXPECT_EQ(engine::livePalettes(), palettesBefore);
        EXPECT_EQ(engine::liveModules(), modulesBefore);
    }
}

TEST_F(DriverTest, DeviceHeapFreesEverythingOnDestroy) {
    DeviceHeap* heap = HEAPCREATE();
    ASSERT_NE(heap, nullptr);
    void* a = HEAPALLOC(heap, 10);
    void* b = HEAPALLOC(heap, 100);
    void* c = HEAPALLOC(heap, 1000);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // Three allocations show four live blocks with the heap tag, and the 100-byte one is 16-byte
    // aligned. Destroying the heap leaves none.
    EXPECT_EQ(engine::liveBlocks(kTagDeviceHeap), 4u);
    HEAPFREE(heap, b);
    int notOnHeap = 0;
    HEAPFREE(heap, &notOnHeap);  // ignored
    EXPECT_EQ(engine::liveBlocks(kTagDeviceHeap), 3u);
    HEAPDESTROY(heap);
    EXPECT_EQ(engine::liveBlocks(kTagDeviceHeap), 0u);
}

class DriverResetTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fakes::reset();
    }
};

TEST_F(DriverResetTest, LayoutChangeIsSetAndSticky) {
    DevmodeBuilder portrait;
    DevmodeBuilder land;
    land.landscape();
    PDEV* a = enable(portrait);
    PDEV* bState = enable(land);
    // Going from portrait to landscape marks the new state. The flag then carries over to a state
    // with the same layout, and a change of paper source alone also sets it.
    EXPECT_TRUE(DrvResetPDEVStub(a, bState));
    EXPECT_EQ(bState->layoutChanged, 1);
    DevmodeBuilder same;
    same.landscape();
    PDEV* c = enable(same);
    EXPECT_TRUE(DrvResetPDEVStub(bState, c));
    EXPECT_EQ(c->layoutChanged, 1);  // kept from the earlier reset
    PDEV* d = enable(same);
    a->layoutChanged = 0;
    DevmodeBuilder other;
    other.landscape();
    other.dm().dm.dmDefaultSource = 4;
    PDEV* e = enable(other);
    EXPECT_TRUE(DrvResetPDEVStub(d, e));
    EXPECT_EQ(e->layoutChanged, 1);  // paper source changed
    PDEV* f = enable(other);
    EXPECT_TRUE(DrvResetPDEVStub(e, f));
    for (PDEV* p : {a, bState, c, d, e, f}) DrvDisablePDEV(p);
}

TEST_F(DriverResetTest, MidDocumentResetCarriesTheJobOver) {
    DevmodeBuilder b;
    PDEV* old = enable(b);
    PDEV* next = enable(b);
    ASSERT_TRUE(old && next);
    int store = 0;
    old->docState = DOC_OPEN;
    old->pageCount = 2;
    old->dvData->store = &store;
    old->imaging.toneTable[10] = 77;
    old->imaging.identityTone = 1;
    old->cartridgeIds[0] = 'P';
    old->cartridgeIds[1] = '0';
    old->dotTotals[2] = 1234;
    old->pageCounters[1] = 2;
    old->spoolFlags = SPOOLFLAG_OUTPUT_TO_FILE;
    const WCHAR name[] = u"Report.doc";
    old->docName = static_cast<WCHAR*>(HEAPALLOC(old->deviceHeap, sizeof(name)));
    std::memcpy(old->docName, name, sizeof(name));

    // The open document, page count, store, tone table, ids, totals and flags move to the new
    // state, and the old state loses the store. The document name is copied into a fresh block,
    // and the old state's docState is cleared.
    EXPECT_TRUE(DrvResetPDEVStub(old, next));
    EXPECT_EQ(next->docState, DOC_OPEN);
    EXPECT_EQ(next->pageCount, 2);
    EXPECT_EQ(next->dvData->store, &store);
    EXPECT_EQ(old->dvData->store, nullptr);
    EXPECT_EQ(next->imaging.toneTable[10], 77);
    EXPECT_EQ(next->imaging.identityTone, 1);
    EXPECT_EQ(next->cartridgeIds[0], 'P');
    EXPECT_EQ(next->dotTotals[2], 1234u);
    EXPECT_EQ(next->pageCounters[1], 2);
    EXPECT_EQ(next->spoolFlags, SPOOLFLAG_OUTPUT_TO_FILE);
    ASSERT_NE(next->docName, nullptr);
    EXPECT_NE(next->docName, old->docName);
    EXPECT_EQ(str(next->docName), u"Report.doc");
    EXPECT_EQ(old->docState, 0);

    // Disabling the old state ends nothing; the job ends once, on the new one.
    DrvDisablePDEV(old);
    EXPECT_EQ(fakes::count("FinishDoc"), 0u);
    DrvDisablePDEV(next);
    EXPECT_EQ(fakes::count("FinishDoc"), 1u);
}

TEST_F(DriverResetTest, BannerResetEndsTheOldFormatterPage) {
    DevmodeBuilder b;
    b.dm().dm.dmPaperSize = 262;
    PDEV* old = enable(b);
    PDEV* next = enable(b);
    old->docState = DOC_OPEN;
    // With paper size 262 and an open document, the reset calls FinishPage once, on the old
    // state's pipeline.
    EXPECT_TRUE(DrvResetPDEVStub(old, next));
    ASSERT_EQ(fakes::count("FinishPage"), 1u);
    EXPECT_EQ(fakes::calls[0].state, &old->imaging);
    DrvDisablePDEV(old);
    DrvDisablePDEV(next);
}

TEST_F(DriverResetTest, ResetOntoAStateWithAnOpenDocumentEndsThatDocument) {
    DevmodeBuilder b;
    PDEV* old = enable(b);
    PDEV* next = enable(b);
    next->docState = DOC_OPEN;
    // The new state already has an open document, so the reset ends it with FinishDoc on the new
    // state's pipeline and clears its docState.
    EXPECT_TRUE(DrvResetPDEVStub(old, next));
    ASSERT_EQ(fakes::count("FinishDoc"), 1u);
    EXPECT_EQ(fakes::calls[0].state, &next->imaging);
    EXPECT_EQ(next->docState, 0);
    DrvDisablePDEV(old);
    DrvDisablePDEV(next);
}

TEST_F(DriverResetTest, DisableEndsPipelineWorkOnlyOnTheDirectRoad) {
    DevmodeBuilder direct;
    direct.dm().dm.dmPaperSize = 261;
    PDEV* a = enable(direct);
    a->docState = DOC_OPEN;
    // On the direct road, disabling a state with an open document ends its page and document. The
    // QEMF state below makes no pipeline calls at all.
    DrvDisablePDEV(a);
    EXPECT_EQ(fakes::count("FinishPage"), 1u);
    EXPECT_EQ(fakes::count("FinishDoc"), 1u);
    fakes::reset();
    DevmodeBuilder qemf;
    qemf.spool(SPOOLTYPE_QEMF);
    qemf.dm().dm.dmPaperSize = 261;
    PDEV* q = enable(qemf);
    q->docState = DOC_OPEN | DOC_PAGE_OR_ABORT;
    DrvDisablePDEV(q);
    EXPECT_TRUE(fakes::calls.empty());
}
