// Merging an application's devmode into the printer's record, and the
// conversion between devmode versions.
#include <cstring>
#include <functional>

#include "driverui/devmode_rules.h"
#include "tests/driverui/fixture.h"

namespace {

class MergeTest : public DriverUiTest {};

// Each case starts both records from defaults, changes the source, zeroes dmSignature2 when the
// private part must count as invalid, merges with ModifyDeviceMode and checks the destination. The
// answer is TRUE in exactly the cases whose private part is valid, so it reports whether private
// bytes were taken.
TEST_F(MergeTest, TableOfCases) {
    struct Case {
        const char* what;
        bool validPrivate;
        std::function<void(DriverDevmode&)> source;
        std::function<void(const DriverDevmode&)> check;
        BOOL answer;
    };
    const Case cases[] = {
        {"copies 0 ignored", false, [](DriverDevmode& s) { s.dm.dmCopies = 0; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmCopies, 1); }, FALSE},
        {"copies 100 ignored", false, [](DriverDevmode& s) { s.dm.dmCopies = 100; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmCopies, 1); }, FALSE},
        {"copies 99 taken", false, [](DriverDevmode& s) { s.dm.dmCopies = 99; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmCopies, 99); }, FALSE},
        {"1200 with private part", true, [](DriverDevmode& s) { s.dm.dmPrintQuality = 1200; },
         [](const DriverDevmode& d) {
             // When the private part is taken, 1200 dpi is brought down to 600 with print mode 4.
             EXPECT_EQ(d.dm.dmPrintQuality, 600);
             EXPECT_EQ(d.dmPrintMode, 4);
         }, TRUE},
        {"1200 without private part", false,
         [](DriverDevmode& s) {
             s.dm.dmPrintQuality = 1200;
             s.dmPrintMode = 5;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dm.dmPrintQuality, 600);
             // Without a valid private part the source's print mode 5 is not taken, so the default
             // 2 stays.
             EXPECT_EQ(d.dmPrintMode, 2);
         }, FALSE},
        {"-4 without private part", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = -4; },
         [](const DriverDevmode& d) {
             // -4 still yields 600 and print mode 4, which the public part alone sets.
             EXPECT_EQ(d.dm.dmPrintQuality, 600);
             EXPECT_EQ(d.dmPrintMode, 4);
         }, FALSE},
        {"-3 medium", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = -3; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmPrintQuality, 600); }, FALSE},
        {"-2 low", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = -2; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmPrintQuality, 300); }, FALSE},
        {"-1 draft", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = -1; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmPrintQuality, 300); }, FALSE},
        {"0 copied", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = 0; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmPrintQuality, 0); }, FALSE},
        {"300 copied", false, [](DriverDevmode& s) { s.dm.dmPrintQuality = 300; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmPrintQuality, 300); }, FALSE},
        {"predefined paper clears length and width", false,
         [](DriverDevmode& s) {
             // A predefined paper (9) clears the length and width bits that the loop sets on the
             // destination.
             s.dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
             s.dm.dmPaperSize = 9;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dm.dmPaperSize, 9);
             EXPECT_EQ(d.dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
         }, FALSE},
        {"paper 68 keeps length and width", false,
         [](DriverDevmode& s) {
             // Paper 68 keeps both bits and the width 1234.
             s.dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
             s.dm.dmPaperSize = 68;
             s.dm.dmPaperWidth = 1234;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dm.dmPaperSize, 68);
             EXPECT_EQ(d.dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
             EXPECT_EQ(d.dm.dmPaperWidth, 1234);
         }, FALSE},
        {"DM_MEDIATYPE alone does not carry media", false,
         [](DriverDevmode& s) {
             // The media type crosses only under DM_KT38_MEDIATYPE; DM_MEDIATYPE alone leaves the
             // default 1.
             s.dm.dmFields = (s.dm.dmFields & ~DM_KT38_MEDIATYPE) | DM_MEDIATYPE;
             s.dm.dmMediaType = 4;
         },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmMediaType, 1u); }, FALSE},
        {"media under its own bit", false, [](DriverDevmode& s) { s.dm.dmMediaType = 4; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmMediaType, 4u); }, FALSE},
        {"orientation 3 ignored", false, [](DriverDevmode& s) { s.dm.dmOrientation = 3; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmOrientation, 1); }, FALSE},
        {"orientation 2 taken", false, [](DriverDevmode& s) { s.dm.dmOrientation = 2; },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmOrientation, 2); }, FALSE},
        {"field missing in the source", false,
         [](DriverDevmode& s) {
             // A value whose bit is clear in dmFields is not read, so the destination keeps its
             // default colour 2.
             s.dm.dmFields &= ~DM_COLOR;
             s.dm.dmColor = 1;
         },
         [](const DriverDevmode& d) { EXPECT_EQ(d.dm.dmColor, 2); }, FALSE},
        {"private bytes merged, geometry and band memory never", true,
         [](DriverDevmode& s) {
             s.dmReverseOrder = 1;
             s.dmHalftoneMode = 4;
             s.dmBrightness = -20;
             s.dmContrast = 30;
             s.dmColorMatching = 3;
             s.dmInterface276 = 9;
             s.dmPageParam = 1;
             s.dmDuplexSheet = 0;
             s.dmPageContent = 0x10;
             s.dmSpoolType = SPOOLTYPE_PLAYBACK;
             s.dmPrintMode = 3;
             // The destination ends with 0 in the geometry and band memory, not the source's 77
             // and 99.
             s.dmPageGeometry[0] = 77;
             s.dmBandMemory = 99;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dmReverseOrder, 1);
             EXPECT_EQ(d.dmHalftoneMode, 4);
             EXPECT_EQ(d.dmBrightness, -20);
             EXPECT_EQ(d.dmContrast, 30);
             EXPECT_EQ(d.dmColorMatching, 3);
             EXPECT_EQ(d.dmInterface276, 9);
             EXPECT_EQ(d.dmPageParam, 1);
             EXPECT_EQ(d.dmDuplexSheet, 0);
             EXPECT_EQ(d.dmPageContent, 0x10u);
             EXPECT_EQ(d.dmSpoolType, SPOOLTYPE_PLAYBACK);
             EXPECT_EQ(d.dmPrintMode, 3);
             EXPECT_EQ(d.dmPageGeometry[0], 0);
             EXPECT_EQ(d.dmBandMemory, 0u);
         }, TRUE},
        {"custom size in inches clamped", true,
         [](DriverDevmode& s) {
             // Inch sizes are in hundredths: width 5000 comes down to 850 and height -7 goes up to
             // 500.
             s.dmCustomUnit = 0;
             s.dmCustomWidth = 5000;
             s.dmCustomHeight = -7;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dmCustomWidth, 850);
             EXPECT_EQ(d.dmCustomHeight, 500);
         }, TRUE},
        {"custom size in millimetres clamped", true,
         [](DriverDevmode& s) {
             // Millimetre sizes have their own range: 10 becomes 76 and 900 becomes 432, and the
             // unit stays 1.
             s.dmCustomUnit = 1;
             s.dmCustomWidth = 10;
             s.dmCustomHeight = 900;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dmCustomUnit, 1);
             EXPECT_EQ(d.dmCustomWidth, 76);
             EXPECT_EQ(d.dmCustomHeight, 432);
         }, TRUE},
        {"print mode and halftone out of range", true,
         [](DriverDevmode& s) {
             // An out-of-range print mode, halftone and spool type are reset: 9 to 2, 0 to 1 and 3
             // to 0.
             s.dmPrintMode = 9;
             s.dmHalftoneMode = 0;
             s.dmSpoolType = 3;
         },
         [](const DriverDevmode& d) {
             EXPECT_EQ(d.dmPrintMode, 2);
             EXPECT_EQ(d.dmHalftoneMode, 1);
             EXPECT_EQ(d.dmSpoolType, 0);
         }, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevmode dst = defaults();
        DriverDevmode src = defaults();
        // Only the two paper cases start with the length and width bits set on the destination,
        // matched by name. One checks that the bits are cleared and the other that they are kept.
        if (std::strstr(c.what, "predefined") || std::strstr(c.what, "paper 68"))
            dst.dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        c.source(src);
        // Zeroing the second signature makes the source's private part count as invalid, so only
        // public fields are merged.
        if (!c.validPrivate) src.dmSignature2 = 0;
        EXPECT_EQ(ModifyDeviceMode(&dst, &src.dm), c.answer);
        c.check(dst);
    }
}

// Offsets follow DEVMODEW: dmSize at 68, dmFields at 72, orientation at 76, paper at 78, copies at
// 86 and quality at 90. A dmSize of 88 ends the record right after copies, so quality 300 is not
// read and the destination keeps 600. With no private part the answer is FALSE.
TEST_F(MergeTest, ShortPublicPartIsReadOnlyAsFarAsItReaches) {
    // A devmode whose public part ends after dmCopies (88 bytes): the
    // quality bit is set, but the field lies beyond what the record holds.
    std::vector<uint8_t> buf(100, 0);
    put16(buf, 68, 88);
    put32(buf, 72, DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY);
    put16(buf, 76, 2);
    put16(buf, 78, 9);
    put16(buf, 86, 5);
    put16(buf, 90, 300);
    DriverDevmode dst = defaults();
    EXPECT_EQ(ModifyDeviceMode(&dst, reinterpret_cast<const DEVMODEW*>(buf.data())), FALSE);
    EXPECT_EQ(dst.dm.dmOrientation, 2);
    EXPECT_EQ(dst.dm.dmPaperSize, 9);
    EXPECT_EQ(dst.dm.dmCopies, 5);
    EXPECT_EQ(dst.dm.dmPrintQuality, 600);
}

// A positive request is kept, -1 and -2 give 300, and -3 and -4 give 600. 0 takes the devmode's
// own quality through the same mapping, so 1200 is brought to 600 and -2 to 300.
TEST_F(MergeTest, MapPrintQuality) {
    DriverDevmode d = defaults();
    EXPECT_EQ(MapPrintQuality(&d.dm, 300), 300);
    EXPECT_EQ(MapPrintQuality(&d.dm, -1), 300);
    EXPECT_EQ(MapPrintQuality(&d.dm, -2), 300);
    EXPECT_EQ(MapPrintQuality(&d.dm, -3), 600);
    EXPECT_EQ(MapPrintQuality(&d.dm, -4), 600);
    EXPECT_EQ(MapPrintQuality(&d.dm, 0), 600);
    d.dm.dmPrintQuality = 1200;
    EXPECT_EQ(MapPrintQuality(&d.dm, 0), 600);
    d.dm.dmPrintQuality = -2;
    EXPECT_EQ(MapPrintQuality(&d.dm, 0), 300);
}

TEST_F(MergeTest, OlderDevmodeVersionTakesTheSmallerSizes) {
    DriverDevmode working = defaults();
    working.dm.dmCopies = 7;
    working.dmReverseOrder = 1;
    // An application's 0x400 devmode: 212 public bytes and 16 private ones.
    std::vector<uint8_t> in(212 + 16, 0xEE);
    put16(in, 64, 0x400);
    put16(in, 66, 0x0100);
    put16(in, 68, 212);
    put16(in, 70, 16);
    std::vector<uint8_t> out(348, 0xCC);
    // CopyDevmodeOut keeps the application's header (0x400, 212 public and 16 private bytes,
    // driver version 0x0100) and fills the fields from the working record. The working record's
    // private part starts at 220, its own dmSize.
    EXPECT_TRUE(CopyDevmodeOut(&working, reinterpret_cast<DEVMODEW*>(in.data()), reinterpret_cast<DEVMODEW*>(out.data())));
    const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(o->dmSpecVersion, 0x400);
    EXPECT_EQ(o->dmSize, 212);
    EXPECT_EQ(o->dmDriverExtra, 16);
    EXPECT_EQ(o->dmDriverVersion, 0x0100);
    EXPECT_EQ(o->dmCopies, 7);
    // The private part follows the 212 public bytes; nothing beyond 16 bytes of it is written.
    EXPECT_EQ(std::memcmp(out.data() + 212, reinterpret_cast<const uint8_t*>(&working) + 220, 16), 0);
    EXPECT_EQ(out[212 + 16], 0xCC);

    // And back: the 0x400 record converted into a 0x401 one.
    DriverDevmode back = defaults();
    // ConvertDevmodeVersion returns the bytes it read, 212 + 16 = 228, and gives the result the
    // 0x401 header of 220 and 128 bytes. A null source gives -1.
    EXPECT_EQ(ConvertDevmodeVersion(o, &back.dm), 212 + 16);
    EXPECT_EQ(back.dm.dmSpecVersion, 0x401);
    EXPECT_EQ(back.dm.dmSize, 220);
    EXPECT_EQ(back.dm.dmDriverExtra, 128);
    EXPECT_EQ(back.dm.dmCopies, 7);
    EXPECT_EQ(ConvertDevmodeVersion(nullptr, &back.dm), -1);
}

}  // namespace
