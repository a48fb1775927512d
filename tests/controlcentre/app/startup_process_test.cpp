// The program as its own process on a fresh machine root: one instance
// runs, a second one hands over its switch and ends, "/shutdown" ends the
// running one, and "/shutdown" alone touches nothing. With the k3820-sim
// daemon and the real port host, a front-panel request is run by the
// program itself. Tests wait for the programs' answers (a window, a debug
// line, the device's state, a process end), each with a bound that only a
// hang reaches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/framework/controls.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "sim/daemon_process.h"
#include "tests/support/process.h"
#include "tests/controlcentre/app/registryfaults.h"
#include "tools/machineroot/registryfault.h"
#include "tests/support/testroot.h"

namespace {

constexpr const char* kTitle = "Torvane K3820 Settings";

HWND waitWindow(const char* title) {
    HWND w = 0;
    waitFor([&] {
        w = FindWindowA(nullptr, title);
        return w && IsWindow(w);
    });
    return w;
}

// A top-level window titled `title` other than `besides` (a box that
// carries its program's title, beside the program's own window), or 0.
HWND otherWindow(const char* title, HWND besides) {
    for (HWND w = FindWindowExA(0, 0, nullptr, title); w; w = FindWindowExA(0, w, nullptr, title))
        if (w != besides && IsWindow(w)) return w;
    return 0;
}

bool settingsKeyExists() {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torvane\\K3820 All-In-One", 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

TEST(StartupProcess, ShutdownWithoutAnInstanceTouchesNothing) {
    TestRoot root;
    PROCESS_INFORMATION pi = startProgram("tvnk3820.exe /SHUTDOWN");
    ASSERT_TRUE(waitExit(pi));
    EXPECT_FALSE(FindWindowA(nullptr, kTitle));
    EXPECT_FALSE(FindWindowA(nullptr, "MFPAlert"));
    EXPECT_FALSE(settingsKeyExists());
    closeProcess(pi);
}

TEST(StartupProcess, SecondInstanceEndsAndShutdownStopsTheRunningOne) {
    TestRoot root;
    PROCESS_INFORMATION first = startProgram("tvnk3820.exe");
    HWND main = waitWindow(kTitle);
    ASSERT_TRUE(main);
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    EXPECT_EQ(pid, first.dwProcessId);
    EXPECT_TRUE(settingsKeyExists());  // the first run's defaults

    // A plain second start and "/register /setup" end at once; the first keeps running.
    for (const char* line : {"tvnk3820.exe", "tvnk3820.exe /register /setup"}) {
        PROCESS_INFORMATION second = startProgram(line);
        EXPECT_TRUE(waitExit(second)) << line;
        closeProcess(second);
    }
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(FindWindowA(nullptr, kTitle), main);

    PROCESS_INFORMATION stop = startProgram("tvnk3820.exe /shutdown");
    EXPECT_TRUE(waitExit(stop));
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(waitExit(first, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(IsWindow(main));
    closeProcess(first);
    closeProcess(stop);
}

std::string head(const std::filesystem::path& file, size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), std::streamsize(n));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// The programs a test started, stopped again when it ends (also when an
// assertion ends it early): the control centre with "/shutdown", the port
// host with "-u".
struct Started {
    PROCESS_INFORMATION host{}, program{};
    ~Started() {
        stopProgram(program, "tvnk3820.exe /shutdown");
        stopProgram(host, "Portshare.exe -u");
    }
};

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The programs' debug output goes to a file of the machine while a test runs.
struct DebugFile {
    std::filesystem::path path;
    explicit DebugFile(const std::filesystem::path& p) : path(p) { setenv("K3820_DEBUG", path.c_str(), 1); }
    ~DebugFile() { unsetenv("K3820_DEBUG"); }
    bool has(const std::string& line) const { return textOf(path).find(line) != std::string::npos; }
};

// A person starts the control centre on a registry it cannot write, or
// cannot read at all. The box that says so comes up once the program runs
// and stays while the program goes on taking in messages, until the person
// answers it; the program says it once and runs on until "/shutdown".
class FaultyRegistryProcess : public ::testing::TestWithParam<RegistryFault> {};

TEST_P(FaultyRegistryProcess, TheBoxStaysUntilItIsAnswered) {
    namespace fs = std::filesystem;
    TestRoot root;
    DebugFile debug(root.path() / "debug.txt");
    const fs::path file = root.path() / "registry.db";
    ASSERT_FALSE(settingsKeyExists());  // the registry file is made
    damageRegistry(root.path(), GetParam().junk);
    struct Writable {
        fs::path file;
        ~Writable() {
            std::error_code ec;
            fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
        }
    } writable{file};

    setenv("K3820_UI_SCRIPTED", "0", 1);  // run as a person runs it
    Started started;
    started.program = startProgram("tvnk3820.exe");
    setenv("K3820_UI_SCRIPTED", "1", 1);
    const HWND main = waitWindow(kTitle);
    ASSERT_TRUE(main) << textOf(debug.path);
    HWND box = 0;
    waitFor([&] { return (box = otherWindow(kTitle, main)) != 0; });
    ASSERT_TRUE(box) << "the box carries the program's title\n" << textOf(debug.path);
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    EXPECT_EQ(pid, started.program.dwProcessId);
    // The program's loop takes in a message (its own window's) and the box
    // is still up: nothing answered it meanwhile.
    SendMessageA(main, WM_NULL, 0, 0);
    SendMessageA(box, WM_NULL, 0, 0);
    EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box));
    const std::string line = "Control centre: the registry (";
    EXPECT_TRUE(debug.has(line + file.string() + ") " + GetParam().logged)) << textOf(debug.path);

    // The person answers; the program runs on and says nothing more.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }));
    SendMessageA(main, WM_NULL, 0, 0);
    EXPECT_FALSE(otherWindow(kTitle, main));
    const std::string text = textOf(debug.path);
    EXPECT_EQ(text.find(line), text.rfind(line)) << "told once\n" << text;
    EXPECT_TRUE(IsWindow(main));
    stopProgram(started.program, "tvnk3820.exe /shutdown");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyRegistryProcess,
    ::testing::ValuesIn(kRegistryFaults), registryFaultName);

TEST(PanelProcesses, ScanToRequestRunsWithThePanelsSettingsInTheProgram) {
    TestRoot root;
    DebugFile debug(root.path() / "debug.txt");
    // Reads that wait for the device keep the platform's own limit (30 s).
    machine::setSetting("MyPicturesFolder", "C:\\Pictures");
    std::filesystem::create_directories(root.path() / "c" / "Pictures");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    ASSERT_NO_FATAL_FAILURE(setPrinterPort("Torvane K3820", "USB001"));
    auto picture = root.path() / "glass.pgm";
    writeGlassPicture(picture);
    ASSERT_EQ(daemon.control("glass 75 " + picture.string()), "ok");

    Started started;
    started.host = startProgram("Portshare.exe -i");
    ASSERT_TRUE(waitFor([] { return publishedHost() && IsWindow(publishedHost()); }));
    started.program = startProgram("tvnk3820.exe");
    // The program's alert window is registered with the port: from now on
    // the device's alerts reach it (queued while its start-up still talks
    // to the device).
    ASSERT_TRUE(waitFor([&] { return debug.has("Portshare : RegisterForAlert returns"); }));
    // The panel's Scan To: entry 1 (the user folder) as JPEG, in colour at
    // 75 dots per inch (mode 3: the smallest page through the port).
    ASSERT_EQ(daemon.control("panel 03 00 64 03 02 00 00 00 00 00 01"), "ok");
    ASSERT_EQ(daemon.control("alert 1 0 0"), "ok");
    ASSERT_TRUE(waitFor([&] { return daemon.control("status").find("events=0") != std::string::npos; }));
    // The job's answer is its file. A quit that comes while the scan still
    // waits for the scanner ends the scan without a page, so the program is
    // told to shut down only once the file is there; the job (on the
    // program's one thread) has written it whole when the program ends.
    const auto folder = root.path() / "c" / "Pictures";
    EXPECT_TRUE(waitFor([&] { return !filesIn(folder).empty(); })) << textOf(debug.path);
    stopProgram(started.program, "tvnk3820.exe /shutdown");
    const std::vector<std::filesystem::path> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u) << daemon.control("status") << "\n" << textOf(debug.path);
    EXPECT_EQ(files[0].extension(), ".jpg") << files[0];
    EXPECT_EQ(head(files[0], 3), "\xFF\xD8\xFF");
}

}  // namespace
