/*
 * Tests the driver's escape handler through DrvEscapeStub, on device states enabled for direct
 * (raw) rendering and for QEMF spooling. The fixture builds each state from a DevmodeBuilder with
 * the chosen spool type and wraps it in a SURFOBJ whose dhpdev points at it. It keeps every state
 * so that TearDown can disable them. Inputs are byte vectors, with u32 laying a value out
 * little-endian. Results are read back from PDEV fields, the fake formatter's call log and the
 * fake printer's recorded writes. SetUp calls fakes::reset, so call counts and reported ink usage
 * start empty in each test.
 */
#include <cstring>

#include "driver/core/dvdata.h"
#include "driver/core/escapes.h"
#include "driver/core/qemf_records.h"
#include "platform/base/lasterror.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/driver/core/fake_seams.h"

class EscapeTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fakes::reset();
    }
    void TearDown() override {
        // The SURFOBJs only point at the states and do not own them, so each state made by
        // surface() is disabled here, before the base fixture tears down.
        for (PDEV* p : made) DrvDisablePDEV(p);
        DriverTest::TearDown();
    }
    // Each call enables a fresh PDEV, so one test can hold a direct and a QEMF surface side by
    // side, or one state per table row.
    SURFOBJ* surface(BYTE spool, const WCHAR* name = u"K3820") {
        DevmodeBuilder b;
        b.spool(spool);
        PDEV* pdev = enable(b, name);
        made.push_back(pdev);
        auto so = std::make_unique<SURFOBJ>();
        so->dhpdev = pdev;
        surfaces.push_back(std::move(so));
        return surfaces.back().get();
    }
    static PDEV* pdevOf(SURFOBJ* so) { return static_cast<PDEV*>(so->dhpdev); }
    // An empty input goes in as a null pointer with size 0, so tests see how each escape treats a
    // missing buffer. cjOut and out default to no output buffer.
    ULONG esc(SURFOBJ* so, ULONG code, std::vector<BYTE> in = {}, ULONG cjOut = 0, void* out = nullptr) {
        return DrvEscapeStub(so, code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(), cjOut, out);
    }
    // Least significant byte first; for example, 0x7FFFFFF6 becomes {0xF6, 0xFF, 0xFF, 0x7F}.
    static std::vector<BYTE> u32(ULONG v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
    std::vector<PDEV*> made;
    std::vector<std::unique_ptr<SURFOBJ>> surfaces;
};

// Code 8 asks whether the code in its first four input bytes is supported, and the answer depends
// on the spool road. Some codes are answered 1 only on the QEMF road, and codes outside the set,
// such as 0x7FFFFFF5 and 4096, get 0 on both.
TEST_F(EscapeTest, QueryEscSupportPerRoad) {
    SURFOBJ* direct = surface(SPOOLTYPE_RAW);
    SURFOBJ* qemf = surface(SPOOLTYPE_QEMF);
    const std::tuple<ULONG, ULONG, ULONG> cases[] = {
        // code, direct, QEMF
        {8, 1, 1},           {17, 1, 1},          {19, 1, 1},          {0x7FFFFFF6, 1, 1}, {0x7FFFFFF7, 0, 1},
        {0x7FFFFFF8, 0, 1},  {0x7FFFFFF9, 1, 1},  {0x7FFFFFFF, 1, 1},  {0x7FFFFFF5, 0, 0}, {4096, 0, 0},
    };
    for (auto [code, d, q] : cases) {
        EXPECT_EQ(esc(direct, 8, u32(code)), d) << std::hex << code;
        EXPECT_EQ(esc(qemf, 8, u32(code)), q) << std::hex << code;
    }
    // The three bytes hold 0x11, which is code 17 and is supported on its own. The answer is still
    // 0 because a fourth byte is needed before the code is read.
    EXPECT_EQ(esc(direct, 8, {0x11, 0, 0}), 0u);  // too short to hold a code
    // Sending a code the handler does not support returns 0 rather than doing anything.
    EXPECT_EQ(esc(direct, 0x7FFFFFF5), 0u);
}

TEST_F(EscapeTest, EachEscapeOnBothRoads) {
    SURFOBJ* direct = surface(SPOOLTYPE_RAW);
    SURFOBJ* qemf = surface(SPOOLTYPE_QEMF);
    PDEV* d = pdevOf(direct);
    PDEV* q = pdevOf(qemf);

    // On the direct road SETCARTRIDGEIDS takes two bytes into cartridgeIds, and a one-byte input
    // is refused. The QEMF road refuses it at any length.
    EXPECT_EQ(esc(direct, SETCARTRIDGEIDS, {'P', '0'}), 1u);
    EXPECT_EQ(d->cartridgeIds[0], 'P');
    EXPECT_EQ(esc(direct, SETCARTRIDGEIDS, {'P'}), 0u);
    EXPECT_EQ(esc(qemf, SETCARTRIDGEIDS, {'P', '0'}), 0u);

    // SETALIGNMENT needs all six bytes, which land in alignment[0..5]. Five bytes are refused, and
    // the QEMF road refuses it outright.
    EXPECT_EQ(esc(direct, SETALIGNMENT, {1, 2, 3, 4, 5, 6}), 1u);
    EXPECT_EQ(d->alignment[5], 6);
    EXPECT_EQ(esc(direct, SETALIGNMENT, {1, 2, 3, 4, 5}), 0u);
    EXPECT_EQ(esc(qemf, SETALIGNMENT, {1, 2, 3, 4, 5, 6}), 0u);

    EXPECT_EQ(esc(direct, QUERYQEMFMODE), 0u);
    EXPECT_EQ(esc(qemf, QUERYQEMFMODE), 1u);
    // SETOUTPUTTOFILE is accepted on both roads and sets bit 0 of that state's spoolFlags.
    EXPECT_EQ(esc(direct, SETOUTPUTTOFILE), 1u);
    EXPECT_EQ(esc(qemf, SETOUTPUTTOFILE), 1u);
    EXPECT_EQ(d->spoolFlags & 1, 1);
    EXPECT_EQ(q->spoolFlags & 1, 1);

    // The byte value 3 is stored as the flag value 1. A later two-byte input still answers 1 but
    // is not taken as a new setting, so the flag keeps its earlier value.
    EXPECT_EQ(esc(direct, SETNOINKCOUNT, {3}), 1u);
    EXPECT_EQ(d->inkCountOff, 1);
    EXPECT_EQ(esc(direct, SETNOINKCOUNT, {0, 0}), 1u);  // only a single byte counts
    EXPECT_EQ(d->inkCountOff, 1);
    EXPECT_EQ(esc(qemf, SETNOINKCOUNT, {1}), 0u);

    // On the direct road SETDUPLEXBITMAP and QUERYMANUALDUPLEX answer 0. SETFONTLIST answers 1,
    // but the QEMF state's list stays empty because each state keeps its own list.
    EXPECT_EQ(esc(direct, SETDUPLEXBITMAP, {1, 2, 3}), 0u);
    EXPECT_EQ(esc(direct, QUERYMANUALDUPLEX), 0u);
    EXPECT_EQ(esc(direct, SETFONTLIST, std::vector<BYTE>(128, 'A')), 1u);
    EXPECT_EQ(q->qemf.fontListCount, 0u);

    // 130 bytes give a count of 2 and the later 64 bytes give 1, so each call sets the count from
    // its own input length.
    EXPECT_EQ(esc(qemf, SETFONTLIST, std::vector<BYTE>(130, 'A')), 1u);
    EXPECT_EQ(q->qemf.fontListCount, 2u);
    EXPECT_EQ(esc(qemf, SETFONTLIST, std::vector<BYTE>(64, 'B')), 1u);  // replaces the list
    EXPECT_EQ(q->qemf.fontListCount, 1u);
    EXPECT_EQ(q->qemf.fontList[0], 'B');

    // wideLineSize records the byte length given, here 50.
    EXPECT_EQ(esc(qemf, SETDUPLEXBITMAP, std::vector<BYTE>(50, 7)), 1u);
    EXPECT_EQ(q->wideLineSize, 50u);
    // With no input the buffer is released and wideLine is set to null.
    EXPECT_EQ(esc(qemf, SETDUPLEXBITMAP), 1u);
    EXPECT_EQ(q->wideLine, nullptr);
    EXPECT_EQ(esc(qemf, SETDUPLEXBITMAP, std::vector<BYTE>(20, 7)), 1u);  // freed with the state

    // PASSTHROUGH, GETINKREPORT and QUERYMANUALFEED all answer 0 on the QEMF road.
    EXPECT_EQ(esc(qemf, PASSTHROUGH, {1, 0, 0x1B}), 0u);
    EXPECT_EQ(esc(qemf, GETINKREPORT), 0u);
    EXPECT_EQ(esc(qemf, QUERYMANUALFEED), 0u);
}

TEST_F(EscapeTest, SetCopyCount) {
    SURFOBJ* direct = surface(SPOOLTYPE_RAW);
    PDEV* d = pdevOf(direct);
    BYTE out[4] = {};
    // A count of 150 is cut to 99 and stored. The stored count is also written back into out as a
    // 4-byte value.
    EXPECT_EQ(esc(direct, SETCOPYCOUNT, {150, 0}, 4, out), 1u);
    EXPECT_EQ(d->copies, 99);
    EXPECT_EQ(out[0], 99);
    EXPECT_EQ(esc(direct, SETCOPYCOUNT, {0, 0}), 1u);
    EXPECT_EQ(d->copies, 0);
    // The bytes {0xFE, 0xFF} read as the signed 16-bit value -2, which is stored without clamping.
    // The value echoed into out is sign-extended, so out[3] is 0xFF.
    EXPECT_EQ(esc(direct, SETCOPYCOUNT, {0xFE, 0xFF}, 4, out), 1u);
    EXPECT_EQ(d->copies, -2);
    EXPECT_EQ(out[3], 0xFF);
    // With no input at all the answer is 0xFFFFFFFF, while a one-byte input below answers 0.
    EXPECT_EQ(esc(direct, SETCOPYCOUNT), 0xFFFFFFFFu);
    EXPECT_EQ(esc(direct, SETCOPYCOUNT, {5}), 0u);  // too short for a count

    SURFOBJ* qemf = surface(SPOOLTYPE_QEMF);
    PDEV* q = pdevOf(qemf);
    // On the QEMF road the count goes into the devmode copy's dmCopies instead of pdev->copies.
    EXPECT_EQ(esc(qemf, SETCOPYCOUNT, {3, 0}, 4, out), 1u);
    EXPECT_EQ(q->devmodeCopy->dm.dmCopies, 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_TRUE(engine::printerWriteSizes(printer).empty());  // no page yet: nothing written
    EXPECT_EQ(q->qemf.streamOffset, 0u);
    // This fakes an open document that already has pages, so that a change in copies has to be
    // recorded in the spool stream.
    q->docState = DOC_OPEN;
    q->pageCount = 2;
    EXPECT_EQ(esc(qemf, SETCOPYCOUNT, {3, 0}), 1u);  // unchanged: nothing written
    EXPECT_EQ(q->qemf.streamOffset, 0u);
    // Changing the count from 3 to 4 appends one devmode record of kQemrDevmodeSize bytes to the
    // output buffer. _myWriteSpool then flushes it to the printer.
    EXPECT_EQ(esc(qemf, SETCOPYCOUNT, {4, 0}), 1u);
    EXPECT_EQ(q->qemf.streamOffset, kQemrDevmodeSize);
    _myWriteSpool(q);
    auto bytes = engine::printerOutput(printer);
    ASSERT_EQ(bytes.size(), kQemrDevmodeSize);
    // Bytes 0 to 7 head the record, and the size 356 sits little-endian at bytes 4 and 5. The
    // devmode body starts at offset 8, so dmCopies is at 8+86 and dmSpoolType at 8+320.
    EXPECT_EQ(bytes[0], 105);
    EXPECT_EQ(bytes[4], 0x64);  // 356
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[8 + 86], 4);      // dmCopies
    EXPECT_EQ(bytes[8 + 320], 128);   // dmSpoolType of a playback record
    // The spool type in the written record differs from the state's own copy, which keeps QEMF.
    EXPECT_EQ(q->devmodeCopy->dmSpoolType, SPOOLTYPE_QEMF);
    // docState is cleared so that disabling in TearDown does not treat this hand-made document as
    // still open.
    q->docState = 0;
}

TEST_F(EscapeTest, PassthroughSendsCheckedBytesOnTheFirstBand) {
    SURFOBJ* direct = surface(SPOOLTYPE_RAW);
    PDEV* d = pdevOf(direct);
    // The input is a little-endian byte count followed by the data. The answer is the count, and
    // the three data bytes reach the printer unchanged.
    EXPECT_EQ(esc(direct, PASSTHROUGH, {3, 0, 0x1B, '*', 0x82}), 3u);
    EXPECT_EQ(engine::printerOutput(printer), (std::vector<BYTE>{0x1B, '*', 0x82}));
    d->bandIndex = 2;
    EXPECT_EQ(esc(direct, PASSTHROUGH, {2, 0, 1, 2}), 2u);  // later bands send nothing
    EXPECT_EQ(engine::printerOutput(printer).size(), 3u);
    d->bandIndex = 1;
    EXPECT_EQ(esc(direct, PASSTHROUGH, {200, 0, 1, 2}), 0u);  // the count claims more than was given
    // One byte cannot hold the count. A missing input and a count of zero are refused in the same
    // way, and none of these writes anything.
    EXPECT_EQ(esc(direct, PASSTHROUGH, {1}), 0u);
    EXPECT_EQ(esc(direct, PASSTHROUGH), 0u);
    EXPECT_EQ(esc(direct, PASSTHROUGH, {0, 0}), 0u);
    EXPECT_EQ(engine::printerOutput(printer).size(), 3u);
}

TEST_F(EscapeTest, QueryManualFeedAndManualDuplex) {
    SURFOBJ* direct = surface(SPOOLTYPE_RAW);
    PDEV* d = pdevOf(direct);
    // The answer is 1 only once paperSource is 4. Setting paperSize to 262 turns it back to 0 even
    // with that source.
    EXPECT_EQ(esc(direct, QUERYMANUALFEED), 0u);
    d->paperSource = 4;
    EXPECT_EQ(esc(direct, QUERYMANUALFEED), 1u);
    d->paperSize = 262;
    EXPECT_EQ(esc(direct, QUERYMANUALFEED), 0u);

    SURFOBJ* qemf = surface(SPOOLTYPE_QEMF);
    PDEV* q = pdevOf(qemf);
    q->devmodeCopy->dm.dmDuplex = 3;
    q->devmodeCopy->dmDuplexSheet = 1;
    // With dmDuplex 3 and dmDuplexSheet 1, the answer is dmDuplex only from the second page on.
    // With dmDuplexSheet 0 the answer is 0 again.
    q->pageCount = 1;
    EXPECT_EQ(esc(qemf, QUERYMANUALDUPLEX), 0u);
    q->pageCount = 2;
    EXPECT_EQ(esc(qemf, QUERYMANUALDUPLEX), 3u);
    q->devmodeCopy->dmDuplexSheet = 0;
    EXPECT_EQ(esc(qemf, QUERYMANUALDUPLEX), 0u);
}

// Each row fixes the report's 14 ULONGs (56 bytes). With usage {10,20,30,40,50,60} and
// configuration 6, slots 0 to 6 hold usage[3], usage[0], usage[1], usage[2], usage[5], usage[3]
// and usage[4], which gives 40,10,20,30,60,40,50. Slots 7 to 13 vary with configuration, colour
// matching and device name.
TEST_F(EscapeTest, InkReportPerConfiguration) {
    struct Case {
        BYTE config;
        BYTE colorMatching;
        const WCHAR* name;
        ULONG want[14];
    } cases[] = {
        {1, 3, u"K3820", {10, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1}},
        {3, 1, u"K3820", {40, 10, 20, 30, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1}},
        {4, 2, u"Model 9743", {40, 10, 20, 30, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0}},
        {6, 1, u"K3820", {40, 10, 20, 30, 60, 40, 50, 1, 1, 0, 1, 1, 0, 1}},
        {0, 1, u"K3820", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SURFOBJ* so = surface(SPOOLTYPE_RAW, c.name);
        PDEV* p = pdevOf(so);
        p->numPlanes = c.config;
        p->colorMatching = c.colorMatching;
        const uint32_t usage[6] = {10, 20, 30, 40, 50, 60};
        // The fake formatter clears its counts once it reports them, so each row refills them.
        std::memcpy(fakes::inkUsage, usage, sizeof(usage));
        ULONG report[15];
        // The 0xAB fill shows every slot the escape leaves untouched. report[14] must keep that
        // fill because cjOut covers only 14 slots.
        std::memset(report, 0xAB, sizeof(report));
        EXPECT_EQ(esc(so, GETINKREPORT, {}, 56, report), 1u) << int(c.config);
        for (int i = 0; i < 14; ++i) EXPECT_EQ(report[i], c.want[i]) << "configuration " << int(c.config) << " slot " << i;
        EXPECT_EQ(report[14], 0xABABABABu);
    }
}

TEST_F(EscapeTest, InkReportRefusalsAndInkCountingOff) {
    SURFOBJ* so = surface(SPOOLTYPE_RAW);
    ULONG report[14];
    SetLastError(0);
    // A 55-byte buffer is one byte short of the 56 needed, and the escape fails with last error
    // 87.
    EXPECT_EQ(esc(so, GETINKREPORT, {}, 55, report), 0u);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(esc(so, GETINKREPORT, {}, 56, nullptr), 0u);
    EXPECT_EQ(esc(so, SETNOINKCOUNT, {1}), 1u);
    std::memset(report, 0xAB, sizeof(report));
    // With ink counting off the report answers 0 and zeroes all 14 slots, and the formatter is
    // never asked.
    EXPECT_EQ(esc(so, GETINKREPORT, {}, 56, report), 0u);
    for (ULONG v : report) EXPECT_EQ(v, 0u);
    EXPECT_EQ(fakes::count("FCGetInkUsage"), 0u);
}

TEST_F(EscapeTest, GetInkCountsCountsPages) {
    SURFOBJ* so = surface(SPOOLTYPE_RAW);
    PDEV* p = pdevOf(so);
    struct Step {
        BYTE config, colorMatching;
        uint32_t usage[6];
        SHORT want[4];
    } steps[] = {
        {1, 3, {5, 0, 0, 0, 0, 0}, {1, 0, 0, 0}},
        {1, 3, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}},
        {4, 1, {0, 0, 0, 7, 0, 0}, {2, 0, 0, 0}},  // only black dots: a black page
        {4, 1, {0, 1, 0, 7, 0, 0}, {2, 1, 1, 0}},
        {6, 2, {0, 0, 0, 0, 0, 1}, {2, 2, 1, 1}},
        {0, 1, {9, 9, 9, 9, 9, 9}, {2, 2, 1, 1}},
    };
    // Each GetInkCounts call is one page. A page counts in pageCounters[0] whenever it has dots,
    // as in rows 1 and 3. Colour dots also raise counters 1 and 2 (row 4) or 1 and 3 (row 5).
    // All-zero usage and configuration 0 leave the counters unchanged.
    for (const Step& s : steps) {
        p->numPlanes = s.config;
        p->colorMatching = s.colorMatching;
        std::memcpy(fakes::inkUsage, s.usage, sizeof(s.usage));
        GetInkCounts(p);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p->pageCounters[i], s.want[i]) << i;
    }
    // dotTotals adds the raw usage slots of every step, configuration 0 included: 5+9=14 for slot
    // 0 and 7+7+9=23 for slot 3.
    EXPECT_EQ(p->dotTotals[0], 14u);
    EXPECT_EQ(p->dotTotals[3], 23u);
}
