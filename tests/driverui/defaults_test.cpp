// Defaults of the settings record against hand-built 348-byte images, and
// the letter-country rule.
#include <cstring>

#include "driverui/devmode_rules.h"
#include "tests/driverui/fixture.h"

namespace {

class DefaultsTest : public DriverUiTest {};

// The record is zeroed first, so any byte `Get_Defaults` leaves unwritten reads as 0 in the byte
// comparison. The return value is TRUE for country "1" and FALSE for "49".
TEST_F(DefaultsTest, LetterAndA4RecordsMatchTheirImages) {
    for (bool letter : {true, false}) {
        setCountry(letter ? "1" : "49");
        DriverDevmode d;
        std::memset(&d, 0, sizeof d);
        EXPECT_EQ(Get_Defaults(&d), letter ? TRUE : FALSE);
        EXPECT_EQ(bytesOf(d), expectedDefaults(letter)) << "letter=" << letter;
        EXPECT_TRUE(hasValidPrivatePart(&d.dm));
    }
}

TEST_F(DefaultsTest, LetterCountries) {
    struct Case {
        const char* code;
        bool letter;
        int number;
    } cases[] = {{"1", true, 1},      {"2", true, 2},       {"50", true, 50},   {"52", true, 52},
                 {"55", false, 55},   {"59", true, 59},     {"60", false, 60},  {"49", false, 49},
                 {"500", true, 500},  {"501", true, 501},   {"599", true, 599}, {"600", false, 600},
                 {"7", false, 7},     {"", false, 0}};
    // The code is read as a number, and an empty string gives 0. Letter countries in this table
    // are 1, 2, 50, 52, 59 and 500–599, but not 55, 60, 49, 7 or 600.
    for (const auto& c : cases) {
        setCountry(c.code);
        EXPECT_EQ(isUSA() != 0, c.letter) << c.code;
        EXPECT_EQ(GetCountryCode(), c.number) << c.code;
    }
}

// Starting from valid defaults, each case spoils exactly one mark. Any single spoiled mark must
// make the private part invalid. Signatures are flipped by XOR 1, so each differs by one bit.
TEST_F(DefaultsTest, ValidityNeedsEveryMark) {
    DriverDevmode base;
    std::memset(&base, 0, sizeof base);
    Get_Defaults(&base);
    struct Case {
        const char* what;
        void (*spoil)(DriverDevmode&);
    } cases[] = {
        {"spec version", [](DriverDevmode& d) { d.dm.dmSpecVersion = 0x400; }},
        {"size", [](DriverDevmode& d) { d.dm.dmSize = 212; }},
        {"extra", [](DriverDevmode& d) { d.dm.dmDriverExtra = 127; }},
        {"layout", [](DriverDevmode& d) { d.dmPrivateLayout = 311; }},
        {"signature 1", [](DriverDevmode& d) { d.dmSignature ^= 1; }},
        {"signature 2", [](DriverDevmode& d) { d.dmSignature2 ^= 1; }},
        {"signature 3", [](DriverDevmode& d) { d.dmSignature3 ^= 1; }},
    };
    for (const auto& c : cases) {
        DriverDevmode d = base;
        c.spoil(d);
        EXPECT_FALSE(hasValidPrivatePart(&d.dm)) << c.what;
    }
}

}  // namespace

#include <filesystem>

#include "driverui/library.h"
#include "driverui/resources.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"

extern "C" BOOL DllInitialize(HMODULE module, DWORD reason, void* reserved);

namespace {

class LibraryTest : public DriverUiTest {};

TEST_F(LibraryTest, ResourceLibraryComesFromTheLibrarysFolder) {
    WCHAR text[64];
    // Returns the number of characters copied. A 3-character buffer holds 2 and a terminator, and
    // an unknown id returns 0.
    EXPECT_EQ(LoadResourceString(18, text, 64), 15);
    EXPECT_EQ(toUtf8(text), "A4 210 x 297 mm");
    EXPECT_EQ(LoadResourceString(18, text, 3), 2) << "cut to the buffer, terminated";
    EXPECT_EQ(toUtf8(text), "A4");
    EXPECT_EQ(LoadResourceString(9999, text, 64), 0);
    DWORD size = 0;
    const auto* dib = static_cast<const uint8_t*>(FindBitmapResource(1181, &size));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib[0], 40) << "a packed bitmap starts with its 40-byte header";
    // The packed bitmap's size is its 40-byte header plus 8 and 128 more bytes, 176 in total.
    EXPECT_EQ(size, 40u + 8 + 128);
    EXPECT_NE(FindBitmapResource(1182, &size), nullptr);
    EXPECT_EQ(ownString(IDS_UPDATECONTROL), "UpdateControl");
    EXPECT_EQ(ownString(IDS_PERMISSION), "Permission");

    // Without the resource library the library cannot start.
    EXPECT_TRUE(DllInitialize(0, DLL_PROCESS_DETACH, nullptr));
    auto lib = machine::hostPath(machine::driverDirectory() + "\\2\\KT38STRN.DLL");
    std::filesystem::remove(*lib);
    EXPECT_FALSE(DllInitialize(0, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(LoadResourceString(18, text, 64), 0);
    installModule("KT38STRN.so", machine::driverDirectory() + "\\2", "KT38STRN.DLL");
    EXPECT_TRUE(DllInitialize(0, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(LoadResourceString(18, text, 64), 15);
}

}  // namespace
