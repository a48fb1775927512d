// The whole machine as a user has it: the simulated K3820's daemon, the
// port host, the control centre and the status window run as programs of
// their own on the test's machine root, and the test presses the device's
// front panel. Each Scan To request must give its file, with the status
// window closed, with it open (it holds its print claim on the port for
// its whole run), and while a job prints; unplugging and plugging the
// device back in with the status window open must show on the tray. With
// the control centre running (its monitor open, so the status window's
// queries go through the port host's threads) the status window must read
// the cartridges and show the printer's alerts as it does alone, and it
// must get its claim when it starts while another program runs its
// commands. The tests wait for the programs' answers (a file, a window, a
// debug line), each with a bound only a hang reaches, never for time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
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
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace {

constexpr const char* kStatusTitle = "Control Program - Torvane K3820";
// The panel's Scan To: entry 1 (the user folder) as JPEG, in colour at 75
// dots per inch (mode 3: the smallest page through the port).
constexpr const char* kScanToFolder = "panel 03 00 64 03 02 00 00 00 00 00 01";
constexpr const char* kScanAlert = "TVNK3820 : alert 1000 (0) ";
// The button of the status window's closing warning that closes anyway.
constexpr int kCloseAnyway = 1036;

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t count(const std::string& text, const std::string& what) {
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
        return onLine ? "TVNK3820 : tray shows the device on line (icon " + std::to_string(ccapp::IDI_TRAY) + ")"
                      : "TVNK3820 : tray shows the device not reachable (icon " +
                            std::to_string(ccapp::IDI_TRAY_UNREACHABLE) + ")";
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

TEST_F(WholeMachine, PanelRequestsAndLinkChangesReachTheControlCentre) {
    for (const char* when : {"closed 1", "closed 2", "closed 3"}) ASSERT_NO_FATAL_FAILURE(scanRequest(when));

    ASSERT_NO_FATAL_FAILURE(startStatusWindow());
    for (const char* when : {"open 1", "open 2", "open 3"}) ASSERT_NO_FATAL_FAILURE(scanRequest(when));

    {
        HeldPrintPort port;
        port.print();
        ASSERT_TRUE(waitFor([&] { return port.started(); }));
        for (const char* when : {"printing 1", "printing 2", "printing 3"}) ASSERT_NO_FATAL_FAILURE(scanRequest(when));
        EXPECT_EQ(port.finish(), "");
        EXPECT_GT(port.written(), 0u);
    }

    // Unplugged and plugged in again with the status window open: the tray
    // shows the device not reachable, then on line again.
    const size_t up = debug.lines(trayLine(true));
    const size_t down = debug.lines(trayLine(false));
    ASSERT_EQ(daemon.control("unplug"), "ok");
    EXPECT_TRUE(trayShows(false, down + 1)) << textOf(debug.path);
    ASSERT_EQ(daemon.control("plug"), "ok");
    EXPECT_TRUE(trayShows(true, up + 1)) << textOf(debug.path);
    // Each change shows once: the port host posts one alert per change.
    EXPECT_EQ(debug.lines(trayLine(false)), down + 1) << textOf(debug.path);
    EXPECT_EQ(debug.lines("TVNK3820 : tray cannot show"), 0u) << textOf(debug.path);
    // And a request after the replug still gives its file.
    ASSERT_NO_FATAL_FAILURE(scanRequest("replugged"));
}

// With the control centre in the tray its monitor is open, so the status
// window's queries go through the port host's threads: the cartridge
// record is read from the printer, a paper jam the device raises shows,
// and paper running out during a job shows while the window keeps the job
// waiting for the paper (a window that lost two-way communication would
// end the job at once).
TEST_F(WholeMachine, WithTheControlCentreRunningTheStatusWindowHearsThePrinter) {
    ASSERT_EQ(daemon.control("bay ink 0 573400000"), "ok");  // black 94 percent used
    ASSERT_NO_FATAL_FAILURE(startStatusWindow());
    EXPECT_TRUE(waitFor([&] { return statusText(sw::ID_CHECK_TEXT) == "WARNING: BLACK CARTRIDGE LOW"; }))
        << statusText(sw::ID_CHECK_TEXT) << "\n" << textOf(debug.path);
    EXPECT_GE(debug.lines("PrtDrv : ParseCartInfo TRUE"), 1u);

    ASSERT_EQ(daemon.control("printer alert 3"), "ok");  // the printer's paper jam
    const double jam = waitForStatusText("PAPER JAM", 30);
    std::printf("PAPER JAM shown %.1f s after the device raised it\n", jam);
    ASSERT_EQ(daemon.control("printer alert 0"), "ok");
    waitForStatusText("");

    HeldPrintPort port;
    port.print();
    ASSERT_TRUE(waitFor([&] { return port.started(); }));
    HWND cancel = 0;
    ASSERT_TRUE(waitFor([&] { return (cancel = statusControl(sw::ID_CANCEL_PRINT)) && IsWindowEnabled(cancel); }))
        << textOf(debug.path);
    ASSERT_EQ(daemon.control("printer alert 1"), "ok");  // out of paper
    const double paperOut = waitForStatusText("OUT OF PAPER", 30);
    std::printf("OUT OF PAPER shown %.1f s after the device raised it\n", paperOut);
    EXPECT_EQ(port.finish(), "");
    // The job's data is all sent: the window still holds the job for the paper.
    EXPECT_GE(debug.lines("PrtDrv : OnCopyData - SM_CLOSEJOB"), 1u);
    EXPECT_TRUE(IsWindowEnabled(cancel)) << textOf(debug.path);
    EXPECT_EQ(statusText(sw::ID_STATUS_TEXT), "OUT OF PAPER");
    ASSERT_EQ(daemon.control("printer alert 0"), "ok");  // paper loaded
    waitForStatusText("");
    EXPECT_TRUE(IsWindowEnabled(cancel)) << "the job's end waits its time after the paper came";
    EXPECT_EQ(debug.lines("PrtDrv : Fail to get port contention"), 0u);
}

// A process of the machine that stops answering (stopped, as a debugger or
// the system's job control stops it) while it is stopped: the status window
// itself, or the device's daemon, which the status window asks about the
// cartridges when a job starts. Each print goes on within seconds as it does
// without a status window, and its sheets reach the port whole; a later
// print is not held at all. Once it goes on again, the window is told of
// the next job as before.
TEST_F(WholeMachine, APrintGoesOnWithinSecondsWhileTheStatusWindowOrTheDeviceDoesNotAnswer) {
    ASSERT_NO_FATAL_FAILURE(startStatusWindow());
    size_t sheets = 0;
    for (const char* stopped : {"the device's daemon", "the status window"}) {
        SCOPED_TRACE(stopped);
        // The window runs, to be told of the jobs (a window that closed at
        // a job's end is started again for the next).
        HWND window = FindWindowA(nullptr, kStatusTitle);
        DWORD windowPid = 0;
        ASSERT_NE(window, 0u) << textOf(debug.path);
        GetWindowThreadProcessId(window, &windowPid);
        const pid_t pid = std::string(stopped) == "the status window" ? pid_t(windowPid) : daemon.pid();
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        for (const char* which : {"first", "second"}) {
            SCOPED_TRACE(which);
            std::atomic<bool> done{false};
            std::string failed = "not printed";
            const auto start = std::chrono::steady_clock::now();
            std::thread print([&] {
                failed = jobnotify::printNumberedPages(u"Torvane K3820", 2, 1, false);
                done = true;
            });
            const bool ended = waitFor([&] { return done.load(); });
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ended) kill(pid, SIGCONT);  // lets the print end
            print.join();
            std::printf("%s print with %s stopped: %.1f s\n", which, stopped, took);
            ASSERT_TRUE(ended) << "the print waits for " << stopped;
            EXPECT_EQ(failed, "");
            EXPECT_LT(took, 30.0) << "a few seconds at most";
            sheets += 2;
            const std::string port = textOf(spooler::portFilePath(u"USB001"));
            cmdstream::Stream stream = cmdstream::decode(std::vector<uint8_t>(port.begin(), port.end()));
            EXPECT_TRUE(stream.ok) << stream.error;
            EXPECT_EQ(stream.sheets.size(), sheets);
        }
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        // It takes its messages again (the notifications it missed first),
        // or it has closed itself at a job's end.
        HWND w = FindWindowA(nullptr, kStatusTitle);
        DWORD_PTR answer = 0;
        EXPECT_TRUE(!w || SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer) || !IsWindow(w))
            << textOf(debug.path);
    }
    // Answering again, the window is told of the next job.
    ASSERT_NE(FindWindowA(nullptr, kStatusTitle), 0u) << textOf(debug.path);
    const size_t opened = debug.lines("PrtDrv : OnCopyData - SM_OPENJOB");
    EXPECT_EQ(jobnotify::printNumberedPages(u"Torvane K3820", 2, 1, false), "");
    EXPECT_EQ(debug.lines("PrtDrv : OnCopyData - SM_OPENJOB"), opened + 1) << textOf(debug.path);
    HANDLE printer = 0;
    ASSERT_TRUE(OpenPrinterA("Torvane K3820", &printer, nullptr));
    DWORD needed = 0, queued = 0;
    EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &queued);
    EXPECT_EQ(needed, 0u) << "jobs left in the queue";
    ClosePrinter(printer);
}

// Another program holds the port for a run of commands on one grant when
// the status window starts: the window's claim waits for the release and
// is granted; no "Port is Busy". (The status window of the case above
// starts while the control centre runs its start-up sync, one grant per
// command, and gets its claim the same way.)
TEST_F(WholeMachine, AStatusWindowStartedWhileAnotherProgramRunsItsCommandsGetsItsClaim) {
    const auto holderFile = root.path() / "c" / "holder.txt";
    PROCESS_INFORMATION holder = startProgram("ps_client.exe run holder");
    ASSERT_TRUE(waitFor([&] { return textOf(holderFile).find("granted") != std::string::npos; }))
        << textOf(debug.path);
    const size_t claims = debug.lines("PrtDrv : get port contention");
    setenv("K3820_UI_SCRIPTED", "0", 1);
    status = startProgram("kt38sw32.exe");
    setenv("K3820_UI_SCRIPTED", "1", 1);
    // The claim meets the held port and waits (or, refused, gives up).
    ASSERT_TRUE(waitFor([&] {
        return debug.lines("Portshare : RequestPrinter waits for the port") > 0 ||
               debug.lines("PrtDrv : Fail to get port contention") > 0;
    })) << textOf(debug.path);
    HWND holderWindow = FindWindowA("PsClient", "holder");
    ASSERT_NE(holderWindow, 0u);
    PostMessageA(holderWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitExit(holder));
    closeProcess(holder);
    EXPECT_NE(textOf(holderFile).find("released"), std::string::npos) << textOf(holderFile);
    ASSERT_TRUE(waitFor([&] {
        return debug.lines("PrtDrv : get port contention") > claims ||
               debug.lines("PrtDrv : Fail to get port contention") > 0;
    })) << textOf(debug.path);
    EXPECT_EQ(debug.lines("PrtDrv : Fail to get port contention"), 0u) << textOf(debug.path);
    EXPECT_TRUE(waitFor([&] {
        HWND w = FindWindowA(nullptr, kStatusTitle);
        return w && IsWindow(w);
    })) << textOf(debug.path);
    EXPECT_EQ(FindWindowA(nullptr, "Port is Busy"), 0u);
}

}  // namespace
