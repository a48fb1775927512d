/*
 * Tests that drive a QEMF spool job through the driver's document, page and escape entry points,
 * then parse what reached the printer with the QEMF reader and check the record sequence, record
 * sizes and field values. The fixture's dc opens a device state with a locked surface and
 * remembers both, so TearDown releases every state a test made, including the second state the
 * reset tests create. The usual order is dc, DrvStartDocStub, one or more page calls, then finish,
 * which ends the document and parses the output. The tests cover per-page settings chosen from
 * content flags, manual duplex pages, reset and copy-count changes between pages, state and error
 * codes, and cleanup after each possible failed allocation.
 */
#include <cstring>

#include "driver/core/escapes.h"
#include "driver/core/qemf_writer.h"
#include "platform/base/lasterror.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/support/qemf/qemf_reader.h"

namespace {
// Record types of the default states, in the order the one-page job writes them between its page
// record and its closing record; the draw tests treat the last of these, 58, as the point where
// drawn records begin.
constexpr uint32_t kDefaultStates[] = {18, 20, 19, 21, 22, 25, 24, 75, 58};
}

// Fixture that keeps every device state and surface a test opens, so that tests can open several
// and need no cleanup of their own.
class QemfTest : public DriverTest {
protected:
    // Releases each state in the reverse of the order dc set it up: the surface lock first, then
    // the surface, then the device state itself, and only then the base fixture.
    void TearDown() override {
        for (auto& [pdev, so] : states) {
            EngUnlockSurface(so);
            DrvDisableSurface(pdev);
            DrvDisablePDEV(pdev);
        }
        DriverTest::TearDown();
    }
    // A QEMF DC: device state, completed, with its device surface.
    SURFOBJ* dc(DevmodeBuilder& b) {
        b.spool(SPOOLTYPE_QEMF);
        PDEV* pdev = enable(b);
        EXPECT_NE(pdev, nullptr);
        // The fixture's device handle is pointed at this state before its surface is enabled, so
        // later engine calls through the handle reach it.
        engine::setDevicePdev(hdev, pdev);
        HSURF hsurf = DrvEnableSurface(pdev);
        EXPECT_NE(hsurf, 0u);
        SURFOBJ* so = EngLockSurface(hsurf);
        // Recorded before returning so that TearDown releases it even when a later assertion ends
        // the test early.
        states.emplace_back(pdev, so);
        return so;
    }
    // The device state is reached through the surface's dhpdev, which DrvEnableSurface set for
    // this PDEV.
    static PDEV* pdevOf(SURFOBJ* so) { return static_cast<PDEV*>(so->dhpdev); }
    // Opens a page, adds the given content flags to the page's record through qemfAddContent, and
    // sends it; with the default of 0 the page carries no content flags. A failed ASSERT leaves
    // only this helper, not the test.
    void page(SURFOBJ* so, ULONG content = 0) {
        ASSERT_TRUE(DrvStartPageStub(so));
        qemfAddContent(pdevOf(so), content);
        ASSERT_TRUE(DrvSendPageStub(so));
    }
    // Ends the document and parses the whole printer output; a non-empty reader error fails the
    // test but the stream is still returned for further checks.
    qemfread::Stream finish(SURFOBJ* so) {
        EXPECT_TRUE(DrvEndDocStub(so, 0));
        qemfread::Stream s = qemfread::read(engine::printerOutput(printer));
        EXPECT_EQ(s.error, "");
        return s;
    }
    // Writes a whole job named "Job" whose pages all carry PC_TEXT, so that the page count is the
    // only thing that varies between callers.
    qemfread::Stream document(SURFOBJ* so, int pages) {
        WCHAR name[] = u"Job";
        EXPECT_TRUE(DrvStartDocStub(so, name, 7));
        for (int i = 0; i < pages; ++i) page(so, PC_TEXT);
        return finish(so);
    }
    std::vector<std::pair<PDEV*, SURFOBJ*>> states;
};

// Checks the exact byte layout of a one-page job: three job and page records, the default states,
// then the closing record.
TEST_F(QemfTest, OnePageJobRecordSequence) {
    DevmodeBuilder b;
    b.halftone(3);
    b.dm().dm.dmCopies = 2;
    b.dm().dmReverseOrder = 1;
    SURFOBJ* so = dc(b);
    qemfread::Stream s = document(so, 1);
    std::vector<uint32_t> types;
    for (const auto& r : s.records) types.push_back(r.type);
    std::vector<uint32_t> want = {109, 105, 106};
    want.insert(want.end(), std::begin(kDefaultStates), std::end(kDefaultStates));
    want.push_back(14);
    EXPECT_EQ(types, want);
    // The first record begins 4 bytes into the stream, and with one job field the first record is
    // 28 bytes; the three-field job in the next test has a 36-byte first record, 4 bytes more for
    // each added field.
    EXPECT_EQ(s.records[0].offset, 4u);
    EXPECT_EQ(s.records[0].size, 28u);
    EXPECT_EQ(s.records[1].size, 356u);
    EXPECT_EQ(s.records[2].size, 140u);
    EXPECT_EQ(s.records.back().size, 24u);
    // With one job field the page-table stride is 8; AutomaticChoicesPerPage has three fields and
    // a stride of 10.
    EXPECT_EQ(s.stride, 8);
    ASSERT_EQ(s.pages.size(), 1u);
    EXPECT_EQ(s.pages[0].offset, s.records[1].offset);  // the first settings record, not the page record
    EXPECT_EQ(s.pages[0].flags, PC_TEXT);
    EXPECT_EQ(s.job.copies, 2);
    EXPECT_EQ(s.job.reverse, 1);
    EXPECT_EQ(s.job.duplex, 1);
    ASSERT_EQ(s.job.fields.size(), 1u);
    EXPECT_EQ(s.job.fields[0].length, 4);
    // The one job field is 4 bytes long at offset 344, which lies inside the 356-byte settings
    // record.
    EXPECT_EQ(s.job.fields[0].offset, 344);
    // The settings record is the job's devmode marked for playback.
    size_t dm = s.records[1].offset + 8;
    EXPECT_EQ(s.bytes[dm + 320], 128);
    // The copy count is the devmode word at offset 86, the same word that SETCOPYCOUNT later
    // changes to 3.
    EXPECT_EQ(s.u16(dm + 86), 2);
    // Page information items.
    size_t pi = s.records[2].offset;
    EXPECT_EQ(s.u32(pi + 8), 1u);
    // The word at 12 is the byte length of the items that start at 20: 30 words times 4 bytes is
    // 120, and 20 + 120 is the record's size of 140.
    EXPECT_EQ(s.u32(pi + 12), 120u);
    EXPECT_EQ(s.u32(pi + 16), 20u);
    // Each item is an id, a byte length that includes the id and length words, then the item's
    // values, so 12 bytes carry one value and 24 carry four. The last two values of item 3 are its
    // first two plus 4800 and 6300.
    const uint32_t items[] = {1, 12, 1, 2, 12, 1, 3, 24, 150, 100, 150 + 4800, 100 + 6300,
                              4, 24, 0, 0, 5100, 6600, 5, 12, 2, 6, 12, 7, 7, 12, 600, 0, 12, 0};
    for (size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(s.u32(pi + 20 + 4 * i), items[i]) << "item word " << i;
    // Default states.
    EXPECT_EQ(s.u32(s.records[3].offset + 8), 1u);
    EXPECT_EQ(s.u32(s.records[8].offset + 8), 0xFFFFFFu);
    EXPECT_EQ(s.records[10].size, 20u);
    EXPECT_EQ(s.u32(s.records[10].offset + 12), 5u);
    EXPECT_EQ(s.u32(s.records[11].offset + 8), 0x41200000u);
    // Ending the document returns the device state's docState to 0.
    EXPECT_EQ(pdevOf(so)->docState, 0);
}

// Halftone 1 and colour matching 0 let the driver choose both values for each page from that
// page's content flags, which adds job fields: three here instead of one.
TEST_F(QemfTest, AutomaticChoicesPerPage) {
    DevmodeBuilder b;
    b.halftone(1);
    b.dm().dmColorMatching = 0;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Auto";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so, PC_TEXT);                                 // black text only
    page(so, PC_GRAY | PC_COLOR | PC_TRUECOLOR);       // a photograph
    page(so, PC_GRAY | PC_COLOR | PC_GRAPHICS);        // colour graphics
    qemfread::Stream s = finish(so);
    EXPECT_EQ(s.job.fields.size(), 3u);
    EXPECT_EQ(s.records[0].size, 36u);
    EXPECT_EQ(s.stride, 10);
    ASSERT_EQ(s.pages.size(), 3u);
    // A page with only black text gets colour matching 3 and halftone 4, while the photograph page
    // gets colour matching 1 with the same halftone.
    EXPECT_EQ(s.pages[0].colorMatching, 3);
    EXPECT_EQ(s.pages[0].halftone, 4);
    EXPECT_EQ(s.pages[1].colorMatching, 1);
    EXPECT_EQ(s.pages[1].halftone, 4);
    EXPECT_EQ(s.pages[2].colorMatching, 2);
    EXPECT_EQ(s.pages[2].flags, PC_GRAY | PC_COLOR | PC_GRAPHICS);
    // Later pages start on their page record.
    EXPECT_EQ(s.at(s.pages[1].offset)->type, 106u);
}

// With halftone fixed at 4 and colour matching left at 0, only colour matching is chosen per page,
// and the stride is 9, between the 8 of no choices and the 10 of both.
TEST_F(QemfTest, ColourMatchingAloneChosenPerPage) {
    DevmodeBuilder b;
    b.halftone(4).quality(300, 1).geometry(300);
    b.dm().dmColorMatching = 0;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Cm";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so, PC_GRAY);                         // grey in print mode 1
    page(so, PC_GRAY | PC_COLOR | PC_INDEXED);
    qemfread::Stream s = finish(so);
    EXPECT_EQ(s.stride, 9);
    EXPECT_EQ(s.pages[0].colorMatching, 3);
    EXPECT_EQ(s.pages[1].colorMatching, 1);
}

TEST_F(QemfTest, ManualDuplexAddsPages) {
    struct Case {
        SHORT duplex;
        BYTE sheet;
        int pages;
        size_t want;
    } cases[] = {{2, 1, 3, 6}, {2, 0, 3, 4}, {1, 1, 3, 3}, {2, 1, 1, 1}, {3, 1, 4, 6}};
    for (const Case& c : cases) {
        // Output is cleared so that each case parses only its own job; the states from earlier
        // cases stay open until TearDown.
        engine::clearPrinterOutput(printer);
        DevmodeBuilder b;
        b.dm().dm.dmDuplex = c.duplex;
        b.dm().dmDuplexSheet = c.sheet;
        SURFOBJ* so = dc(b);
        qemfread::Stream s = document(so, c.pages);
        EXPECT_EQ(s.pages.size(), c.want) << c.duplex << "/" << int(c.sheet) << "/" << c.pages;
        // In the 3-to-6 case the added pages are a blank page, the instruction page with
        // PC_GRAPHICS, and another blank page.
        if (c.want == 6 && c.pages == 3) {
            EXPECT_EQ(s.pages[4].flags, PC_GRAPHICS);  // the instruction page
            EXPECT_EQ(s.pages[3].flags, 0u);
            EXPECT_EQ(s.pages[5].flags, 0u);
        }
    }
}

TEST_F(QemfTest, InstructionPageBitmapPlacementAndLandscapeCopies) {
    DevmodeBuilder b;
    b.landscape();
    LONG* g = b.dm().dmPageGeometry;
    // Landscape geometry that becomes 4,800 x 6,000 printable in portrait.
    g[PG_PRINTABLE_WIDTH] = 6000;
    g[PG_PRINTABLE_HEIGHT] = 4800;
    g[PG_LEFT_OFFSET] = 100;
    g[PG_TOP_OFFSET] = 150;
    b.dm().dm.dmDuplex = 2;
    b.dm().dmDuplexSheet = 1;
    SURFOBJ* so = dc(b);
    PDEV* pdev = pdevOf(so);
    LONG before[PG_COUNT];
    // The device state's page geometry is saved before the job so that it can be compared after
    // the portrait instruction page has been written.
    std::memcpy(before, pdev->pageGeometry, sizeof(before));

    // A 200 x 100 one-bit bitmap.
    std::vector<BYTE> dib(40 + 8 + 28 * 100, 0);  // rows of 28 bytes
    // Stores a 32-bit value little-endian at byte offset o.
    auto put32 = [&](size_t o, uint32_t v) { for (int i = 0; i < 4; ++i) dib[o + i] = BYTE(v >> (8 * i)); };
    put32(0, 40);
    put32(4, 200);
    put32(8, 100);
    // Bytes 12 and 14 of the header hold one plane and one bit per pixel; the second palette entry
    // at byte 44 is set to white.
    dib[12] = 1;
    dib[14] = 1;
    put32(44, 0xFFFFFF);
    WCHAR name[] = u"Duplex";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    EXPECT_EQ(DrvEscapeStub(so, SETDUPLEXBITMAP, static_cast<ULONG>(dib.size()), dib.data(), 0, nullptr), 1u);
    page(so, PC_TEXT);
    page(so, PC_TEXT);
    qemfread::Stream s = finish(so);
    ASSERT_EQ(s.pages.size(), 4u);
    // The instruction page starts with its own portrait settings record.
    const qemfread::Record* first = s.at(s.pages[2].offset);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, 105u);
    EXPECT_EQ(s.u16(first->offset + 8 + 76), 1);  // dmOrientation
    std::vector<qemfread::Record> recs = s.pageRecords(2);
    const qemfread::Record* stretch = nullptr;
    for (const auto& r : recs)
        if (r.type == 81) stretch = &r;
    ASSERT_NE(stretch, nullptr);
    size_t o = stretch->offset;
    // The stretch record is an 84-byte fixed part followed by the 48-byte header and palette and
    // the 2,800 bytes of bits, matching the header offset 84, header size 48, bits offset 132 and
    // bits size 2,800 checked below.
    EXPECT_EQ(stretch->size, 84u + 48u + 2800u);
    // The bitmap is drawn 2,400 by 1,200, twelve times its 200 by 100 size, and x 1,200 and y
    // 2,400 centre that within the 4,800 by 6,000 portrait printable area: (4800 - 2400) / 2 and
    // (6000 - 1200) / 2.
    EXPECT_EQ(s.u32(o + 24), 1200u);  // x
    EXPECT_EQ(s.u32(o + 28), 2400u);  // y
    EXPECT_EQ(s.u32(o + 40), 200u);
    EXPECT_EQ(s.u32(o + 44), 100u);
    EXPECT_EQ(s.u32(o + 48), 84u);
    EXPECT_EQ(s.u32(o + 52), 48u);
    EXPECT_EQ(s.u32(o + 56), 132u);
    EXPECT_EQ(s.u32(o + 60), 2800u);
    EXPECT_EQ(s.u32(o + 72), 0xCCu);
    EXPECT_EQ(s.u32(o + 76), 2400u);
    EXPECT_EQ(s.u32(o + 80), 1200u);
    EXPECT_EQ(s.u32(o + 84 + 32), 2u);  // colours used filled in from the bit count
    // The device state keeps its landscape settings for the next document.
    EXPECT_EQ(pdev->devmodeCopy->dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(std::memcmp(before, pdev->pageGeometry, sizeof(before)), 0);
    // No wide-line state is left on the device state after the instruction page.
    EXPECT_EQ(pdev->wideLine, nullptr);
}

// A header with zero width is accepted by the escape, but nothing is drawn from it, and the
// instruction page is still written with PC_GRAPHICS.
TEST_F(QemfTest, ABadInstructionBitmapIsNotDrawn) {
    DevmodeBuilder b;
    b.dm().dm.dmDuplex = 2;
    b.dm().dmDuplexSheet = 1;
    SURFOBJ* so = dc(b);
    std::vector<BYTE> dib(60, 0);
    dib[0] = 40;
    dib[4] = 0;  // width 0
    dib[8] = 10;
    dib[14] = 8;
    WCHAR name[] = u"Bad";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    DrvEscapeStub(so, SETDUPLEXBITMAP, static_cast<ULONG>(dib.size()), dib.data(), 0, nullptr);
    page(so);
    page(so);
    qemfread::Stream s = finish(so);
    ASSERT_EQ(s.pages.size(), 4u);
    EXPECT_TRUE(s.ofType(81).empty());
    EXPECT_EQ(s.pages[2].flags, PC_GRAPHICS);
}

TEST_F(QemfTest, BannerPagesShareOneSetting) {
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300).halftone(1);
    b.dm().dm.dmPaperSize = 261;
    b.dm().dm.dmDuplex = 2;
    b.dm().dmColorMatching = 0;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Banner";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so, PC_GRAY | PC_COLOR);  // ht 3, cm 2
    page(so, PC_TEXT);             // ht 4, cm 3
    page(so, PC_GRAY);             // ht 3, cm 3
    qemfread::Stream s = finish(so);
    // Paper size 261 with duplex 2 yields no added pages, and the job record shows duplex 1 and
    // collate 1.
    ASSERT_EQ(s.pages.size(), 3u);  // banner paper prints simplex
    EXPECT_EQ(s.job.duplex, 1);
    EXPECT_EQ(s.job.collate, 1);
    // The per-page choices noted above differ, yet every page carries the same pair: halftone 4
    // and colour matching 2.
    for (const auto& p : s.pages) {
        EXPECT_EQ(p.halftone, 4);
        EXPECT_EQ(p.colorMatching, 2);
    }
}

TEST_F(QemfTest, ResetBetweenPagesStartsTheNextPageWithTheNewSettings) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Reset";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so, PC_TEXT);
    page(so, PC_TEXT);
    DevmodeBuilder other;
    other.dm().dm.dmPaperSize = 5;
    SURFOBJ* so2 = dc(other);
    // Reset moves the open document from the first state to the second, including its page table,
    // so the job is continued and finished through so2.
    ASSERT_TRUE(DrvResetPDEVStub(pdevOf(so), pdevOf(so2)));
    EXPECT_EQ(pdevOf(so)->qemf.pageTable, nullptr);  // the table moved to the new state
    EXPECT_EQ(pdevOf(so2)->layoutChanged, 1);
    page(so2, PC_TEXT);
    qemfread::Stream s = finish(so2);
    ASSERT_EQ(s.pages.size(), 3u);
    const qemfread::Record* r = s.at(s.pages[2].offset);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, 105u);
    EXPECT_EQ(s.u16(r->offset + 8 + 78), 5);  // the new paper size
    // The new settings record is 356 bytes like the first one, so page 3's page record begins
    // right after it; its word at 8 is the page number 3.
    EXPECT_EQ(s.u32(s.pages[2].offset + 356 + 8), 3u);  // then page 3's page record
    // Exactly two settings records: the one the job starts with and the one written after the
    // reset.
    EXPECT_EQ(s.ofType(105).size(), 2u);
}

TEST_F(QemfTest, ResetWithTheSameSettingsWritesNoSettingsRecord) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Same";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so);
    DevmodeBuilder same;
    same.dm().dmBandMemory = 5000000;  // band memory never counts as a change
    SURFOBJ* so2 = dc(same);
    ASSERT_TRUE(DrvResetPDEVStub(pdevOf(so), pdevOf(so2)));
    page(so2);
    qemfread::Stream s = finish(so2);
    // The only settings record is the one the job starts with.
    EXPECT_EQ(s.ofType(105).size(), 1u);
    EXPECT_EQ(s.pages.size(), 2u);
}

TEST_F(QemfTest, CopyCountBetweenPagesWritesASettingsRecordOnce) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Copies";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    BYTE two[2] = {2, 0};
    // A copy count set before the first page goes into the job record: job.copies reads 2 below.
    EXPECT_EQ(DrvEscapeStub(so, SETCOPYCOUNT, 2, two, 0, nullptr), 1u);  // before the first page
    page(so);
    BYTE three[2] = {3, 0};
    EXPECT_EQ(DrvEscapeStub(so, SETCOPYCOUNT, 2, three, 0, nullptr), 1u);
    // Repeating the same count writes nothing more, so the 3 produces only one extra settings
    // record.
    EXPECT_EQ(DrvEscapeStub(so, SETCOPYCOUNT, 2, three, 0, nullptr), 1u);
    page(so);
    qemfread::Stream s = finish(so);
    EXPECT_EQ(s.job.copies, 2);
    auto settings = s.ofType(105);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(s.u16(settings[1].offset + 8 + 86), 3);
    EXPECT_LT(settings[1].offset, s.pages[1].offset);  // inside the first page's span
}

// A page sent without StartPage still gets the job records, and its page span starts on the
// settings record.
TEST_F(QemfTest, ImplicitFirstPageWritesTheJobRecords) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Implicit";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    ASSERT_TRUE(DrvSendPageStub(so));
    qemfread::Stream s = finish(so);
    EXPECT_TRUE(s.job.present);
    ASSERT_EQ(s.pages.size(), 1u);
    EXPECT_EQ(s.at(s.pages[0].offset)->type, 105u);
}

TEST_F(QemfTest, DocumentAndPageStateErrors) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    // Last error is cleared so the checks below see only codes that these calls set.
    SetLastError(0);
    // Without an open document, StartPage and SendPage fail and leave last error at 0, while
    // EndDoc succeeds.
    EXPECT_FALSE(DrvStartPageStub(so));  // no document
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(DrvSendPageStub(so));
    EXPECT_TRUE(DrvEndDocStub(so, 0));
    WCHAR name[] = u"Twice";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    // A second StartDoc on an open document fails with last error 62.
    EXPECT_FALSE(DrvStartDocStub(so, name, 2));
    EXPECT_EQ(GetLastError(), 62u);
    ASSERT_TRUE(DrvStartPageStub(so));
    EXPECT_TRUE(DrvStartPageStub(so));  // already open: nothing more
    ASSERT_TRUE(DrvSendPageStub(so));
    qemfread::Stream s = finish(so);
    EXPECT_EQ(s.pages.size(), 1u);
    ASSERT_NE(pdevOf(so)->docName, nullptr);
    // The rejected second StartDoc leaves the first document's name in place.
    EXPECT_EQ(std::u16string(pdevOf(so)->docName), u"Twice");
}

TEST_F(QemfTest, APageBeyondTheTableFails) {
    DevmodeBuilder b;
    b.halftone(3);
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Full";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    page(so);
    PDEV* pdev = pdevOf(so);
    pdev->pageCount = 8188;  // stride 8 holds 8,188 pages
    SetLastError(0);
    EXPECT_FALSE(DrvStartPageStub(so));
    // A page beyond the table fails with last error 8 and leaves the page count as it was.
    EXPECT_EQ(GetLastError(), 8u);
    EXPECT_EQ(pdev->pageCount, 8188);
    // The count is put back to the one real page before finish, so the index written matches the
    // stream.
    pdev->pageCount = 1;
    finish(so);
}

TEST_F(QemfTest, AFailedSpoolWriteFailsTheDocumentWithoutAnIndex) {
    DevmodeBuilder b;
    SURFOBJ* so = dc(b);
    WCHAR name[] = u"Broken";
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    // An injected write fault breaks the spool stream; pages keep being opened, up to 1,000, until
    // the state reports streamBroken.
    engine::injectWriteFault(printer, 1, engine::WriteFault::Zero);
    int pages = 0;
    while (!pdevOf(so)->qemf.streamBroken && pages < 1000) {
        ASSERT_TRUE(DrvStartPageStub(so));
        DrvSendPageStub(so);
        ++pages;
    }
    ASSERT_TRUE(pdevOf(so)->qemf.streamBroken);
    SetLastError(0);
    EXPECT_FALSE(DrvStartPageStub(so));
    // After the stream breaks, StartPage and EndDoc both fail with last error 63, nothing reaches
    // the printer, and docState returns to 0.
    EXPECT_EQ(GetLastError(), 63u);
    EXPECT_FALSE(DrvEndDocStub(so, 0));
    EXPECT_EQ(GetLastError(), 63u);
    EXPECT_TRUE(engine::printerOutput(printer).empty());
    EXPECT_EQ(pdevOf(so)->docState, 0);
}

// Counts the allocations a complete manual-duplex job makes, then reruns the job failing each of
// those allocations in turn and checks that no block remains live afterwards.
TEST_F(QemfTest, EveryFailedAllocationOfAJobLeavesNothing) {
    auto job = [&](bool expectOk) {
        engine::clearPrinterOutput(printer);
        DevmodeBuilder b;
        b.dm().dm.dmDuplex = 2;
        b.dm().dmDuplexSheet = 1;
        b.spool(SPOOLTYPE_QEMF);
        PDEV* pdev = enable(b);
        if (pdev == nullptr) return false;
        // A bare SURFOBJ carrying only the device state is enough for these entry points; no
        // surface is enabled here.
        SURFOBJ so{};
        so.dhpdev = pdev;
        std::vector<BYTE> fonts(128, 'A');
        // The same escape code the text test uses to pass its face list, given 128 bytes here.
        DrvEscapeStub(&so, 0x7FFFFFF9, 128, fonts.data(), 0, nullptr);
        std::vector<BYTE> dib(40 + 8 + 4, 0);
        dib[0] = 40;
        dib[4] = 8;
        dib[8] = 1;
        dib[12] = 1;
        dib[14] = 1;
        // The duplex-bitmap escape, given a one-bit 8 by 1 bitmap, so that the instruction page
        // allocations are swept too.
        DrvEscapeStub(&so, 0x7FFFFFF7, static_cast<ULONG>(dib.size()), dib.data(), 0, nullptr);
        WCHAR name[] = u"Sweep";
        bool ok = DrvStartDocStub(&so, name, 1);
        for (int i = 0; ok && i < 3; ++i) ok = DrvStartPageStub(&so) && DrvSendPageStub(&so);
        if (ok) ok = DrvEndDocStub(&so, 0);
        if (expectOk) {
            EXPECT_TRUE(ok);
        }
        DrvDisablePDEV(pdev);
        return ok;
    };
    unsigned long start = engine::allocationCount();
    ASSERT_TRUE(job(true));
    unsigned long used = engine::allocationCount() - start;
    for (unsigned n = 1; n <= used; ++n) {
        // Odd allocation numbers fail by returning null and even ones by a fault, so both failure
        // kinds reach every allocation site.
        engine::failAllocation(n, n % 2 ? engine::AllocFailure::Null : engine::AllocFailure::Fault);
        job(false);
        // Injection is switched off before the live-block check so that the check and the next job
        // run without failures.
        engine::failAllocation(0);
        EXPECT_EQ(engine::liveBlocks(), blocksBefore) << "allocation " << n << ": " << engine::liveReport();
    }
}
