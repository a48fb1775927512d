/*
 * Checks the platform base layer piece by piece. Windows-style paths are mapped onto host paths
 * under the test root, refused when they climb out of it, and resolved against a current
 * directory. Machine settings are read from and written to the [Machine] section of machine.ini.
 * The tick clock, per-thread last error, wide-string helpers, debug output and module loader each
 * act as the Windows calls they mirror. Tests that touch files hold a TestRoot and build their
 * expected host paths from its path().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

TEST(PathTranslation, MapsDrivesSeparatorsAndCase) {
    TestRoot root;
    // The drive letter becomes a lower-case directory and backslashes become separators; nothing
    // named Portshare.log exists yet, so the name keeps the caller's spelling.
    auto p = machine::hostPath("c:\\Portshare.log");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, root.path() / "c" / "Portshare.log");

    // An existing name is found whatever the case the caller spells it in.
    fs::create_directories(root.path() / "c" / "WINNT" / "System32");
    // Mixed slashes and case still land on the directories made above, spelled as on disk; x.ini
    // does not exist, so it keeps its spelling.
    auto q = machine::hostPath("C:/winnt\\SYSTEM32\\x.ini");
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, root.path() / "c" / "WINNT" / "System32" / "x.ini");

    // The "." and ".." parts are folded before mapping: data\.\a\..\b.txt leaves data\b.txt under
    // "d".
    auto d = machine::hostPath("D:\\data\\.\\a\\..\\b.txt");
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, root.path() / "d" / "data" / "b.txt");
}

TEST(PathTranslation, RefusesPathsThatLeaveTheRoot) {
    TestRoot root;
    for (const char* bad : {"c:\\..\\registry.db", "c:\\a\\..\\..\\x", "..\\..\\etc\\passwd", "\\\\.\\MeskEcp1"}) {
        // Cleared first, so a nonzero value afterwards can only come from hostPath's refusal.
        SetLastError(0);
        EXPECT_FALSE(machine::hostPath(bad)) << bad;
        EXPECT_NE(GetLastError(), 0u) << bad;
    }
}

TEST(PathTranslation, RelativePathsFollowTheCurrentDirectory) {
    TestRoot root;
    fs::create_directories(root.path() / "c" / "Work");
    ASSERT_TRUE(machine::setCurrentDirectory("c:\\work"));
    // The current directory reads back with the drive letter upper-cased and the directory's case
    // as on disk.
    EXPECT_EQ(machine::currentDirectory(), "C:\\Work");
    EXPECT_EQ(*machine::hostPath("f.txt"), root.path() / "c" / "Work" / "f.txt");
    EXPECT_FALSE(machine::setCurrentDirectory("c:\\missing"));
    ASSERT_TRUE(machine::setCurrentDirectory("c:\\"));
}

// Keys are looked up without regard to case, and a missing key yields the caller's default.
TEST(MachineSettings, PlatformDefaultsToWindows2000) {
    TestRoot root;
    EXPECT_EQ(machine::platform(), machine::Platform::Windows2000);
    machine::setSetting("Platform", "NT4");
    EXPECT_EQ(machine::platform(), machine::Platform::WindowsNT4);
    EXPECT_EQ(machine::setting("platform", "x"), "NT4");
    EXPECT_EQ(machine::setting("Other", "dflt"), "dflt");
}

// machine.ini is read and written by the one INI reader: only its
// [Machine] section counts, with the INI rules for blanks, quotes and
// comments, and a write keeps every other line.
TEST(MachineSettings, AreTheMachineSectionOfAnIniFile) {
    TestRoot root;
    {
        std::ofstream out(root.path() / "machine.ini", std::ios::binary);
        // Only the [Machine] section counts here: User under [Other] is ignored, the ";" line is a
        // comment, the blanks around "Ann" are trimmed, and the quotes around 9x are dropped.
        out << "[Other]\r\nUser=Guest\r\n[Machine]\r\n; who works here\r\n  User = Ann \r\nPlatform=\"9x\"\r\n";
    }
    EXPECT_EQ(machine::setting("User", "x"), "Ann");
    EXPECT_EQ(machine::platform(), machine::Platform::Windows9x);
    machine::setSetting("Country", "49");
    // Rewriting User replaces its line in place, spelled "user=Bob" as written. Country, which did
    // not exist, is appended after the section's last line.
    machine::setSetting("user", "Bob");
    EXPECT_EQ(machine::setting("Country", "1"), "49");
    EXPECT_EQ(machine::setting("User", "x"), "Bob");
    std::ifstream in(root.path() / "machine.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[Other]\r\nUser=Guest\r\n[Machine]\r\n; who works here\r\nuser=Bob\r\nPlatform=\"9x\"\r\n"
                    "Country=49\r\n");
}

TEST(Clock, VirtualClockAdvancesBySleepWithoutWaiting) {
    // Starts the clock at 5000; Sleep(20000) moves it to 25000 without waiting, and advance(5)
    // adds another 5.
    ScopedVirtualClock vc(5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(20000);
    EXPECT_EQ(GetTickCount(), 25000u);
    vc.clock().advance(5);
    EXPECT_EQ(GetTickCount(), 25005u);
}

TEST(LastError, IsPerThread) {
    SetLastError(87);
    DWORD seen = 1;
    std::thread t([&] {
        seen = GetLastError();
        SetLastError(5);
    });
    t.join();
    // The new thread starts with 0, not the 87 set here, and its own 5 leaves this thread's value
    // alone.
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(WideStrings, RoundTripAndBoundedCopies) {
    // The text holds a three-byte and a four-byte UTF-8 sequence; the second becomes a surrogate
    // pair in UTF-16 and must come back unchanged.
    std::u16string w = toWide("Torvane K3820 \xE2\x82\xAC \xF0\x9F\x96\xA8");
    EXPECT_EQ(toUtf8(w), "Torvane K3820 \xE2\x82\xAC \xF0\x9F\x96\xA8");
    WCHAR buf[4];
    // A capacity of 4 holds 3 characters plus the terminator, and the count copied is returned.
    EXPECT_EQ(wcsCopyBounded(buf, 4, u"abcdef"), 3u);
    EXPECT_EQ(std::u16string(buf), u"abc");
    char small[1];
    EXPECT_EQ(strCopyBounded(small, 1, "x"), 0u);
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(wcsEqualNoCase(u"Software\\Portshare", u"SOFTWARE\\portshare"));
    // A byte that cannot start UTF-8 becomes U+FFFD, and the text after it is kept.
    EXPECT_EQ(toWide("\xFF" "a"), u"\uFFFD" u"a");
}

TEST(Debug, OutputGoesToTheNamedFile) {
    TestRoot root;
    auto file = root.path() / "debug.txt";
    setenv("K3820_DEBUG", file.c_str(), 1);
    OutputDebugStringA("Portshare : one\n");
    OutputDebugStringW(u"PrtDrv : two\n");
    // Once the variable is unset, output such as "lost" no longer reaches the file.
    unsetenv("K3820_DEBUG");
    OutputDebugStringA("lost\n");
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "Portshare : one\nPrtDrv : two\n");
}

TEST(Modules, LoadsByOriginalNameWithoutCase) {
    TestRoot root;
    HMODULE m = LoadLibraryA("SAMPLEMOD.DLL");
    ASSERT_NE(m, 0u);
    // A second load of the same module yields the same handle and adds a reference. That is why
    // the first two FreeLibrary calls below succeed and the third fails.
    EXPECT_EQ(LoadLibraryW(u"samplemod.dll"), m);  // same module, one more reference
    auto fn = procAs<int (*)()>(m, "SampleAnswer");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}
