// Command transactions on both roads: directly in the client's process,
// and through the host's writer and reader passes while a monitor record
// watches the port (Windows 2000 USB: the monitor keeps running during a grant).
#include <algorithm>
#include <cstring>
#include <functional>

#include "formats/devicepacket.h"
#include "platform/devices/backend.h"
#include "platform/devices/deviceio.h"
#include "platform/ipc/liveness.h"
#include "sim/control.h"
#include "tests/portshare/fixture.h"

using namespace portshare;
using sim::Bytes;

namespace {

const Bytes kBusy(CMD_BUSY_QUERY, CMD_BUSY_QUERY + 7);
const Bytes kVersion{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};

class Transactions : public PortshareMachine, public ::testing::WithParamInterface<bool> {
protected:
    bool threads() const { return GetParam(); }
    void SetUp() override {
        PortshareMachine::SetUp();
        startHost(threads());
        if (threads()) {
            watcher = newWindow();
            ASSERT_EQ(RegisterForAlert(watcher, kPrinter, 0), 1u);
            pass(600);  // past the reader's first (off-line) pause
            alerts(watcher);
        }
        ASSERT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
        device.clearLog();
    }
    LONG send(const Bytes& cmd, LONG mode, Bytes* reply, LONG replyLength = 256) {
        reply->assign(size_t(replyLength), 0);
        LONG n = SendCommand(1, mode, cmd.data(), LONG(cmd.size()), reply->data(), replyLength);
        if (n >= 0) reply->resize(size_t(n));
        return n;
    }
    void setOptions(size_t partBody) {
        auto o = device.options();
        o.partBody = partBody;
        device.setOptions(o);
    }
    void silence(bool on) {
        auto f = device.faults();
        f.silent = on;
        device.setFaults(f);
    }
    // The reply a caller gets for the device's plain answer: through the
    // threads, and for a reply in parts on both roads, under the header
    // A5, high byte of the joined body length, 00, 'Q'.
    Bytes asDelivered(Bytes plain, bool parts) const {
        if (parts) plain[1] = BYTE((plain.size() - 4) >> 8);
        if (parts || threads()) {
            if (!parts) plain[1] = 0;
            plain[2] = 0;
            plain[3] = 'Q';
        }
        return plain;
    }
    HWND watcher = 0;
};

TEST_P(Transactions, SendOnlyWritesTheProbeAndReadsNothing) {
    Bytes reply;
    EXPECT_EQ(send(Bytes(LOOPBACK_PROBE, LOOPBACK_PROBE + 7), MODE_SEND_ONLY, &reply), 0);
    EXPECT_EQ(writes(), (std::vector<Bytes>{Bytes(LOOPBACK_PROBE, LOOPBACK_PROBE + 7)}));
    EXPECT_EQ(port().wQueued, 0u);
}

TEST_P(Transactions, PlainPacketReply) {
    Bytes reply;
    LONG n = send(kBusy, MODE_PACKET, &reply);
    ASSERT_EQ(device.answers().size(), 1u);
    Bytes expected = device.answers()[0];
    ASSERT_EQ(n, LONG(expected.size()));
    if (threads()) {  // handed on marked as a reply, bytes 1 and 2 zero
        expected[1] = 0;
        expected[2] = 0;
        expected[3] = 'Q';
    }
    EXPECT_EQ(reply, expected);
    // A reply longer than the caller's buffer is cut to it.
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply, 5), 5);
    EXPECT_EQ(writes().size(), 2u);
}

TEST_P(Transactions, SilentDeviceAnswersNothing) {
    silence(true);
    Bytes reply;
    DWORD start = now();
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), 0);
    if (threads()) {
        // 100 waits of 10 ms, and the reader's passes that run meanwhile
        EXPECT_GE(now() - start, 1000u);
        EXPECT_LT(now() - start, 1400u);
    }
    EXPECT_EQ(QueryDeviceBusy(0), 1);                 // no answer counts as busy
    silence(false);
    EXPECT_EQ(QueryDeviceBusy(0), 0);
}

// More replies never answered than the port keeps notes of: the port is
// brought back in step with a link test (the one written while the device
// was silent is lost), and once the device answers again the next command
// gets its own answer at once, with nothing left owed.
TEST_P(Transactions, RepliesNeverAnsweredCostTheNextCommandNothing) {
    silence(true);
    Bytes reply;
    for (int i = 0; i < kOwedNotes + 2; ++i) EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), 0);
    silence(false);
    device.clearLog();
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), 8);
    ASSERT_EQ(device.answers().size(), 2u);  // the link test's, then the command's
    EXPECT_EQ(reply, asDelivered(device.answers().at(1), false));
    for (const OwedReply& o : guards().owed[0]) EXPECT_EQ(o.pid, 0u);
    EXPECT_EQ(send(kVersion, MODE_PACKET, &reply), 10);
}

// Stray packets come just before the device's answer (the tail of an
// earlier reply, a reply to another command): the answer after them is
// still this command's.
TEST_P(Transactions, AStrayPacketBeforeTheAnswerCostsNothing) {
    const struct {
        const char* what;
        Bytes stray;
    } rows[] = {
        {"a part of another command's reply", {0xA5, 0x00, 0x05, 0x71, 0xE0, 0x82, 0x99, 0x01}},
        {"a part too short to name its command", {0xA5, 0x00, 0x02, 0x71, 0x07}},
        {"two parts of another reply", {0xA5, 0x00, 0x05, 0x71, 0xE0, 0x82, 0x99, 0x01, 0xA5, 0x00, 0x02, 0x71, 0x02}},
        {"another command's whole reply", {0xA5, 0x00, 0x05, 0x51, 0xE0, 0x82, 0x99, 0x01}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto f = device.faults();
        f.junk = r.stray;
        device.setFaults(f);
        device.clearLog();
        Bytes reply;
        LONG n = send(kBusy, MODE_PACKET, &reply, 64);
        ASSERT_EQ(device.answers().size(), 1u);
        EXPECT_EQ(n, 8);
        EXPECT_EQ(reply, asDelivered(device.answers()[0], false));
    }
    // A stray part before an answer in parts: the parts that echo the command are joined.
    auto f = device.faults();
    f.junk = rows[0].stray;
    device.setFaults(f);
    setOptions(2);
    device.clearLog();
    Bytes reply;
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply, 64), 8);
    EXPECT_EQ(reply, asDelivered(device.answers().at(0), true));
}

TEST_P(Transactions, ScannerCommandReadsExactlyTheWantedLength) {
    Bytes reply(64, 0);
    EXPECT_EQ(SendCommandScanner(1, 0, kVersion.data(), 7, reply.data(), 10), 10);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10), device.answers().at(0));
    EXPECT_EQ(port().wQueued, 0u);
}

// A scanner command to a device that does not answer fails within about
// three of the driver's read limits in all, and the device, answering
// again, is asked again at once.
TEST_P(Transactions, ScannerCommandToASilentDeviceFailsWithinThreeReadLimits) {
    const DWORD limit = 2000;
    machine::setSetting("DeviceReadLimit", std::to_string(limit));
    const Bytes inquiry{0x1B, 0xA8, 0x12, 0x00};
    silence(true);
    Bytes reply(70, 0);
    DWORD start = now();
    EXPECT_EQ(SendCommandScanner(1, 0, inquiry.data(), 4, reply.data(), 70), 0);
    DWORD took = now() - start;
    std::printf("silent scanner command: failed after %u ms (read limit %u ms)\n", unsigned(took), unsigned(limit));
    // Through the host's threads the client waits 5 s of silence; on this
    // one-thread clock a reader's read under way stretches it (the bound is
    // asserted across processes, in the port host's tests).
    if (!threads()) {
        EXPECT_LE(took, 3 * limit + limit / 2);
    }
    EXPECT_EQ(port().wQueued, 0u);
    silence(false);
    EXPECT_EQ(SendCommandScanner(1, 0, inquiry.data(), 4, reply.data(), 70), 70);
    EXPECT_EQ(std::memcmp(reply.data() + 4, "HALVORN", 7), 0);
}

TEST_P(Transactions, PrinterCommandReadsAReplyForClassP) {
    Bytes reply(64, 0);
    EXPECT_EQ(SendCommandPrinter(1, 0, kVersion.data(), 7, reply.data(), 64), 10);
    EXPECT_EQ(flags().wPrinterCommand, 0u);
    Bytes data{0x1B, 0x2A, 0x82, 0x00};
    EXPECT_EQ(SendCommandPrinter(1, 0, data.data(), 4, reply.data(), 64), 0);  // print data: no reply
    EXPECT_EQ(device.dataReceived(), data);
    // An alert before the reply is no reply: it goes to the watcher.
    auto f = device.faults();
    f.junk = {0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFF, 0x08, 0x01, 0x02, 0x05};
    device.setFaults(f);
    device.clearLog();
    reply.assign(64, 0);
    EXPECT_EQ(SendCommandPrinter(1, 0, kVersion.data(), 7, reply.data(), 64), 10);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10), device.answers().at(0));
    device.setFaults(sim::Faults{});
    if (threads()) {
        pass(200);
        EXPECT_EQ(alerts(watcher), (std::vector<Alert>{{ALERT_BASE + 2, 5}}));
    }
}

// Hostile replies on both roads: each command gets the reply that answers
// it, whatever came before or around it, and the next command is not
// shifted by what was left.
TEST_P(Transactions, EachCommandGetsItsOwnReply) {
    const Bytes alert{0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFF, 0x08, 0x01, 0x02, 0x05};
    struct Row {
        const char* what;
        std::function<void()> before;  // sets the fault and may send a command of its own
        Bytes command;
        LONG replyLength;
        bool parts;
        bool alert;  // an alert reaches the registered window (through the threads)
    } rows[] = {
        {"junk before the answer",
         [&] {
             auto f = device.faults();
             f.junk = {0x00, 0xFF, 0x13};
             device.setFaults(f);
         },
         kVersion, 256, false, false},
        {"the answer to another command before it",
         [&] {
             auto f = device.faults();
             f.junk = {0xA5, 0x00, 0x05, 0x51, 0xE0, 0x82, 0x03, 0x01};
             device.setFaults(f);
         },
         kVersion, 256, false, false},
        {"an alert inside the transaction",
         [&] {
             auto f = device.faults();
             f.junk = alert;
             device.setFaults(f);
         },
         kVersion, 256, false, true},
        {"a reply nobody read (its asker died)",
         [&] {
             Bytes none;
             send(kBusy, MODE_SEND_ONLY, &none);
             pass(50);
         },
         kVersion, 256, false, false},
        {"a late reply",
         [&] {
             auto f = device.faults();
             f.slowMs = 1500;
             device.setFaults(f);
             Bytes late;
             EXPECT_EQ(send(kBusy, MODE_PACKET, &late), 0);
             device.setFaults(sim::Faults{});
             pass(2000);
         },
         kVersion, 256, false, false},
        {"a reply over 4096 bytes, cut to the caller's buffer",
         [&] {
             auto f = device.faults();
             f.padBody = 6000;
             device.setFaults(f);
         },
         kBusy, 256, false, false},
        {"a reply in parts", [&] { setOptions(3); }, kBusy, 256, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.before();
        device.clearLog();
        Bytes reply;
        LONG n = send(r.command, MODE_PACKET, &reply, r.replyLength);
        ASSERT_FALSE(device.answers().empty());
        Bytes expected = asDelivered(device.answers().back(), r.parts);
        expected.resize(std::min(expected.size(), size_t(r.replyLength)));
        EXPECT_EQ(n, LONG(expected.size()));
        EXPECT_EQ(reply, expected);
        device.setFaults(sim::Faults{});
        setOptions(0);
        if (threads()) {
            pass(200);
            std::vector<Alert> expectedAlerts;
            if (r.alert) expectedAlerts.push_back({ALERT_BASE + 2, 5});
            EXPECT_EQ(alerts(watcher), expectedAlerts);
        }
        // The next command is answered by its own reply.
        device.clearLog();
        const Bytes& next = r.command == kBusy ? kVersion : kBusy;
        EXPECT_EQ(send(next, MODE_PACKET, &reply), next == kBusy ? 8 : 10);
        ASSERT_EQ(device.answers().size(), 1u);
        EXPECT_EQ(reply, asDelivered(device.answers()[0], false));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, Transactions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughHostThreads" : "Direct"; });

class DirectRoad : public Transactions {};

// A client that died between its command and the reply left that reply at
// the device and its note in the shared guards. Each kind of command of the
// next holder reads and drops that reply first and gets its own.
TEST_P(DirectRoad, EveryCommandDropsTheReplyOwedByAClientThatDied) {
    struct Call {
        const char* name;
        std::function<LONG(Bytes&)> send;
    };
    const Call calls[] = {
        {"SendCommand", [](Bytes& r) { return SendCommand(1, MODE_PACKET, kBusy.data(), 7, r.data(), LONG(r.size())); }},
        {"SendCommandPrinter",
         [](Bytes& r) { return SendCommandPrinter(1, MODE_PACKET, kBusy.data(), 7, r.data(), LONG(r.size())); }},
        {"SendCommandScanner", [](Bytes& r) { return SendCommandScanner(1, MODE_PACKET, kBusy.data(), 7, r.data(), 8); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // The dead client's command; its reply is 100 bytes longer than a right one.
        auto f = device.faults();
        f.padBody = 100;
        device.setFaults(f);
        Bytes none;
        send(kBusy, MODE_SEND_ONLY, &none);
        device.setFaults(sim::Faults{});
        OwedReply& owed = guards().owed[0][0];
        std::memcpy(owed.command, kBusy.data(), kBusy.size());
        owed.length = DWORD(kBusy.size());
        owed.pid = GetCurrentProcessId();
        owed.started = ipc::selfStartTime() + 1;  // the process that had this pid has ended

        device.clearLog();
        Bytes reply(256, 0);
        LONG n = c.send(reply);
        // Its own answer, and the link test's when the owed reply it took
        // could have been its own.
        ASSERT_FALSE(device.answers().empty());
        ASSERT_LE(device.answers().size(), 2u);
        if (device.answers().size() == 2) {
            EXPECT_EQ(device.answers()[1], Bytes({0xA5, 0x00, 0x04, 0x51, 0x03, 0x04, 0x00}));
        }
        const Bytes own = device.answers()[0];
        EXPECT_EQ(n, LONG(own.size()));
        reply.resize(size_t(std::clamp<LONG>(n, 0, LONG(reply.size()))));
        EXPECT_EQ(reply, own);
        EXPECT_EQ(owed.pid, 0u);  // nothing is owed once the transaction is over
    }
}

INSTANTIATE_TEST_SUITE_P(Direct, DirectRoad, ::testing::Values(false));

class ThreadRoad : public Transactions {};

TEST_P(ThreadRoad, PartsAreJoinedBehindOneHeader) {
    setOptions(1);  // every body byte in a part of its own
    Bytes reply;
    LONG n = send(kBusy, MODE_PACKET, &reply);
    Bytes plain = device.answers().at(0);
    Bytes body(plain.begin() + 4, plain.end());
    Bytes expected{0xA5, BYTE(body.size() >> 8), 0x00, 'Q'};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(n, LONG(body.size() + 4));
    EXPECT_EQ(reply, expected);
    // Joined parts never pass the caller's length.
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply, 6), 6);
    EXPECT_EQ(reply, Bytes(expected.begin(), expected.begin() + 6));
}

TEST_P(ThreadRoad, LongCommandsGoInPiecesOfTheSharedBuffer) {
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
    Bytes reply;
    EXPECT_EQ(send(data, MODE_SEND_ONLY, &reply), 0);
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[0].size(), 4096u);
    EXPECT_EQ(writes()[1].size(), 904u);
    EXPECT_EQ(device.dataReceived(), data);
}

TEST_P(ThreadRoad, RawRepliesGatherUpToTheLength) {
    Bytes reply;
    EXPECT_EQ(send(kVersion, MODE_RAW, &reply, 10), 10);
    EXPECT_EQ(reply, device.answers().at(0));
}

TEST_P(ThreadRoad, MalformedPartsAnswerNothing) {
    silence(true);
    const Bytes rows[] = {
        {0xA5, 0x00, 0x00, 0x71, 0x11},                    // count 0
        {0xA5, 0xFF, 0xFF, 0x71, 0x11, 0x22},              // body past the data
        {0xA5, 0x00, 0x03, 0x71, 0xAA, 0xBB, 0xA5, 0x00},  // a head cut short
        {0xA5, 0x00, 0x04, 0x71, 0xE0, 0x82, 0x03, 0xA5, 0x00, 0x09, 0x51, 0x01},  // a part, then a broken end
    };
    for (const Bytes& data : rows) {
        device.pushUnsolicited(data);
        Bytes reply;
        EXPECT_EQ(send(kBusy, MODE_PACKET, &reply, 64), 0) << sim::toHex(data);
    }
    silence(false);
    Bytes reply;
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply, 64), 8);
}

// A client that gave up waiting (it still runs) leaves its reply owed: when
// it comes after the next client's command of the same kind, that client
// still gets its own; when it never comes, the next one's is not lost (the
// device's link test, answered after it, tells).
TEST_P(ThreadRoad, AReplyGivenUpOnNeverAnswersTheSameCommand) {
    for (bool comes : {true, false}) {
        SCOPED_TRACE(comes ? "the reply comes late" : "the reply never comes");
        device.setBusy(true);
        auto f = device.faults();
        f.slowMs = 1500;
        f.silent = !comes;
        device.setFaults(f);
        Bytes reply;
        EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), 0);  // gave up after a second
        device.setFaults(sim::Faults{});
        device.setBusy(false);
        device.clearLog();
        EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), 8);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.back(), 0) << "the busy answer of the client that gave up";
        EXPECT_EQ(reply, asDelivered(device.answers().at(0), false));
        pass(100);
    }
}

// The writer takes the piece and cannot write it (the device went away):
// the transfer fails at once, without offering the piece again.
TEST_P(ThreadRoad, AFailedWriteFailsTheTransferAtOnce) {
    device.unplug();
    const Bytes data(10000, 0x1B);
    Bytes reply(64, 0);
    DWORD start = now();
    EXPECT_EQ(SendCommandPrinter(1, 0, data.data(), LONG(data.size()), reply.data(), 64), 0);
    EXPECT_LT(now() - start, 500u);
    start = now();
    EXPECT_EQ(SendCommand(1, MODE_PACKET, kBusy.data(), 7, reply.data(), 64), 0);
    EXPECT_LT(now() - start, 500u);
    EXPECT_EQ(port().wQueued, 0u);
    EXPECT_EQ(monitor().wBusy, 0u);
    // Back again, the next transfer writes.
    device.plug();
    pump();
    EXPECT_EQ(SendCommand(1, MODE_PACKET, kBusy.data(), 7, reply.data(), 64), 8);
}

// Print data: escape sequences' bytes, never a packet's start mark.
Bytes printData(size_t length) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) data[i] = BYTE(0x1B + (i * 7) % 0x80);
    return data;
}

// The device's link as the fixture attaches it, but one write fails once
// `after` bytes have gone through; the writes before and after it go through.
class OneWriteFails : public devices::DeviceBackend {
public:
    OneWriteFails(sim::K3820Sim& device, size_t after) : sim_(device), after_(after) {}
    std::vector<std::string> interfaces(devices::PortKind kind) override { return sim_.interfaces(kind); }
    std::unique_ptr<devices::DeviceChannel> open(const devices::DevicePath& path, DWORD* error) override {
        auto channel = sim_.open(path, error);
        return channel ? std::make_unique<Channel>(*this, std::move(channel)) : nullptr;
    }
    bool failed = false;

private:
    class Channel : public devices::DeviceChannel {
    public:
        Channel(OneWriteFails& link, std::unique_ptr<devices::DeviceChannel> inner)
            : link_(link), inner_(std::move(inner)) {}
        devices::WriteOutcome write(const uint8_t* data, size_t size) override {
            if (!link_.failed && link_.passed_ >= link_.after_) {
                link_.failed = true;
                devices::WriteOutcome w;
                w.status = devices::WriteOutcome::Failed;
                w.error = ERROR_GEN_FAILURE;
                return w;
            }
            link_.passed_ += size;
            return inner_->write(data, size);
        }
        devices::ReadOutcome tryRead(size_t max) override { return inner_->tryRead(max); }
        DWORD deviceId(std::string* id) override { return inner_->deviceId(id); }

    private:
        OneWriteFails& link_;
        std::unique_ptr<devices::DeviceChannel> inner_;
    };
    sim::SimBackend sim_;
    size_t after_;
    size_t passed_ = 0;
};

// The pieces of a print transfer but its last are taken ahead of their
// write and written together; the last is written on its own, and only
// then does the transfer answer, with every byte at the device in order.
TEST_P(ThreadRoad, APrintTransferArrivesWholeBeforeItAnswers) {
    for (size_t length : {size_t(4097), size_t(3 * 4096), size_t(100000), size_t(300000)}) {
        SCOPED_TRACE(length);
        const Bytes data = printData(length);
        const size_t before = device.dataReceived().size();
        device.clearLog();
        Bytes reply(64, 0);
        EXPECT_EQ(SendCommandPrinter(1, 0, data.data(), LONG(length), reply.data(), 64), 0);
        EXPECT_EQ(device.dataReceived(), [&] {
            Bytes all = device.dataReceived();
            all.resize(before);
            all.insert(all.end(), data.begin(), data.end());
            return all;
        }());
        std::vector<size_t> sizes;
        for (const Bytes& w : writes()) sizes.push_back(w.size());
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), length % 4096 ? length % 4096 : 4096) << "the last piece goes on its own";
        EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), kStageBytes);
        EXPECT_EQ(port().wQueued, 0u);
        EXPECT_EQ(guards().piece[0], 0u);
    }
}

// A write of pieces taken ahead fails (the device takes the writes after
// it again): the transfer's next piece is given back, the transfer ends at
// once, and nothing after the failed write reaches the device. The
// failure is not the next transfer's.
TEST_P(ThreadRoad, AFailedWriteOfPiecesTakenAheadEndsTheTransferAtItsNextPiece) {
    ASSERT_FALSE(ownsWriteHandle(0));  // the next write opens the port through the link below
    auto link = std::make_shared<OneWriteFails>(device, kStageBytes);
    devices::attachBackend(link);
    const Bytes data = printData(300000);
    const size_t before = device.dataReceived().size();
    Bytes reply(64, 0);
    DWORD start = now();
    EXPECT_EQ(SendCommandPrinter(1, 0, data.data(), LONG(data.size()), reply.data(), 64), 0);
    EXPECT_LT(now() - start, 500u);
    EXPECT_TRUE(link->failed);
    pass(100);
    Bytes got = device.dataReceived();
    EXPECT_EQ(Bytes(got.begin() + long(before), got.end()), Bytes(data.begin(), data.begin() + long(kStageBytes)));
    EXPECT_EQ(port().wQueued, 0u);
    EXPECT_EQ(monitor().wBusy, 0u);
    const Bytes next = printData(50000);
    EXPECT_EQ(SendCommandPrinter(1, 0, next.data(), LONG(next.size()), reply.data(), 64), 0);
    got = device.dataReceived();
    EXPECT_EQ(Bytes(got.end() - long(next.size()), got.end()), next);
    EXPECT_EQ(got.size() - before, kStageBytes + next.size());
}

// A client that queued a piece marked with more to follow and never came
// back: what the writer took ahead is written all the same.
TEST_P(ThreadRoad, PiecesTakenAheadAreWrittenWhenTheirClientGoesAway) {
    const Bytes piece(4096, 0x1B);
    const size_t before = device.dataReceived().size();
    std::copy(piece.begin(), piece.end(), port().WriteBuffer);
    guards().piece[0] = 77 | kPieceAhead;
    port().wQueued = 4096;
    for (int i = 0; i < 100 && port().wQueued != 0; ++i) clock.sleep(1);
    EXPECT_EQ(port().wQueued, 0u);
    EXPECT_EQ(guards().taken[0], 4096u);
    EXPECT_EQ(port().wSent, 0u) << "taken, not yet written";
    guards().taken[0] = 0;
    clock.sleep(2 * kStageWaitMs);
    const Bytes got = device.dataReceived();
    EXPECT_EQ(Bytes(got.begin() + long(before), got.end()), piece);
}

TEST_P(ThreadRoad, AWriterThatNeverTakesTheCommandTimesOut) {
    ASSERT_EQ(UnRegisterForAlert(0, 1), 1u);
    pass(1000);
    serveMonitor = false;
    ReleaseCommPriority(client, 1);
    ASSERT_EQ(RegisterForAlert(newWindow(), kPrinter, 0), 1u);  // threads never start
    ASSERT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    device.clearLog();
    Bytes reply;
    DWORD start = now();
    EXPECT_EQ(send(kBusy, MODE_PACKET, &reply), -1);
    EXPECT_EQ(now() - start, 10000u);  // 1000 waits of 10 ms
    EXPECT_EQ(port().wQueued, 0u);
    EXPECT_EQ(port().wSent, 0u);
    EXPECT_EQ(monitor().wBusy, 0u);
    EXPECT_TRUE(writes().empty());
    // The scanner's write wait clears the hand-over as well.
    EXPECT_EQ(SendCommandScanner(1, 0, kBusy.data(), 7, reply.data(), 0), 0);
    EXPECT_EQ(port().wQueued, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadRoad, ::testing::Values(true));

}  // namespace
