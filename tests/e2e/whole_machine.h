// The whole machine as a user has it: the simulated K3820's daemon, the
// port host and the control centre run as programs of their own on the
// test's machine root (the status window when a test starts it), printer
// DCs are connected to the spooler, and the debug output of every program
// is gathered in one file. Tests wait for the programs' answers (a file, a
// window, a debug line), each with a bound only a hang reaches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controlcentre/app/resources.h"
#include "platform/base/machine.h"
#include "platform/devices/deviceio.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"
#include "sim/daemon_process.h"
#include "sim/k3820_sim.h"
#include "statuswindow/state.h"
#include "tests/e2e/job_notify_print.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace wholemachine {


constexpr const char* kStatusTitle = "Control Program - Torvane K3820";
// The panel's Scan To: entry 1 (the user folder) as JPEG, in colour at 75
// dots per inch (mode 3: the smallest page through the port).
constexpr const char* kScanToFolder = "panel 03 00 64 03 02 00 00 00 00 00 01";
constexpr const char* kScanAlert = "TVNK3820 : alert 1000 (0) ";
// The button of the status window's closing warning that closes anyway.
constexpr int kCloseAnyway = 1036;

inline std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The debug output of every program of the machine, in one file.
struct DebugFile {
    std::filesystem::path path;
    explicit DebugFile(const std::filesystem::path& p) : path(p) { setenv("K3820_DEBUG", path.c_str(), 1); }
    ~DebugFile() { unsetenv("K3820_DEBUG"); }
    size_t lines(const std::string& what) const { return count(textOf(path), what); }
};

// A print job's bytes go to the device's USB link, as the port's writer
// sends them; the job holds at its first piece until the test lets it go
// on, so the requests made meanwhile come while it prints.
class HeldPrintPort {
public:
    HeldPrintPort() {
        spooler::setPortWriter(u"USB001", [this](const std::u16string&, const BYTE* data, DWORD size) {
            return write(data, size);
        });
    }
    ~HeldPrintPort() {
        release();
        if (printer_.joinable()) printer_.join();
        spooler::setPortWriter(u"USB001", nullptr);
    }
    void print() {
        printer_ = std::thread([this] { failed_ = jobnotify::printNumberedPages(u"Torvane K3820", 2, 1, false); });
    }
    bool started() {
        std::lock_guard<std::mutex> hold(m_);
        return written_ > 0;
    }
    void release() {
        {
            std::lock_guard<std::mutex> hold(m_);
            held_ = false;
        }
        go_.notify_all();
    }
    // Waits for the job's end; what failed, or "".
    std::string finish() {
        release();
        if (printer_.joinable()) printer_.join();
        return failed_;
    }
    size_t written() {
        std::lock_guard<std::mutex> hold(m_);
        return written_;
    }

private:
    BOOL write(const BYTE* data, DWORD size) {
        HANDLE h = CreateFileA(sim::K3820Sim::interfacePathAt(devices::PortKind::Usb, 1).c_str(), GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, 0);
        if (h == INVALID_HANDLE_VALUE) return FALSE;
        DWORD done = 0;
        BOOL ok = TRUE;
        for (DWORD at = 0; ok && at < size; at += done) {
            ok = WriteFile(h, data + at, std::min<DWORD>(size - at, 4096), &done, nullptr) && done > 0;
            std::unique_lock<std::mutex> hold(m_);
            written_ += done;
            go_.wait(hold, [this] { return !held_; });
        }
        CloseHandle(h);
        return ok;
    }

    std::mutex m_;
    std::condition_variable go_;
    bool held_ = true;
    size_t written_ = 0;
    std::thread printer_;
    std::string failed_ = "not printed";
};

class WholeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        machine::setSetting("MyPicturesFolder", "C:\\Pictures");
        std::filesystem::create_directories(pictures);
        ASSERT_EQ(install::installK3820({}), "");
        ASSERT_NO_FATAL_FAILURE(setPrinterPort("Torvane K3820", "USB001"));
        install::restartDone();
        printlink::connectPrinterDcsToSpooler();
        ASSERT_TRUE(daemon.running());
        auto picture = root.path() / "glass.pgm";
        writeGlassPicture(picture);
        ASSERT_EQ(daemon.control("glass 75 " + picture.string()), "ok");
        host = startProgram("Portshare.exe -i");
        ASSERT_TRUE(waitFor([] { return publishedHost() && IsWindow(publishedHost()); }));
        centre = startProgram("tvnk3820.exe");
        // From its registration on the device's alerts reach the control centre.
        ASSERT_TRUE(waitFor([&] { return debug.lines("Portshare : RegisterForAlert returns") > 0; }))
            << textOf(debug.path);
    }
    void TearDown() override {
        stopStatusWindow();
        stopProgram(centre, "tvnk3820.exe /shutdown");
        stopProgram(host, "Portshare.exe -u");
        printlink::disconnect();
        registry::closeConnection();
    }

    // The status window as a person runs it: its sheet stays open (its own
    // timers drive it) until it is closed, and it claims the port at start.
    void startStatusWindow() {
        size_t claims = debug.lines("PrtDrv : get port contention");
        setenv("K3820_UI_SCRIPTED", "0", 1);
        status = startProgram("kt38sw32.exe");
        setenv("K3820_UI_SCRIPTED", "1", 1);
        ASSERT_TRUE(waitFor([&] { return debug.lines("PrtDrv : get port contention") > claims; }))
            << textOf(debug.path);
        ASSERT_TRUE(waitFor([&] {
            HWND w = FindWindowA(nullptr, kStatusTitle);
            return w && IsWindow(w);
        })) << textOf(debug.path);
    }
    // Closes the status window as its user does; when a job still runs it
    // asks first, and the user closes anyway.
    void stopStatusWindow() {
        if (!status.hProcess) return;
        HWND w = FindWindowA(nullptr, kStatusTitle);
        if (w) PostMessageA(w, WM_CLOSE, 0, 0);
        HWND warning = 0;
        waitFor([&] {
            warning = FindWindowA(nullptr, "Warning - Closing Control Program");
            return warning != 0 || WaitForSingleObject(status.hProcess, 0) == WAIT_OBJECT_0;
        });
        if (warning) PostMessageA(warning, WM_COMMAND, WPARAM(kCloseAnyway), 0);
        endProcess(status);
    }

    // A control of the status window's Status page (the page that holds
    // the cartridge check text), or 0 while there is none.
    static HWND statusControl(int id) {
        HWND frame = FindWindowA(nullptr, kStatusTitle);
        if (!frame) return 0;
        HWND check = 0;
        EnumChildWindows(
            frame,
            [](HWND child, LPARAM found) {
                if (GetDlgCtrlID(child) != sw::ID_CHECK_TEXT) return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            LPARAM(&check));
        return check ? GetDlgItem(GetParent(check), id) : 0;
    }
    static std::string statusText(int id) {
        HWND w = statusControl(id);
        if (!w) return "(no control)";
        char text[128] = {};
        GetWindowTextA(w, text, sizeof text);
        return text;
    }
    // Waits for the Status page's text to become `text`; answers the seconds
    // it took, or -1 when it did not come within `bound` seconds.
    double waitForStatusText(const std::string& text, int bound = 120) {
        auto start = std::chrono::steady_clock::now();
        bool shown = waitFor([&] { return statusText(sw::ID_STATUS_TEXT) == text; }, bound);
        EXPECT_TRUE(shown) << "status text \"" << statusText(sw::ID_STATUS_TEXT) << "\", waited for \"" << text
                           << "\"\n"
                           << textOf(debug.path);
        return shown ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
    }

    // One Scan To request at the panel: it is handled once and gives one
    // new JPEG file.
    void scanRequest(const char* when) {
        SCOPED_TRACE(when);
        const size_t files = filesIn(pictures).size();
        const size_t handled = debug.lines(std::string(kScanAlert) + "handled");
        machine::setSetting("ScannerFeeder", "1");  // one sheet in the feeder
        ASSERT_EQ(daemon.control(kScanToFolder), "ok");
        ASSERT_EQ(daemon.control("alert 1 0 0"), "ok");
        ++alertsSent;
        ASSERT_TRUE(waitFor([&] { return debug.lines(std::string(kScanAlert) + "handled") > handled; }))
            << when << "\n" << textOf(debug.path);
        const std::vector<std::filesystem::path> now = filesIn(pictures);
        ASSERT_EQ(now.size(), files + 1) << when << "\n" << textOf(debug.path);
        EXPECT_EQ(daemon.control("status").find("events=0") != std::string::npos, true) << when;
        for (const auto& f : now) {
            if (seen.count(f.string())) continue;
            seen.insert(f.string());
            EXPECT_EQ(f.extension(), ".jpg") << f;
            EXPECT_EQ(textOf(f).substr(0, 3), "\xFF\xD8\xFF") << f;
        }
        // Every alert sent so far came once: handled, none dropped or repeated.
        EXPECT_EQ(debug.lines(kScanAlert), size_t(alertsSent)) << when;
    }

    // The control centre's line once its tray icon shows the link state.
    static std::string trayLine(bool onLine) {
        std::string line = onLine ? "TVNK3820 : tray shows the device on line (icon "
                                  : "TVNK3820 : tray shows the device not reachable (icon ";
        line += std::to_string(onLine ? ccapp::IDI_TRAY : ccapp::IDI_TRAY_UNREACHABLE);
        line += ")";
        return line;
    }
    // Waits until the tray has shown the link state the given number of times.
    bool trayShows(bool onLine, size_t times) {
        return waitFor([&] { return debug.lines(trayLine(onLine)) >= times; });
    }

    TestRoot root;
    DebugFile debug{root.path() / "debug.txt"};
    std::filesystem::path pictures = root.path() / "c" / "Pictures";
    sim::DaemonProcess daemon;
    PROCESS_INFORMATION host{}, centre{}, status{};
    std::set<std::string> seen;
    int alertsSent = 0;
};

}  // namespace wholemachine
