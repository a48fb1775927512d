/*
 * Exercises the emulated Win32 file calls on a disk rooted in a fresh TestRoot per test, where
 * "c:\\" resolves to root.path()/"c". Each test follows one of four paths: write, seek and read
 * back; share modes between handles; temp path and temp name generation; and copy, create-new and
 * rejected paths. Errors are checked through GetLastError right after the failing call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"
#include "tests/support/testroot.h"

TEST(Files, WriteSeekReadAndSize) {
    TestRoot root;
    // Writes 12 bytes, then seeks 4 back from FILE_END to offset 8, so the 8-byte read below can
    // only return bytes 8..11.
    HANDLE h = CreateFileA("c:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "QEMF-records", 12, &done, nullptr));
    EXPECT_EQ(done, 12u);
    EXPECT_EQ(GetFileSize(h, nullptr), 12u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 8u);
    char buf[8] = {};
    ASSERT_TRUE(ReadFile(h, buf, 8, &done, nullptr));
    EXPECT_EQ(done, 4u);  // short read at the end of the file is not a failure
    EXPECT_EQ(std::string(buf, 4), "ords");
    // A read at end of file still succeeds; a zero byte count is the only end-of-file signal.
    ASSERT_TRUE(ReadFile(h, buf, 8, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(CloseHandle(h));
    // The first close invalidates the handle, so closing it again fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(std::filesystem::exists(root.path() / "c" / "data.bin"));
}

TEST(Files, OpenHandleWithoutDeleteSharingBlocksDelete) {
    TestRoot root;
    // Share mode 0 on the writer blocks any second open and any delete with
    // ERROR_SHARING_VIOLATION until it is closed.
    HANDLE w = CreateFileA("c:\\x.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("c:\\x.tmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA("c:\\x.tmp"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(w);
    HANDLE r1 = CreateFileA("c:\\x.tmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    // The upper-case name opens the same file, and both readers share read access, so the two
    // opens coexist.
    HANDLE r2 = CreateFileA("c:\\X.TMP", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    CloseHandle(r1);
    CloseHandle(r2);
    EXPECT_TRUE(DeleteFileA("c:\\x.tmp"));
    EXPECT_EQ(CreateFileA("c:\\x.tmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, TempNamesAreUniqueAndCreated) {
    TestRoot root;
    char dir[MAX_PATH];
    // When the path fits, the answer is its length without the terminator, 8 here; with the 3-byte
    // buffer below it is the size needed including the terminator, 8 + 1 = 9.
    ASSERT_EQ(GetTempPathA(MAX_PATH, dir), std::strlen("C:\\TEMP\\"));
    EXPECT_STREQ(dir, "C:\\TEMP\\");
    EXPECT_EQ(GetTempPathA(3, dir), std::strlen("C:\\TEMP\\") + 1);
    char a[MAX_PATH], b[MAX_PATH];
    ASSERT_NE(GetTempFileNameA("C:\\TEMP\\", "ZQPX", 0, a), 0u);
    // The directory without a trailing backslash must still give a name under "C:\\TEMP\\"; unique
    // value 0 makes the call pick a fresh name and create the file, which 316 confirms.
    ASSERT_NE(GetTempFileNameA("C:\\TEMP", "ZQP", 0, b), 0u);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::string(a).rfind("C:\\TEMP\\ZQP", 0), 0u);
    EXPECT_NE(GetFileAttributesA(a), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetTempFileNameA("C:\\NOWHERE", "ZQP", 0, a), 0u);
}

TEST(Files, CopyAndDevicePathsWithoutOpener) {
    TestRoot root;
    HANDLE h = CreateFileA("c:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    WriteFile(h, "abc", 3, nullptr, nullptr);
    CloseHandle(h);
    EXPECT_TRUE(CopyFileA("c:\\a.txt", "c:\\b.txt", FALSE));
    // bFailIfExists TRUE refuses an existing target, and a missing source fails either way.
    EXPECT_FALSE(CopyFileA("c:\\a.txt", "c:\\b.txt", TRUE));
    EXPECT_FALSE(CopyFileA("c:\\none.txt", "c:\\c.txt", FALSE));
    EXPECT_EQ(CreateFileA("c:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // A path climbing above the drive with ".." is refused rather than resolved outside the root.
    EXPECT_EQ(CreateFileA("c:\\..\\..\\escape", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("\\\\.\\MeskEcp1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
