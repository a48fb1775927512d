#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/base/faults.h"
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeNew(const char* name, const char* text) {
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(h, text, DWORD(std::strlen(text)), &done, nullptr);
    return CloseHandle(h) && ok;
}

struct Lifted {
    ~Lifted() { faults::failAt(0); }
};

}  // namespace

// Each file call's fault point: the call fails with the platform's code
// for it and leaves the disk as it was; the next call runs clean.
TEST(FileFaults, EachCallFailsAsThePlatformWouldAndLeavesNothing) {
    struct Case {
        const char* name;
        faults::Kind kind;
        DWORD error;
        std::function<bool(DWORD* error)> call;  // true when the call failed with *error set
        std::function<void(const fs::path& c)> check;
    };
    const Case cases[] = {
        {"create", faults::Create, ERROR_ACCESS_DENIED,
         [](DWORD* e) {
             HANDLE h = CreateFileA("c:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
             *e = GetLastError();
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h == INVALID_HANDLE_VALUE;
         },
         [](const fs::path& c) { EXPECT_FALSE(fs::exists(c / "new.txt")); }},
        {"write", faults::Write, ERROR_DISK_FULL,
         [](DWORD* e) {
             HANDLE h = CreateFileA("c:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
             DWORD done = 99;
             BOOL ok = WriteFile(h, "abc", 3, &done, nullptr);
             *e = GetLastError();
             if (!ok) {
                 EXPECT_EQ(done, 0u);
             }
             CloseHandle(h);
             return !ok;
         },
         [](const fs::path& c) { EXPECT_EQ(fs::file_size(c / "new.txt"), 0u); }},
        {"close", faults::Close, ERROR_DISK_FULL,
         [](DWORD* e) {
             HANDLE h = CreateFileA("c:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
             DWORD done = 0;
             WriteFile(h, "abc", 3, &done, nullptr);
             BOOL ok = CloseHandle(h);
             *e = GetLastError();
             EXPECT_FALSE(CloseHandle(h)) << "the handle is gone even when its close failed";
             return !ok;
         },
         [](const fs::path&) {}},
        {"rename", faults::Rename, ERROR_ACCESS_DENIED,
         [](DWORD* e) {
             BOOL ok = MoveFileA("c:\\old.txt", "c:\\moved.txt");
             *e = GetLastError();
             return !ok;
         },
         [](const fs::path& c) {
             EXPECT_TRUE(fs::exists(c / "old.txt"));
             EXPECT_FALSE(fs::exists(c / "moved.txt"));
         }},
        {"copy target", faults::Create, ERROR_ACCESS_DENIED,
         [](DWORD* e) {
             BOOL ok = CopyFileA("c:\\old.txt", "c:\\copy.txt", FALSE);
             *e = GetLastError();
             return !ok;
         },
         [](const fs::path& c) { EXPECT_FALSE(fs::exists(c / "copy.txt")); }},
        {"copy bytes", faults::Write, ERROR_DISK_FULL,
         [](DWORD* e) {
             BOOL ok = CopyFileA("c:\\old.txt", "c:\\copy.txt", FALSE);
             *e = GetLastError();
             return !ok;
         },
         [](const fs::path& c) { EXPECT_FALSE(fs::exists(c / "copy.txt")); }},
        {"folder", faults::Create, ERROR_ACCESS_DENIED,
         [](DWORD* e) {
             BOOL ok = CreateDirectoryA("c:\\folder", nullptr);
             *e = GetLastError();
             return !ok;
         },
         [](const fs::path& c) { EXPECT_FALSE(fs::exists(c / "folder")); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestRoot root;
        Lifted lift;
        ASSERT_TRUE(writeNew("c:\\old.txt", "old"));
        faults::failAt(1, k.kind);
        DWORD error = 0;
        EXPECT_TRUE(k.call(&error));
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(faults::failures(), 1u);
        k.check(root.path() / "c");
        faults::failAt(0);
        DWORD ignored = 0;
        EXPECT_FALSE(k.call(&ignored)) << "the same call runs clean once the fault is lifted";
    }
}

// Reads are no fault points: a loop over a road counts only what can fail
// on a full or locked disk.
TEST(FileFaults, ReadingReachesNoFaultPoint) {
    TestRoot root;
    ASSERT_TRUE(writeNew("c:\\a.txt", "text"));
    unsigned long before = faults::reached();
    HANDLE h = CreateFileA("c:\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    char buf[8];
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(faults::reached(), before);
}

// A full disk: the Nth write and every one after it fail.
TEST(FileFaults, AFullDiskFailsEveryWriteFromTheNth) {
    TestRoot root;
    Lifted lift;
    HANDLE h = CreateFileA("c:\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    faults::failAt(2, faults::Write, true);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "1234", 4, &done, nullptr));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(WriteFile(h, "5678", 4, &done, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_TRUE(CloseHandle(h)) << "closes are not writes";
    EXPECT_EQ(faults::failures(), 3u);
    EXPECT_EQ(fs::file_size(root.path() / "c" / "big.bin"), 4u);
}

namespace {

// Runs the saving helper with the fault environment; answers its exit code.
int runHelper(const std::string& fault, const fs::path& log) {
    std::string path = (fs::read_symlink("/proc/self/exe").parent_path() / "files_fault_helper").string();
    pid_t pid = fork();
    if (pid == 0) {
        if (!fault.empty()) setenv("K3820_FAULT", fault.c_str(), 1);
        setenv("K3820_FAULT_LOG", log.c_str(), 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

}  // namespace

// The loop over a road in another process, switched by its environment:
// a clean run counts the road's fault points; every N up to that count
// fails the save and leaves no file; past it the save is whole.
TEST(FileFaults, ALoopOverAnotherProcessesRoadFindsEveryPoint) {
    TestRoot root;
    const fs::path out = root.path() / "c" / "out";
    const fs::path log = root.path() / "fault.log";
    ASSERT_EQ(runHelper("", log), 0);
    EXPECT_EQ(slurp(out / "saved.txt"), "first second");
    std::string text = slurp(log);
    ASSERT_EQ(text.rfind("points ", 0), 0u) << text;
    unsigned points = unsigned(std::stoul(text.substr(7)));
    EXPECT_EQ(points, 6u);  // folder, create, two writes, close, rename
    for (unsigned n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        fs::remove_all(out);
        fs::remove(log);
        EXPECT_NE(runHelper(std::to_string(n), log), 0);
        EXPECT_FALSE(fs::exists(out / "saved.txt"));
        EXPECT_FALSE(fs::exists(out / "part.tmp"));
        EXPECT_EQ(slurp(log).rfind("fault ", 0), 0u) << slurp(log);
    }
    fs::remove_all(out);
    fs::remove(log);
    EXPECT_EQ(runHelper(std::to_string(points + 1), log), 0);
    EXPECT_EQ(slurp(out / "saved.txt"), "first second");
    // A kind filter counts only its own points: the second write.
    fs::remove_all(out);
    EXPECT_EQ(runHelper("2:write", log), int(ERROR_DISK_FULL));
    // "!" kills the process at the point, before its work: the first
    // piece is written, the second never is, and the part file stays as a
    // killed program leaves it.
    fs::remove_all(out);
    fs::remove(log);
    EXPECT_EQ(runHelper("2!:write", log), -SIGKILL);
    EXPECT_EQ(slurp(out / "part.tmp"), "first ");
    EXPECT_FALSE(fs::exists(out / "saved.txt"));
    EXPECT_EQ(slurp(log), "killed write WriteFile\n");
}
