/*
 * Tests the process and object layer behind the platform calls: splitting and quoting command
 * lines, the table of in-process program handlers that CreateProcessA, WinExec and ShellExecuteA
 * consult, real child processes started from a peer binary, named shared sections, events,
 * mutexes, moveable global memory, version reporting and the global atom table. Most tests make a
 * TestRoot first, and shared sections and drive paths follow that root, so a test sees only what
 * it creates. Several tests start ipc_testpeer.exe and coordinate with it through named events, a
 * shared section or its exit code. ProgramMap clears the handler table and the start log before
 * each of its tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/globalmem.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/ipc/sync.h"
#include "platform/ipc/version.h"
#include "tests/support/testroot.h"

namespace {

// Pairs one command line with the exact argument vector splitCommandLine must return for it.
struct Split {
    const char* line;
    std::vector<std::string> args;
};

TEST(CommandLine, SplitsWithThePlatformQuotingRules) {
    // Inside arguments a run of backslashes counts only before a quote, while the first word ends
    // at the first blank outside quotes and takes backslashes literally; an unclosed quote runs to
    // the end of the line.
    const Split cases[] = {
        {"romflash.exe /silent", {"romflash.exe", "/silent"}},
        {"\"C:\\Program Files\\a.exe\" /x", {"C:\\Program Files\\a.exe", "/x"}},
        {"a.exe \"two words\"  b\t c", {"a.exe", "two words", "b", "c"}},
        {"a.exe a\\\"b", {"a.exe", "a\"b"}},                 // odd backslashes: literal quote
        {"a.exe a\\\\\"b c\"", {"a.exe", "a\\b c"}},          // even: backslashes halved, quote opens
        {"a.exe a\\b\\\\c", {"a.exe", "a\\b\\\\c"}},          // backslashes not before a quote stay
        {"a.exe \"say \"\"hi\"\"\"", {"a.exe", "say \"hi\""}},// doubled quote inside quoting
        {"a.exe \"\"", {"a.exe", ""}},                       // an empty argument
        {"C:\\dir\\x\\\"y.exe z", {"C:\\dir\\x\\\"y.exe", "z"}}, // the program word knows no escapes
        {"\"unterminated prog", {"unterminated prog"}},
        {"a.exe \"open end", {"a.exe", "open end"}},
    };
    // Streaming the line on failure names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(ipc::splitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, TailAndQuotingRoundTrip) {
    // commandTail drops the program word, quoted or not, and the blanks after it; a line with no
    // arguments gives an empty tail.
    EXPECT_EQ(ipc::commandTail("romflash.exe   /silent x"), "/silent x");
    EXPECT_EQ(ipc::commandTail("\"C:\\a b\\tvnk3820.exe\" /shutdown"), "/shutdown");
    EXPECT_EQ(ipc::commandTail("prog"), "");
    // Each argument, quoted and appended after a program word, must split back into exactly one
    // argument equal to the input, including the empty string, a trailing backslash and
    // backslashes before a quote.
    for (std::string arg : {"plain", "two words", "q\"uote", "trail\\", "dir\\ x\\", "", "\\\\\"x"}) {
        std::string line = "p.exe " + ipc::quoteArgument(arg);
        auto args = ipc::splitCommandLine(line);
        ASSERT_EQ(args.size(), 2u) << line;
        EXPECT_EQ(args[1], arg) << line;
    }
}

class ProgramMap : public ::testing::Test {
protected:
    // TearDown clears only the handlers, so the start log left by a test lasts until the next
    // SetUp clears it.
    void SetUp() override {
        ipc::clearPrograms();
        ipc::clearProgramStarts();
    }
    void TearDown() override { ipc::clearPrograms(); }
    TestRoot root;
};

// The handler is registered as "Portshare.exe" but is found for an upper-case name inside a system
// folder, so matching is by file name, ignores case and ignores the folder; its return value of 3
// becomes the exit code.
TEST_F(ProgramMap, RecordedProgramsByOriginalNameWhateverTheFolder) {
    std::vector<ipc::ProgramStart> seen;
    ipc::registerProgram("Portshare.exe", [&](const ipc::ProgramStart& s) {
        seen.push_back(s);
        return DWORD{3};
    });
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    char cmd[] = "\"C:\\WINNT\\system32\\PORTSHARE.EXE\" -u";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, "C:\\WINNT", &si, &pi));
    // A zero-timeout wait already succeeds, so the handler has finished by the time CreateProcessA
    // returns.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // Unquoted with blanks: tried word by word as the platform does.
    EXPECT_GT(WinExec("C:\\Program Files\\Torvane\\portshare.exe -i", SW_SHOWNORMAL), 31u);
    EXPECT_EQ(ShellExecuteA(0, "open", "portshare", "-x \"a b\"", nullptr, SW_SHOW), 42u);

    // Each of the three calls reached the handler once, and each start records its arguments, show
    // command, directory, the call that made it and the verb.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].args, (std::vector<std::string>{"C:\\WINNT\\system32\\PORTSHARE.EXE", "-u"}));
    EXPECT_EQ(seen[0].showCommand, SW_HIDE);
    EXPECT_EQ(seen[0].currentDirectory, "C:\\WINNT");
    EXPECT_EQ(seen[1].program, "C:\\Program Files\\Torvane\\portshare.exe");
    EXPECT_EQ(seen[1].how, "WinExec");
    // The first argument stays as written, without folder or extension, although the lookup still
    // found the handler.
    EXPECT_EQ(seen[2].args, (std::vector<std::string>{"portshare", "-x", "a b"}));
    EXPECT_EQ(seen[2].verb, "open");
    EXPECT_EQ(ipc::programStarts().size(), 3u);
}

// With no handler, CreateProcessA fails and sets ERROR_FILE_NOT_FOUND, WinExec returns that same
// code as its result, and ShellExecuteA on a document returns SE_ERR_NOASSOC.
TEST_F(ProgramMap, UnknownProgramsAndDocuments) {
    PROCESS_INFORMATION pi{};
    char cmd[] = "nosuchprogram.exe /x";
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("nosuchprogram.exe", SW_HIDE), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ShellExecuteA(0, "open", "C:\\help\\k3820.htm", nullptr, nullptr, SW_SHOW), SE_ERR_NOASSOC);

    std::string opened;
    // A "*.htm" entry matches documents by extension, and the handler receives the document path
    // as the program.
    ipc::registerProgram("*.htm", [&](const ipc::ProgramStart& s) {
        opened = s.program;
        return DWORD{0};
    });
    EXPECT_GT(ShellExecuteA(0, "open", "C:\\help\\k3820.htm", nullptr, nullptr, SW_SHOW), 32u);
    EXPECT_EQ(opened, "C:\\help\\k3820.htm");
    EXPECT_EQ(ShellExecuteA(0, "open", "http://www.example.com/k3820", nullptr, nullptr, SW_SHOW), SE_ERR_NOASSOC);
    // An entry ending in a colon matches by URL scheme, and the handler receives the whole URL.
    ipc::registerProgram("http:", [&](const ipc::ProgramStart& s) {
        opened = s.program;
        return DWORD{0};
    });
    EXPECT_GT(ShellExecuteA(0, "open", "http://www.example.com/k3820", nullptr, nullptr, SW_SHOW), 32u);
    EXPECT_EQ(opened, "http://www.example.com/k3820");
    // None of the starts above may leave a handle open.
    EXPECT_EQ(openHandleCount(), 0u);
}

// With no handler registered, a name that programBinary resolves runs as a real child; the drive,
// folder and letter case in the command do not stop it from matching.
TEST_F(ProgramMap, RealProgramGetsItsCommandLineShowCommandAndDirectory) {
    ASSERT_FALSE(ipc::programBinary("ipc_testpeer.exe").empty()) << "K3820_BIN_PATH";
    machine::hostPath("C:\\WINNT\\x");  // make sure drive C: exists
    // C:\WINNT becomes the child's current directory, so its host folder is made first.
    std::filesystem::create_directories(root.path() / "c" / "WINNT");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    char cmd[] = "\"D:\\somewhere\\IPC_TestPeer.exe\" report 7 \"two words\"";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, "C:\\WINNT", &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // The peer writes four lines to C:\peer-report.txt: its raw command line, each argument in
    // brackets, its show command as a number (SW_HIDE is 0) and its current directory; its exit
    // code matches the 7 given after "report".
    std::ifstream in(root.path() / "c" / "peer-report.txt");
    std::string line, args, show, cwd;
    std::getline(in, line);
    std::getline(in, args);
    std::getline(in, show);
    std::getline(in, cwd);
    EXPECT_EQ(line, cmd);
    EXPECT_EQ(args, "[report][7][two words]");
    EXPECT_EQ(show, "0");
    EXPECT_EQ(cwd, "C:\\WINNT");
}

// A sleeping peer is still running, so it reports STILL_ACTIVE and a zero wait times out; once
// terminated, its handle is signalled, it is no longer alive and a second terminate fails.
TEST_F(ProgramMap, TerminateProcessSetsTheExitCode) {
    PROCESS_INFORMATION pi{};
    char cmd[] = "ipc_testpeer.exe sleep";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(ipc::processAlive(pi.dwProcessId, 0));
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// Initialiser for a new section: it sets the second word to 1 and leaves the first at zero, so a
// fresh section reads {0, 1}.
void initWords(void* base) { static_cast<DWORD*>(base)[1] = 1; }

TEST(SharedSection, SeenByTwoProcessesAndZeroedWhenTheLastOneEnded) {
    TestRoot root;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "peer-ready");
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "peer-go");
    auto* words = static_cast<DWORD*>(ipc::sectionAttach("t1", 64, initWords));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    // A second attach in the same process shares the mapping and runs no init.
    words[1] = 3;
    // A second attach in the same process returns the same address, so it also takes a second
    // reference.
    EXPECT_EQ(ipc::sectionAttach("t1", 64, initWords), words);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(ipc::sectionAttach("t1", 128), nullptr);  // another size
    // Two attaches need two detaches, so after this one the mapping stays and words is still
    // usable on the next line.
    ipc::sectionDetach(words);
    // sharedWord gives an atomic view of a word in the section; the peer is expected to read this
    // 5 and exit with it.
    ipc::sharedWord(words[0]).store(5);

    PROCESS_INFORMATION pi{};
    char cmd[] = "ipc_testpeer.exe section t1 9";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    // The peer writes the 9 from its command line into word 0 and then signals "peer-ready".
    EXPECT_EQ(ipc::sharedWord(words[0]).load(), 9u);

    // We leave while the peer stays: coming back finds the peer's data.
    ASSERT_TRUE(ipc::sectionDetach(words));
    EXPECT_FALSE(ipc::sectionAttached(words));
    // The mapping still exists, so the reattach runs no initialiser and word 1 keeps the 3 written
    // earlier.
    words = static_cast<DWORD*>(ipc::sectionAttach("t1", 64, initWords));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(words[1], 3u);

    // "peer-go" lets the waiting peer exit.
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 5u);  // the peer saw our 5
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // Last one out: the next attach starts from zeros and the initialiser.
    ipc::sectionDetach(words);
    words = static_cast<DWORD*>(ipc::sectionAttach("t1", 64, initWords));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    ipc::sectionDetach(words);
    CloseHandle(ready);
    CloseHandle(go);
}

TEST(SharedSection, FollowsTheMachineRoot) {
    DWORD* first;
    {
        TestRoot a;
        first = static_cast<DWORD*>(ipc::sectionAttach("t2", 64));
        ASSERT_NE(first, nullptr);
        first[0] = 77;
        // A second TestRoot changes the machine root, so the same name "t2" gives a different
        // zeroed section at another address.
        TestRoot b;
        auto* second = static_cast<DWORD*>(ipc::sectionAttach("t2", 64));
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(second[0], 0u);
        ipc::sectionDetach(second);
        ipc::sectionDetach(first);
    }
    // A section name that climbs out with ".." is refused.
    EXPECT_EQ(ipc::sectionAttach("../x", 64), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Events, AutoAndManualResetNamedAndTimeOutsOnTheMachineClock) {
    TestRoot root;
    // ScopedVirtualClock drives GetTickCount, which is what the 250 ms timeout check below
    // measures against.
    ScopedVirtualClock clock;
    HANDLE autoEv = CreateEventA(nullptr, FALSE, TRUE, "ev-auto");
    ASSERT_NE(autoEv, 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Creating an existing name returns the same object and sets ERROR_ALREADY_EXISTS; its reset
    // and initial-state arguments are ignored, so the wait on again takes the auto-reset signal
    // and autoEv then times out.
    HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "ev-auto");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // same object, still auto-reset
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);

    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(autoEv, 250), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 250u);

    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    HANDLE both[2] = {autoEv, manual};
    // Wait-any with neither event set times out; once the manual event is set it returns index 1,
    // and wait-all still times out while the auto event is clear.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(autoEv);
    // Wait-all succeeds once both are set and consumes only the auto-reset event, which the next
    // wait confirms.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);

    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "ev-missing"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A name already held by an event cannot be reused for a mutex.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "ev-auto"), 0u);  // the name is an event's
    EXPECT_EQ(WaitForSingleObject(0x4444, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // The name goes with the last handle.
    CloseHandle(autoEv);
    CloseHandle(again);
    // Once both handles to "ev-auto" are closed, the name can no longer be opened.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "ev-auto"), 0u);
    CloseHandle(manual);
}

TEST(Events, AnotherThreadWakesAnInfiniteWait) {
    TestRoot root;
    // The "Global\" prefix is dropped, so the thread's "AnimTray" opens the same event; if the set
    // happens before the wait, the auto-reset event stays signalled until the wait takes it.
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, "Global\\AnimTray");
    std::thread setter([] {
        HANDLE mine = OpenEventA(EVENT_MODIFY_STATE, FALSE, "AnimTray");
        SetEvent(mine);
        CloseHandle(mine);
    });
    EXPECT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(ev);
}

TEST(Mutexes, OwnershipRecursionAndAbandonment) {
    TestRoot root;
    // The creator owns the mutex from the start, so its own zero wait raises the recursion count
    // to 2.
    HANDLE m = CreateMutexA(nullptr, TRUE, "mx");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion
    // Another thread can neither acquire the owned mutex nor release it.
    std::thread other([] {
        HANDLE mine = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "mx");
        EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(mine));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        CloseHandle(mine);
    });
    other.join();
    // Two releases balance the creation and the wait, so a third fails.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    CloseHandle(m);

    // A process that ends holding a mutex leaves it abandoned.
    HANDLE held = CreateMutexA(nullptr, FALSE, "mx-peer");
    PROCESS_INFORMATION pi{};
    char cmd[] = "ipc_testpeer.exe mutex mx-peer";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(held, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(held));
    EXPECT_EQ(WaitForSingleObject(held, 0), WAIT_OBJECT_0);
    ReleaseMutex(held);
    CloseHandle(held);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(GlobalMemory, HandlesLocksAndInjectedFailures) {
    // GHND is GMEM_MOVEABLE with GMEM_ZEROINIT, so the block starts zeroed and the handle falls in
    // the range checked below.
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, 0u);
    EXPECT_GE(h, 0x10000000u);
    EXPECT_LT(h, 0x20000000u);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 0);
    p[0] = 0xAB;
    // Locking again returns the same pointer and raises the lock count to 2; the first unlock
    // returns TRUE, the second returns FALSE with ERROR_SUCCESS as the count reaches zero, and a
    // third gives ERROR_NOT_LOCKED.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    // Growing an unlocked block keeps the handle, keeps the byte already written and zeroes the
    // new tail.
    ASSERT_EQ(GlobalReAlloc(h, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[0], 0xAB);
    EXPECT_EQ(p[3999], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    GlobalUnlock(h);
    // GlobalFree returns 0 on success and gives the handle back when it is already freed; a freed
    // handle no longer locks.
    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(h), nullptr);

    // Only the next allocation fails, so the zero-size fixed block right after succeeds and locks
    // to a non-null pointer.
    ipc::failNextGlobalAllocs(1);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 10), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HGLOBAL ok = GlobalAlloc(GMEM_FIXED, 0);
    EXPECT_NE(ok, 0u);
    EXPECT_NE(GlobalLock(ok), nullptr);
    GlobalFree(ok);
    // A count of zero shows every block in this test was freed.
    EXPECT_EQ(ipc::globalBlockCount(), 0u);
}

TEST(Version, FollowsTheMachineSetting) {
    TestRoot root;
    struct Case {
        const char* setting;
        // A null setting leaves the machine default, which reports NT 5.0; each later case
        // overwrites the Platform setting.
        DWORD platformId, major, minor;
    } cases[] = {{nullptr, VER_PLATFORM_WIN32_NT, 5, 0},
                 {"NT4", VER_PLATFORM_WIN32_NT, 4, 0},
                 {"9x", VER_PLATFORM_WIN32_WINDOWS, 4, 10},
                 {"2000", VER_PLATFORM_WIN32_NT, 5, 0}};
    for (const auto& c : cases) {
        if (c.setting) machine::setSetting("Platform", c.setting);
        OSVERSIONINFOEXA ex{};
        ex.dwOSVersionInfoSize = sizeof ex;
        ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
        EXPECT_EQ(ex.dwPlatformId, c.platformId);
        EXPECT_EQ(ex.dwMajorVersion, c.major);
        EXPECT_EQ(ex.dwMinorVersion, c.minor);
        OSVERSIONINFOA plain{};
        plain.dwOSVersionInfoSize = sizeof plain;
        ASSERT_TRUE(GetVersionExA(&plain));
        EXPECT_EQ(plain.dwMajorVersion, c.major);
        // GetVersion keeps the major version in its low byte and sets the top bit only for non-NT
        // platforms.
        EXPECT_EQ(GetVersion() & 0xFF, c.major);
        EXPECT_EQ((GetVersion() & 0x80000000u) != 0, c.platformId != VER_PLATFORM_WIN32_NT);
    }
    OSVERSIONINFOA bad{};
    // Only the plain and the extended structure sizes are accepted; any other size fails with
    // ERROR_INSUFFICIENT_BUFFER.
    bad.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&bad));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Atoms, CountedCaseBlindAndMachineWide) {
    TestRoot root;
    ATOM a = GlobalAddAtomA("IRIS");
    // String atoms come from 0xC000 upward, and lookups ignore case.
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtomA("iris"), a);
    EXPECT_EQ(GlobalFindAtomW(u"Iris"), a);
    char name[8];
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 4u);
    EXPECT_STREQ(name, "IRIS");
    char small[3];
    // The name is cut to the buffer size minus one for the terminator, and the copied length is
    // returned.
    EXPECT_EQ(GlobalGetAtomNameA(a, small, sizeof small), 2u);
    EXPECT_STREQ(small, "IR");
    // Two adds made the count 2, so the first delete leaves the atom findable, the second removes
    // it, and a third delete fails by returning the atom.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("IRIS"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("IRIS"), 0);
    EXPECT_EQ(GlobalDeleteAtom(a), a);
    // "#123" gives integer atom 123, whose name reads back as "#123".
    EXPECT_EQ(GlobalAddAtomA("#123"), 123);
    EXPECT_EQ(GlobalGetAtomNameA(123, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#123");
    // A 256-character name is refused with 0.
    EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
    // Atoms from registerAtom survive a delete that reports success.
    ATOM p = ipc::registerAtom(u"K3820Message");
    EXPECT_EQ(GlobalDeleteAtom(p), 0);
    EXPECT_EQ(GlobalFindAtomA("k3820message"), p);  // permanent
}

}  // namespace
