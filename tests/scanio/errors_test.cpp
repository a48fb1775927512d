// The error paths of the exports: states, the client lock, parameter
// checks, a device that is reserved, refuses, answers short or wrong, and
// a port owned by another process.
#include "sim/control.h"
#include "sim/scanner.h"
#include "tests/scanio/frontend.h"

namespace {

// Drives the loaded module's exports into their error answers and checks the status record each
// one leaves. The cases are commands out of order, the client lock, window and mode checks that
// must fail before any window reaches the device, device refusals, another vendor or a port held
// by another client, short or inconsistent image data, malformed answers on the port, and reads
// past the scan's end. Each test opens, sets parameters and starts the scan through ScanMachine's
// helpers, which refill the shared status before each call. gray() asks for gray 8-bit at 300 dpi
// over 0 to 1199 each way, and each table row changes one field of it.
class Errors : public ScanMachine {
protected:
    WindowRecord gray() { return makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 1199, 1199); }
    // Counts the window blocks the simulated scanner has taken, so a test can show that a failed
    // check sent none.
    size_t windowsSent() { return device.scanner().windows().size(); }
};

TEST_F(Errors, CommandsOutOfOrderAndTheClientLock) {
    ASSERT_EQ(open(), 0u);
    // Starting the scan (0x31) before any parameters are set answers 1 with SE_WRONG_STATE, and
    // status.command holds 7 for this call.
    EXPECT_EQ(command(0x31), 1u);
    EXPECT_EQ(status.error, scanio::SE_WRONG_STATE);
    EXPECT_EQ(status.command, 7);
    BYTE buffer[4096];
    // Starts at 1 so the check below shows that the failed read writes 0 rather than leaving the
    // value alone.
    DWORD produced = 1;
    // zdRead is called directly, not through command(), so the record must be refilled by hand
    // with its size set.
    status = fresh();
    EXPECT_EQ(zdRead(handle, buffer, sizeof buffer, &produced, &status), 1u);
    EXPECT_EQ(status.error, scanio::SE_WRONG_STATE);
    EXPECT_EQ(status.command, 9);
    EXPECT_EQ(produced, 0u);

    DWORD lock = 0;
    // The first lock request (command 1) succeeds and hands back 33. A second request from the
    // same open answers 1, writes 88 and reports SE_LOCK_HELD. The lock can be requested again
    // only after command 0x41 is given the 33.
    ASSERT_EQ(command(1, nullptr, &lock), 0u);
    EXPECT_EQ(lock, 33u);
    EXPECT_EQ(command(1, nullptr, &lock), 1u);
    EXPECT_EQ(lock, 88u);
    EXPECT_EQ(status.error, scanio::SE_LOCK_HELD);
    // Command 0x41 takes the number that command 1 handed back, by pointer, as its input.
    DWORD value = 33;
    EXPECT_EQ(command(0x41, &value), 0u);
    EXPECT_EQ(command(1, nullptr, &lock), 0u);
    EXPECT_EQ(lock, 33u);
    // Releases the lock a second time, so the rest of the test runs with it free.
    EXPECT_EQ(command(0x41, &value), 0u);

    EXPECT_EQ(command(0x21), 1u);  // no parameters
    EXPECT_EQ(status.error, scanio::SE_MISSING_ARGUMENT);
    // An unknown code answers 1 with status.command set to 10.
    EXPECT_EQ(command(0x77), 1u);
    EXPECT_EQ(status.command, 10);
    // A caller's status record shorter than the module's gets only its own size.
    ScanStatus small{};
    small.size = 8;
    // error lies within the first 8 bytes and command lies beyond them, so error is written and
    // the 0x5555 in command survives.
    small.command = 0x5555;
    EXPECT_EQ(zdCommand(handle, 0x31, nullptr, nullptr, &small), 1u);
    EXPECT_EQ(small.error, scanio::SE_WRONG_STATE);
    EXPECT_EQ(small.command, 0x5555);
}

TEST_F(Errors, TheFirstFailingCheckAnswersWithoutDeviceTraffic) {
    ASSERT_EQ(open(), 0u);
    // Each row changes one field of a passing window or mode and gives the error number it must
    // produce. Gamma travels in ScanParams, not in either record.
    struct Row {
        const char* name;
        std::function<void(WindowRecord&, ModeRecord&)> change;
        LONG gamma;
        DWORD error;
    } rows[] = {
        {"other source", [](WindowRecord& w, ModeRecord&) { w[scanio::win::SOURCE] = 2; }, 1000, 81},
        {"data type", [](WindowRecord& w, ModeRecord&) { w[scanio::win::TYPE] = 3; }, 1000, 83},
        {"channel", [](WindowRecord& w, ModeRecord&) { w[scanio::win::CHANNEL] = 0x10; }, 1000, 84},
        {"line art of 8 bits", [](WindowRecord& w, ModeRecord&) { w[scanio::win::TYPE] = 0; }, 1000, 85},
        {"x resolution", [](WindowRecord& w, ModeRecord&) { put16(w.data(), scanio::win::XRES, 4801); }, 1000, 86},
        {"left outside the glass",
         [](WindowRecord& w, ModeRecord&) { put16(w.data(), scanio::win::LEFT, 10199); }, 1000, 88},
        {"right outside the glass",
         [](WindowRecord& w, ModeRecord&) { put16(w.data(), scanio::win::RIGHT, 10200); }, 1000, 90},
        {"bottom above top", [](WindowRecord& w, ModeRecord&) { put16(w.data(), scanio::win::BOTTOM, 0); }, 1000, 91},
        {"empty area kind", [](WindowRecord& w, ModeRecord&) { w[scanio::win::AREA] = 2; }, 1000, 88},
        {"shadow above highlight",
         [](WindowRecord& w, ModeRecord&) { put16(w.data(), scanio::win::GRAY_SHADOW, 255); }, 1000, 97},
        {"halftone option", [](WindowRecord& w, ModeRecord&) { w[scanio::win::HALFTONE] = 3; }, 1000, 104},
        {"rotation", [](WindowRecord&, ModeRecord& m) { put16(m.data(), scanio::mode::ROTATION, 45); }, 1000, 114},
        {"sharpening amount 0",
         [](WindowRecord&, ModeRecord& m) {
             // AMOUNT stays at the zero left by makeMode, so this row fails on the amount alone.
             put16(m.data(), scanio::mode::FILTER, 6);
             put16(m.data(), scanio::mode::RADIUS, 1);
         },
         1000, 116},
        {"sharpening amount 201",
         [](WindowRecord&, ModeRecord& m) {
             // The same filter and radius with amount 201 also gives 116, so both ends of the
             // amount's range are refused.
             put16(m.data(), scanio::mode::FILTER, 6);
             put16(m.data(), scanio::mode::AMOUNT, 201);
             put16(m.data(), scanio::mode::RADIUS, 1);
         },
         1000, 116},
        {"gamma 0", [](WindowRecord&, ModeRecord&) {}, 0, 121},
        {"first failure wins",
         [](WindowRecord& w, ModeRecord& m) {
             // Channel (84) is checked before rotation (114) and before gamma 0 (121), so with all
             // three wrong only 84 comes back.
             w[scanio::win::CHANNEL] = 0x10;
             put16(m.data(), scanio::mode::ROTATION, 45);
         },
         0, 84},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowRecord w = gray();
        ModeRecord m = makeMode();
        row.change(w, m);
        // Clears the log so that scannerCodes below sees only this call's traffic.
        device.clearLog();
        // A failed check answers 1, a request error, not the 3 that device failures give below.
        EXPECT_EQ(setParams(w, m, row.gamma), 1u);
        EXPECT_EQ(status.error, row.error);
        // Every parameter failure in the table reports stage 2.
        EXPECT_EQ(status.stage, 2);
        EXPECT_EQ(scannerCodes(), std::vector<BYTE>{0x12});  // the inquiry only
    }
    // Across all rows, no window block reached the scanner.
    EXPECT_EQ(windowsSent(), 0u);
}

TEST_F(Errors, DeviceRefusals) {
    ASSERT_EQ(open(), 0u);
    // Reserved by another user (set as the daemon's control line does): message 14, step 1 failed.
    ASSERT_EQ(sim::runControl(device, "scanner reserved 1"), "ok");
    // An unknown control word gets an error text, which shows the control line is parsed and that
    // the "ok" above means something.
    EXPECT_EQ(sim::runControl(device, "scanner nothing 1").substr(0, 6), "error:");
    // A reserved device makes setParams answer 3, stopping at sequence 1, step 1.
    EXPECT_EQ(setParams(gray(), makeMode()), 3u);
    EXPECT_EQ(status.sequence, 1);
    EXPECT_EQ(status.step, 1);
    // The module's own refusal code, not a device error made of it.
    EXPECT_EQ(status.error, 253u);
    // The device's status byte, 8, is still reported alongside the module's own code.
    EXPECT_EQ(status.deviceStatus, 8);
    EXPECT_EQ(messages(), std::vector<std::string>{"message 14"});
    EXPECT_EQ(windowsSent(), 0u);

    // A window status with bit 0x20: error 0x3D00 at step 4.
    sim::ScannerSetup s;
    // The simulator answers the window command with status 0x20; the module reports this as
    // SE_DEVICE_20 at step 4.
    s.forcedStatus[sim::SCAN_WINDOW] = 0x20;
    device.scanner().setSetup(s);
    EXPECT_EQ(setParams(gray(), makeMode()), 3u);
    EXPECT_EQ(status.error, scanio::SE_DEVICE_20);
    EXPECT_EQ(status.step, 4);
    EXPECT_EQ(status.deviceStatus, 0x20);

    // A colour window while the device cannot take one: not sent, message 12.
    s = sim::ScannerSetup{};
    s.colourRefused = 1;
    device.scanner().setSetup(s);
    // The gray window sent in the case above is counted here, so the colour window must add none.
    size_t before = windowsSent();
    EXPECT_EQ(setParams(makeWindow(scanio::TYPE_COLOUR, 8, 300, 300, 0, 0, 1199, 1199), makeMode()), 3u);
    EXPECT_EQ(status.step, 4);
    EXPECT_EQ(status.error, 250u);
    // The device was not asked, so no device status comes back.
    EXPECT_EQ(status.deviceStatus, 0);
    EXPECT_EQ(windowsSent(), before);
    EXPECT_EQ(messages().back(), "message 12");
}

TEST_F(Errors, OtherVendorAndPortOwnedByAnotherProcess) {
    sim::ScannerSetup s;
    // A vendor name other than the one the module accepts makes open answer 1 with
    // SE_OTHER_VENDOR.
    s.vendor = "ELSEWHR";
    device.scanner().setSetup(s);
    EXPECT_EQ(open(), 1u);
    EXPECT_EQ(status.error, scanio::SE_OTHER_VENDOR);
    // A failed open keeps no reservation, even without ZD_Close.
    device.scanner().setSetup(sim::ScannerSetup{});
    HWND other = newWindow();  // another client holds the port
    // An answer of 1 means the other window now holds the printer port.
    ASSERT_EQ(RequestCommPriority(other, kPrinter, 0), 1u);
    // Resetting the script makes messages() list only the boxes from this open.
    framework::script().reset();
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(messages(), std::vector<std::string>{"message 8"});
    // Frees the port before TearDown.
    ReleaseCommPriority(other, 1);
}

// Short and inconsistent data answers end the read with a device error, never an overrun.
TEST_F(Errors, ShortOrWrongImageDataEndsTheRead) {
    // shortBy, lengthDelta and failed go straight into the scanner setup. message is the box the
    // row must show, or null when no box is checked.
    struct Row {
        const char* name;
        size_t shortBy;
        long lengthDelta;
        bool failed;
        const char* message;
    } rows[] = {
        {"short read", 10, 0, false, nullptr},
        {"length not lines x bytes", 0, 5, false, "message 18"},
        {"data failed", 0, 0, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::ScannerSetup s;
        s.readShortBy = row.shortBy;
        s.lengthDelta = row.lengthDelta;
        s.dataFailed = row.failed;
        device.scanner().setSetup(s);
        // Each row starts with an empty list of message boxes.
        framework::script().reset();
        ASSERT_EQ(open(), 0u);
        ASSERT_EQ(setParams(gray(), makeMode()), 0u);
        ASSERT_EQ(command(0x31), 0u);
        // Ten lines of 300 bytes: 1200 units across at 300 dpi give 300 gray pixels, as the
        // 120-unit tenth of an inch in frontend_test shows.
        std::vector<BYTE> buffer(300 * 10);
        // Starts at 7 so the failed read must write 0.
        DWORD produced = 7;
        status = fresh();
        // Each fault answers 3 with stage 5 and sequence 2.
        EXPECT_EQ(zdRead(handle, buffer.data(), DWORD(buffer.size()), &produced, &status), 3u);
        EXPECT_EQ(produced, 0u);
        EXPECT_EQ(status.stage, 5);
        EXPECT_EQ(status.sequence, 2);
        if (row.message) {
            EXPECT_EQ(messages(), std::vector<std::string>{row.message});
        }
        // Command 0x32 still succeeds after the failed read. The handle is closed inside the loop
        // so the next row opens afresh.
        EXPECT_EQ(command(0x32), 0u);
        zdClose(handle, &status);
        opened = false;
    }
}

class BadAnswers : public Errors, public ::testing::WithParamInterface<bool> {
protected:
    // threads must be set before Errors::SetUp, because ScanMachine::SetUp starts the host with
    // it.
    void SetUp() override {
        threads = GetParam();
        Errors::SetUp();
    }
};

// One answer to the scanner that is too long, or comes after junk, costs at
// most the open it came to: the next open and a whole scan find every
// answer where it belongs.
TEST_P(BadAnswers, OneOverLongOrJunkAnswerBreaksOnlyTheOpenItCameTo) {
    struct Row {
        const char* name;
        sim::Faults fault;
    } rows[] = {
        {"answers 40 bytes too long", [] {
             sim::Faults f;
             f.extraBytes = 40;
             return f;
         }()},
        {"junk before every answer", [] {
             sim::Faults f;
             f.junk = {0x00, 0x13, 0x37};
             return f;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The faults apply only to this first open; its result is not checked, only closed if it
        // succeeded.
        device.setFaults(row.fault);
        open();
        if (opened) zdClose(handle, &status);
        opened = false;
        // With faults cleared, the second open and the whole scan must succeed.
        device.setFaults(sim::Faults{});
        ASSERT_EQ(open(), 0u) << status.error;
        // 400 units at 300 dpi give 100 pixels across and 100 lines, matching readAll(100, 100).
        ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 399, 399), makeMode()), 0u)
            << status.error;
        ASSERT_EQ(command(0x31), 0u);
        std::vector<BYTE> image;
        EXPECT_EQ(readAll(100, 100, &image), 0u) << status.error;
        EXPECT_EQ(command(0x32), 0u);
        zdClose(handle, &status);
        opened = false;
    }
}

// Names the instances Direct and ThroughHostThreads, after the parameter.
INSTANTIATE_TEST_SUITE_P(Roads, BadAnswers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughHostThreads" : "Direct"; });

TEST_F(Errors, BufferTooSmallAndReadingPastTheEnd) {
    ASSERT_EQ(open(), 0u);
    // 1200 units across and 40 down at 300 dpi give 300 bytes per line and 10 lines.
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 1199, 39), makeMode()), 0u);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> buffer(300 * 20);
    DWORD produced = 0;
    status = fresh();
    // 299 bytes cannot hold one 300-byte line, so the call is refused as a missing argument.
    EXPECT_EQ(zdRead(handle, buffer.data(), 299, &produced, &status), 1u);
    EXPECT_EQ(status.error, scanio::SE_MISSING_ARGUMENT);
    // Ten lines in all: a read of twenty answers ten, the next none.
    status = fresh();
    EXPECT_EQ(zdRead(handle, buffer.data(), DWORD(buffer.size()), &produced, &status), 0u);
    EXPECT_EQ(produced, 300u * 10);
    status = fresh();
    // Once all ten lines are delivered, a further read answers 1 with SE_TOO_MANY_LINES.
    EXPECT_EQ(zdRead(handle, buffer.data(), DWORD(buffer.size()), &produced, &status), 1u);
    EXPECT_EQ(status.error, scanio::SE_TOO_MANY_LINES);
    EXPECT_EQ(command(0x32), 0u);
}

}  // namespace
