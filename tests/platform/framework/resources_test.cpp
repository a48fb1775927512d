// Version tables compiled into a program, read back by file name; raw
// resources by type and id; the program's file name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's count of the bytes allocated and not freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/framework/resources.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

// Bytes the heap holds for the program now (the sanitizer's count where it
// replaces the allocator: memory it keeps back after a free is not counted).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class Resources : public Framework {};

TEST_F(Resources, VersionTableAnswersFixedInfoStringsAndTranslation) {
    VersionTable v;
    v.fileVersion[0] = 2;
    v.fileVersion[1] = 10;
    v.fileVersion[2] = 0;
    v.fileVersion[3] = 7;
    v.strings = {{"FileVersion", "2.10.0.7"}, {"ProductName", "K3820 All-In-One"}};
    registerVersion("tvnk3820.exe", v);
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeA("C:\\Program Files\\Torvane\\TVNK3820.EXE", &handle);
    EXPECT_EQ(handle, 0u);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    EXPECT_FALSE(GetFileVersionInfoA("tvnk3820.exe", 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfoA("tvnk3820.exe", 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "2.10.0.7");
    EXPECT_EQ(length, 9u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\stringfileinfo\\040904b0\\productname", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "K3820 All-In-One");
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x0002000Au);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000007u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const BYTE* t = static_cast<const BYTE*>(value);
    EXPECT_EQ(t[0] | (t[1] << 8), 0x0409);
    EXPECT_EQ(t[2] | (t[3] << 8), 0x04B0);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\Comments", &value, &length));
    EXPECT_EQ(GetFileVersionInfoSizeA("other.exe", &handle), 0u);
    // A block cut short in its entries answers nothing beyond its end.
    std::vector<BYTE> cut(block.begin(), block.begin() + 80);
    cut[4] = 80;
    cut[5] = cut[6] = cut[7] = 0;
    EXPECT_FALSE(VerQueryValueA(cut.data(), "\\StringFileInfo\\040904B0\\ProductName", &value, &length));
}

TEST_F(Resources, RawResourcesAndModuleFileNames) {
    registerResource(7, 261, 213, {1, 2, 3});
    HRSRC r = FindResourceA(7, MAKEINTRESOURCEA(213), MAKEINTRESOURCEA(261));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(SizeofResource(7, r), 3u);
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(7, r)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(FindResourceA(7, "#213", MAKEINTRESOURCEA(261)), r);
    EXPECT_EQ(FindResourceA(8, MAKEINTRESOURCEA(213), MAKEINTRESOURCEA(261)), 0u);
    EXPECT_EQ(FindResourceA(7, MAKEINTRESOURCEA(213), RT_BITMAP), 0u);

    registerModuleFile(7, "C:\\Program Files\\Torvane\\tvnk3820.exe");
    char name[260];
    EXPECT_EQ(GetModuleFileNameA(7, name, sizeof name), std::strlen("C:\\Program Files\\Torvane\\tvnk3820.exe"));
    EXPECT_STREQ(name, "C:\\Program Files\\Torvane\\tvnk3820.exe");
    char small[8];
    EXPECT_EQ(GetModuleFileNameA(7, small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "C:\\Prog");
    ASSERT_GT(GetModuleFileNameA(0, name, sizeof name), 0u);
    std::string own = name;
    EXPECT_NE(own.find("framework_tests.exe"), std::string::npos) << own;
}

TEST_F(Resources, RegisteringAgainReplacesTheResourceAndKeepsMemoryFlat) {
    registerResource(7, 261, 300, {1, 2, 3});
    const HRSRC r = FindResourceA(7, MAKEINTRESOURCEA(300), MAKEINTRESOURCEA(261));
    const void* first = LockResource(LoadResource(7, r));
    // The same bytes again: nothing changes, what was handed out stays.
    registerResource(7, 261, 300, {1, 2, 3});
    EXPECT_EQ(LockResource(LoadResource(7, r)), first);
    // Other bytes: the same handle answers them.
    registerResource(7, 261, 300, {9, 8});
    EXPECT_EQ(FindResourceA(7, MAKEINTRESOURCEA(300), MAKEINTRESOURCEA(261)), r);
    ASSERT_EQ(SizeofResource(7, r), 2u);
    EXPECT_EQ(static_cast<const BYTE*>(LockResource(LoadResource(7, r)))[0], 9);

    // A program registering a 32 KB picture 1,000 times over, each time
    // other bytes: the heap holds one, not a thousand (32 MB).
    std::vector<BYTE> picture = makeDib(64, 128, std::vector<uint32_t>(64 * 128, 0x336699));
    registerBitmap(7, 301, picture);
    const size_t before = heapInUse();
    for (int i = 0; i < 1000; ++i) {
        picture[100] = BYTE(i);
        picture[101] = BYTE(i >> 8);
        registerBitmap(7, 301, picture);
    }
    EXPECT_LT(heapInUse(), before + 1024 * 1024);
    HBITMAP b = LoadBitmapA(7, MAKEINTRESOURCEA(301));
    EXPECT_NE(b, HBITMAP(0));
    DeleteObject(b);
}

}  // namespace
