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
#include "tests/e2e/whole_machine.h"

#include <signal.h>

#include <atomic>
#include <cstdio>

#include "tools/cmdstream/cmdstream_decoder.h"

namespace {

using namespace wholemachine;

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
    const size_t exits = debug.lines("PrtDrv : ExitSW");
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
    // The jobs it was told of late had left the queue: it ended them
    // rather than showing them open, and, as at the end of any job, a
    // window that closes at a job's end closed; it is started again.
    EXPECT_GE(debug.lines("PrtDrv : the job is gone"), 1u) << textOf(debug.path);
    if (debug.lines("PrtDrv : ExitSW") > exits) {
        stopStatusWindow();
        ASSERT_NO_FATAL_FAILURE(startStatusWindow());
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
