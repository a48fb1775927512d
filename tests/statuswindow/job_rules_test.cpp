// The port text of the Status page, the dry-time picture and the job
// notification record.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/job_notification.h"
#include "statuswindow/job_dialogs.h"
#include "statuswindow/program.h"

using namespace sw;

// The second literal is "x", three backslashes, "server\queue"; the text shown starts at the
// second backslash, and a port without backslashes is shown as it is.
TEST(PortText, ShownFromTheSecondOfThreeBackslashes) {
    EXPECT_EQ(portDisplayText("USB001"), "USB001");
    EXPECT_EQ(portDisplayText("x\\\\\\server\\queue"), "\\\\server\\queue");
}

// 60 characters with backslashes at 20 and 42: one blank is inserted before the one at 42, giving
// 61 characters.
TEST(PortText, LongTextsGetABlankToWrapAt) {
    std::string t(60, 'a');
    t[20] = '\\';
    t[42] = '\\';
    std::string shown = portDisplayText(t);
    EXPECT_EQ(shown.size(), 61u);
    EXPECT_EQ(shown.substr(42, 2), " \\");
    // With a single backslash at 20, index 40 holds a blank and the backslash stays at 20.
    std::string u(60, 'a');
    u[20] = '\\';
    shown = portDisplayText(u);
    EXPECT_EQ(shown[40], ' ');
    EXPECT_EQ(shown[20], '\\');
    // A blank early enough is left to wrap at.
    std::string v(60, 'a');
    v[10] = ' ';
    EXPECT_EQ(portDisplayText(v), v);
    // Longer than 93: cut to 90 followed by "...".
    std::string w(120, 'b');
    shown = portDisplayText(w);
    EXPECT_EQ(shown.size(), 93u);
    EXPECT_EQ(shown.substr(90), "...");
}

// At 0 of 10 the square is 60 wide at (450, 80); at 5 of 10 it is 30 wide at (465, 95), its centre
// still at (480, 110); past the total its side is 0.
TEST(DryTime, PictureShrinksTowardsItsCentre) {
    int x, y, side;
    dryTimeSquare(0, 10, &x, &y, &side);
    EXPECT_EQ(x, 450);
    EXPECT_EQ(y, 80);
    EXPECT_EQ(side, 60);
    dryTimeSquare(5, 10, &x, &y, &side);
    EXPECT_EQ(x, 465);
    EXPECT_EQ(y, 95);
    EXPECT_EQ(side, 30);
    dryTimeSquare(12, 10, &x, &y, &side);
    EXPECT_EQ(side, 0);
}

// Layout of the 544-byte record: printer name in UTF-16 little-endian at 0, job id little-endian
// at 256, port at 260, text at 520, paper source at 528, total pages at 534 and dry seconds at
// 540; decoding refuses 543 bytes.
TEST(JobNotificationRecord, FieldsAtTheirOffsets) {
    JobNotification n = makeJobNotification(u"Torvane K3820", 0x11223344, u"USB001,USB002");
    std::memcpy(n.text, "OPEN", 5);
    n.paperSource = 4;
    n.totalPages = 12;
    n.drySeconds = 0x0A0B0C0D;
    uint8_t bytes[544];
    encodeJobNotification(n, bytes);
    EXPECT_EQ(bytes[0], 'T');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[256], 0x44);
    EXPECT_EQ(bytes[259], 0x11);
    EXPECT_EQ(bytes[260], 'U');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 520), 4), "OPEN");
    EXPECT_EQ(bytes[528], 4);
    EXPECT_EQ(bytes[534], 12);
    EXPECT_EQ(bytes[540], 0x0D);
    JobNotification back{};
    ASSERT_TRUE(decodeJobNotification(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.jobId, 0x11223344u);
    EXPECT_EQ(back.drySeconds, 0x0A0B0C0Du);
    EXPECT_FALSE(decodeJobNotification(bytes, 543, &back));
}
