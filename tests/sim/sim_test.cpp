/*
 * Drives the K3820 simulator directly, with no driver in between: each test writes a packet
 * through onWrite on a link and collects what read returns. The SimTest fixture gives each test a
 * fresh simulator under a virtual clock that starts at 5000 ms, so timed behaviour is stepped with
 * advance rather than by waiting. Option and fault switches change how replies are split, batched,
 * delayed or damaged. Control lines are checked as text in and "ok" or "error: <line>" out.
 */
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "sim/control.h"
#include "sim/k3820_sim.h"
#include "tests/support/testroot.h"

using sim::Bytes;
using sim::K3820Sim;
using sim::Link;

namespace {

// A text that fromHex cannot parse is reported as a non-fatal failure naming that text, and the
// buffer is still returned.
Bytes hex(const std::string& text) {
    Bytes b;
    EXPECT_TRUE(sim::fromHex(text, &b)) << text;
    return b;
}

// One write, then one read of up to max bytes. Any outcome other than Data comes back as empty
// bytes, so a caller cannot tell a missing answer from a failed read or a zero-length transfer.
Bytes send(K3820Sim& s, const Bytes& packet, Link link = Link::Usb, size_t max = 4096) {
    s.onWrite(link, packet.data(), packet.size());
    auto r = s.read(link, max);
    return r.status == devices::ReadOutcome::Data ? r.bytes : Bytes{};
}

// A packet "P" E0 82 command [sub] data... with its count.
Bytes command(const Bytes& afterHeader) {
    // The count covers the three header bytes 50 E0 82 plus the payload, but not A5 or the two
    // count bytes. Example: command({0x06}) gives count 4 and the 7-byte packet A5 00 04 50 E0 82
    // 06.
    size_t count = 3 + afterHeader.size();
    // The count is stored big-endian in bytes 1 and 2.
    Bytes b{0xA5, uint8_t(count >> 8), uint8_t(count), 0x50, 0xE0, 0x82};
    b.reserve(b.size() + afterHeader.size());
    b.insert(b.end(), afterHeader.begin(), afterHeader.end());
    return b;
}

// Members are built in declaration order, so the test root and the clock at 5000 exist before the
// simulator and outlive it; the log test relies on times starting at 5000.
class SimTest : public ::testing::Test {
protected:
    TestRoot root;
    ScopedVirtualClock clock{5000};
    K3820Sim s;
};

}  // namespace

TEST_F(SimTest, EachCommandGetsItsFixedReply) {
    sim::SettingsBlock block{};
    // Values i+1 make the get-settings reply show 01 02 03 right after its two leading data bytes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i + 1);
    s.setSettingsBlock(block);
    // The version comes back as ASCII digits, so 105 appears as 31 30 35.
    s.setFirmwareVersion(105);
    // Busy makes the busy reply end in 01, and the download-start row is answered 01 as well.
    s.setBusy(true);

    struct Row {
        const char* name;
        Bytes packet;
        size_t replyLength;
        const char* head;  // expected leading reply bytes
    } rows[] = {
        {"loopback", hex("A5 00 04 50 03 04 00"), 7, "A5 00 04 51 03 04 00"},
        {"busy", command({0x03}), 8, "A5 00 05 51 E0 82 03 01"},
        {"version", command({0x06}), 10, "A5 00 07 51 E0 82 06 31 30 35"},
        {"event", command({0xC0}), 18, "A5 00 0F 51 E0 82 C0 00 00 00 00 00 00 00 00 00 00 00"},
        {"get settings", command({0xC1}), 105, "A5 00 66 51 E0 82 C1 00 00 01 02 03"},
        {"get forwarding", command({0xC1, 'S'}), 68, "A5 00 41 51 E0 82 C1 53 00"},
        {"set settings", [] { Bytes t{0xC2, 'A'}; t.resize(2 + 96, 0x11); return command(t); }(), 9,
         "A5 00 06 51 E0 82 C2 41 00"},
        {"set entry", [] { Bytes t{0xC2, 'F', 100, 1}; t.resize(2 + 18, 'x'); return command(t); }(), 9,
         "A5 00 06 51 E0 82 C2 46 00"},
        {"clear entry", command({0xC2, 'F', 100}), 10, "A5 00 07 51 E0 82 C2 46 00 00"},
        {"set clock", command({0xC2, 'P', 26, 12, 15, 18, 30, 0, 2}), 9, "A5 00 06 51 E0 82 C2 50 00"},
        {"speed send", [] { Bytes t{0xC2, 'Q', 1}; t.resize(3 + 68, 7); return command(t); }(), 9,
         "A5 00 06 51 E0 82 C2 51 00"},
        {"set forwarding", [] { Bytes t{0xC2, 'S'}; t.resize(2 + 60, 9); return command(t); }(), 9,
         "A5 00 06 51 E0 82 C2 53 00"},
        {"pc fax", command({0xC4, 3, 0, 0}), 9, "A5 00 06 51 E0 82 C4 03 00"},
        {"clear", command({0xC5, 'D', 2}), 9, "A5 00 06 51 E0 82 C5 44 00"},
        {"download start busy", command({0x05}), 8, "A5 00 05 51 E0 82 05 01"},
    };
    // All rows go to the same simulator in order, so later rows see earlier writes: "clear entry"
    // follows "set entry", and "clear" selector 2 follows "speed send".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes r = send(s, row.packet);
        ASSERT_EQ(r.size(), row.replyLength);
        Bytes head = hex(row.head);
        // Only the listed leading bytes are compared; the rest of the reply is covered by its
        // length.
        EXPECT_EQ(Bytes(r.begin(), r.begin() + long(head.size())), head);
        // The count field equals the total length minus 3; for example, the 10-byte version reply
        // carries 00 07.
        EXPECT_EQ(size_t(r[1]) << 8 | r[2], r.size() - 3) << "count field";
    }
    // The stored state reflects the writes.
    EXPECT_EQ(s.settingsBlock()[95], 0x11);
    EXPECT_EQ(s.faxForwardBlock()[0], 9);
    EXPECT_EQ(s.deviceClock()[0], 26);
    EXPECT_EQ(s.speedSendList().size(), 0u) << "CMD_CLEAR 2 empties the Speed Send list";
    EXPECT_TRUE(s.scanToMenu().empty()) << "entry 1 was set, then cleared";
    EXPECT_EQ(s.clearSelectors(), std::vector<int>{2});
    EXPECT_EQ(s.pcFaxPackets().size(), 1u);
}

TEST_F(SimTest, MalformedOrUnknownCommandsGoUnanswered) {
    // Each packet has a body of the wrong length for its command, an unknown command or class, or
    // a zero count. None of them may produce a reply.
    for (const Bytes& p : {command({0xC2, 'A', 1, 2}), command({0x06, 0}), command({0x77}), hex("A5 00 02 42 00"),
                           command({0xC2, 'Q', 2, 0}), command({0xC4, 9, 0}), hex("A5 00 00")}) {
        EXPECT_TRUE(send(s, p).empty()) << sim::toHex(p);
    }
    // The writes are still logged, all seven of them, while no answer is recorded.
    EXPECT_EQ(s.writes().size(), 7u);
    EXPECT_TRUE(s.answers().empty());
}

TEST_F(SimTest, PanelEventsComeInTheOrderPressedThenEmpty) {
    // The reply data begins at byte 7: PANEL_COPY shows there as 02 and PANEL_SCAN as 03, and 100
    // and 101 show as 64 and 65.
    s.pushPanelEvent({sim::PANEL_COPY, 0, 3, 1, 2, 1, 0, 100, 0, 0, 0});
    s.pushPanelEvent({sim::PANEL_SCAN, 0, 101, 2, 0, 0, 0, 0, 0, 0, 2});
    Bytes first = send(s, command({0xC0}));
    Bytes second = send(s, command({0xC0}));
    Bytes third = send(s, command({0xC0}));
    EXPECT_EQ(Bytes(first.begin() + 7, first.end()), hex("02 00 03 01 02 01 00 64 00 00 00"));
    EXPECT_EQ(Bytes(second.begin() + 7, second.end()), hex("03 00 65 02 00 00 00 00 00 00 02"));
    // Once the queue is empty, the event reply carries 0 in its code byte.
    EXPECT_EQ(third[7], 0);
    EXPECT_EQ(s.panelEventsQueued(), 0u);
}

TEST_F(SimTest, SettingsRoundTripThroughSetAndGet) {
    Bytes t{0xC2, 'A'};
    // The descending values 200 down to 105 are all distinct, so any shift or truncation in the
    // round trip would show.
    for (int i = 0; i < 96; ++i) t.push_back(uint8_t(200 - i));
    send(s, command(t));
    Bytes r = send(s, command({0xC1}));
    ASSERT_EQ(r.size(), 105u);
    // The get reply has 9 bytes before the 96 settings bytes: 9 + 96 = 105.
    EXPECT_EQ(Bytes(r.begin() + 9, r.end()), Bytes(t.begin() + 2, t.end()));
}

TEST_F(SimTest, MultiPartRepliesJoinBackToThePlainReply) {
    // The plain reply is taken under the default options, before any splitting is switched on.
    Bytes plain = send(s, command({0xC5, 'D', 3}));
    s.setOptions({.partBody = 2});
    // The packet is written directly so that the reads below can be repeated until no data is
    // left.
    s.onWrite(Link::Usb, command({0xC5, 'D', 3}).data(), 9);
    std::vector<Bytes> parts;
    for (;;) {
        auto r = s.read(Link::Usb, 4096);
        if (r.status != devices::ReadOutcome::Data) break;
        parts.push_back(r.bytes);
    }
    // Body E0 82 C5 44 00 in parts of 2: two "q" parts and the final packet.
    ASSERT_EQ(parts.size(), 3u);
    // Each part carries its own count: 3 means the class byte plus 2 body bytes. Non-final parts
    // use class 71 and the last part uses 51.
    EXPECT_EQ(parts[0], hex("A5 00 03 71 E0 82"));
    EXPECT_EQ(parts[1], hex("A5 00 03 71 C5 44"));
    EXPECT_EQ(parts[2], hex("A5 00 02 51 00"));
    // Keeping the plain reply's first four bytes and appending each part's bytes after its 4-byte
    // header rebuilds the plain reply exactly.
    Bytes joined(plain.begin(), plain.begin() + 4);
    for (const auto& p : parts) joined.insert(joined.end(), p.begin() + 4, p.end());
    EXPECT_EQ(joined, plain);
    // Replies read raw are never split.
    EXPECT_EQ(send(s, command({0x06})).size(), 10u);
    // With several transfers per read, all parts come in one read.
    s.setOptions({.partBody = 2, .coalesce = true});
    Bytes all = send(s, command({0xC5, 'D', 3}));
    // With coalesce on, the three parts arrive back to back in a single read.
    EXPECT_EQ(all, hex("A5 00 03 71 E0 82 A5 00 03 71 C5 44 A5 00 02 51 00"));
}

TEST_F(SimTest, AlertsAndSeveralPacketsInOneRead) {
    // Each alert becomes an 11-byte class 42 packet whose last three bytes are the three
    // arguments.
    s.pushAlert(1, 2, 0);
    s.pushAlert(6, 0, 0);
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes, hex("A5 00 08 42 00 73 FF 08 01 02 00"));
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes, hex("A5 00 08 42 00 73 FF 08 06 00 00"));
    s.setOptions({.coalesce = true});
    s.pushAlert(1, 0, 0);
    s.pushAlert(7, 3, 1);
    auto both = s.read(Link::Usb, 4096);
    // Two alerts make 2 × 11 = 22 bytes; byte 20 is the second alert's middle argument, 3.
    EXPECT_EQ(both.bytes.size(), 22u);
    EXPECT_EQ(both.bytes[20], 3);
    // A small read takes part of a transfer; the rest stays.
    s.pushAlert(2, 0, 0);
    // A 4-byte read takes only the first 4 of the 11 bytes; the next read returns the other 7, and
    // the transfer is then used up.
    EXPECT_EQ(s.read(Link::Usb, 4).bytes.size(), 4u);
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes.size(), 7u);
    EXPECT_EQ(s.read(Link::Usb, 4096).status, devices::ReadOutcome::Empty);
}

TEST_F(SimTest, FaultSwitches) {
    struct Row {
        const char* name;
        sim::Faults faults;
        std::vector<Bytes> transfers;
    } rows[] = {
        {"silent", {.silent = true}, {}},
        {"short", {.shortBy = 3}, {hex("A5 00 07 51 E0 82 06")}},
        {"extra", {.extraBytes = 2}, {hex("A5 00 07 51 E0 82 06 31 30 35 00 00")}},
        {"count", {.countDelta = 0x100}, {hex("A5 01 07 51 E0 82 06 31 30 35")}},
        {"junk", {.junk = {0x00, 0x13}}, {hex("00 13"), hex("A5 00 07 51 E0 82 06 31 30 35")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.setFaults(row.faults);
        Bytes v = command({0x06});
        s.onWrite(Link::Usb, v.data(), v.size());
        std::vector<Bytes> got;
        for (auto r = s.read(Link::Usb, 4096); r.status == devices::ReadOutcome::Data; r = s.read(Link::Usb, 4096))
            got.push_back(r.bytes);
        // Traced against the 10-byte version reply: shortBy 3 leaves 7 bytes, extraBytes 2 appends
        // two zero bytes, and countDelta 0x100 turns the count 00 07 into 01 07. Junk comes as its
        // own transfer ahead of the reply.
        EXPECT_EQ(got, row.transfers);
    }
    // Slow: the answer is readable only after the delay on the machine clock.
    s.setFaults({.slowMs = 300});
    Bytes v = command({0x06});
    s.onWrite(Link::Usb, v.data(), v.size());
    // The write happened at 5000; at 5299 nothing is readable yet, and at 5300 the full 10-byte
    // reply is there.
    clock.clock().advance(299);
    EXPECT_EQ(s.read(Link::Usb, 4096).status, devices::ReadOutcome::Empty);
    clock.clock().advance(1);
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes.size(), 10u);
    // Late: the answer waits for the next command and comes before its own;
    // the switch is off after that one command.
    s.setFaults({.late = true});
    Bytes busy = command({0x03});
    // The version request is the one held back by the late switch.
    s.onWrite(Link::Usb, v.data(), v.size());
    EXPECT_EQ(s.read(Link::Usb, 4096).status, devices::ReadOutcome::Empty);
    EXPECT_FALSE(s.faults().late);
    s.onWrite(Link::Usb, busy.data(), busy.size());
    // The held version answer comes out first, then the busy answer, which ends in 00 because busy
    // was never set in this test.
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes, hex("A5 00 07 51 E0 82 06 31 30 35"));
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes, hex("A5 00 05 51 E0 82 03 00"));
}

TEST_F(SimTest, ZeroLengthTransferFollowsWholeUsbPackets) {
    // 64 bytes fill whole 64-byte USB packets, so the simulator follows them with a zero-length
    // transfer; 100 bytes do not, so none follows.
    Bytes sixtyFour(64, 0x5A);
    s.pushUnsolicited(sixtyFour);
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes.size(), 64u);
    // The zero-length transfer reads as Data with no bytes, even for a 10-byte read.
    auto zlp = s.read(Link::Usb, 10);
    EXPECT_EQ(zlp.status, devices::ReadOutcome::Data);
    EXPECT_TRUE(zlp.bytes.empty());
    s.pushUnsolicited(Bytes(100, 1));
    EXPECT_EQ(s.read(Link::Usb, 4096).bytes.size(), 100u);
    EXPECT_EQ(s.read(Link::Usb, 10).status, devices::ReadOutcome::Empty);
    s.setOptions({.zeroLengthAfter64 = false});
    s.pushUnsolicited(sixtyFour);
    s.read(Link::Usb, 4096);
    EXPECT_EQ(s.read(Link::Usb, 10).status, devices::ReadOutcome::Empty);
}

TEST_F(SimTest, UnplugAndHubMove) {
    std::vector<sim::LinkEvent> events;
    s.setLinkListener([&](sim::LinkEvent e, const sim::LinkState&) { events.push_back(e); });
    std::string before = s.interfacePath(Link::Usb);
    EXPECT_EQ(s.interfaces(Link::Usb), std::vector<std::string>{before});
    // The alert is queued before the unplug so the test can show that queued data does not survive
    // it.
    s.pushAlert(1, 0, 0);
    s.unplug();
    EXPECT_TRUE(s.interfaces(Link::Usb).empty());
    // The unplug affects the links differently: the USB read fails, while a parallel read is
    // merely Empty and a parallel write is Stalled.
    EXPECT_EQ(s.read(Link::Usb, 10).status, devices::ReadOutcome::Failed);
    EXPECT_EQ(s.read(Link::Parallel, 10).status, devices::ReadOutcome::Empty);
    Bytes v = command({0x06});
    EXPECT_EQ(s.onWrite(Link::Parallel, v.data(), v.size()).status, devices::WriteOutcome::Stalled);
    std::string id;
    EXPECT_EQ(s.deviceId(&id), ERROR_DEVICE_NOT_CONNECTED);
    s.plug();
    EXPECT_EQ(s.read(Link::Usb, 10).status, devices::ReadOutcome::Empty) << "queued data died with the link";
    s.moveToHubPort(3);
    EXPECT_NE(s.interfacePath(Link::Usb), before);
    // The path names the port as "&0&3#", and hubHistory starts at 1, the port the device had
    // before the move.
    EXPECT_NE(s.interfacePath(Link::Usb).find("&0&3#"), std::string::npos);
    EXPECT_EQ(s.linkState().hubHistory, (std::vector<int>{1, 3}));
    EXPECT_EQ(events, (std::vector<sim::LinkEvent>{sim::LinkEvent::Removal, sim::LinkEvent::Arrival,
                                                   sim::LinkEvent::Moved}));
    ASSERT_EQ(s.deviceId(&id), 0u);
    EXPECT_EQ(id, "MFG:Torvane;MDL:K3820;CLS:PRINTER;DES:Torvane K3820;");
    // Link kinds that do not exist (a daemon client's bytes) are refused.
    for (uint8_t bad : {0, 4, 200}) {
        EXPECT_EQ(s.read(Link(bad), 10).status, devices::ReadOutcome::Failed);
        EXPECT_EQ(s.onWrite(Link(bad), v.data(), v.size()).status, devices::WriteOutcome::Failed);
        EXPECT_TRUE(s.interfaces(Link(bad)).empty());
        DWORD error = 0;
        EXPECT_FALSE(s.canOpen(devices::DevicePath{Link(bad), 1, devices::Pipe::Device, ""}, &error));
    }
}

TEST_F(SimTest, FirmwareDownloadProgramsThenReportsTheNewVersion) {
    s.setOptions({.programmingMs = 15000});
    // When the printer is not busy, the download start is answered with 00.
    EXPECT_EQ(send(s, command({0x05})), hex("A5 00 05 51 E0 82 05 00"));
    // Header, body, and the CRC-32 of everything before it.
    Bytes image{'K', '3', '8', 'F', 0x00, 110, 0, 0, 0x10, 0x00};
    image.resize(10 + 4096 - 4, 0xEE);
    // A bitwise reflected CRC-32 with polynomial EDB88320, starting from all ones and inverted at
    // the end. The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : image) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    // The CRC is appended most significant byte first.
    for (int i = 0; i < 4; ++i) image.push_back(uint8_t(crc >> (24 - 8 * i)));
    // The first 4096 bytes alone do not start programming; it starts only once the final byte
    // arrives.
    s.onWrite(Link::Usb, image.data(), 4096);
    EXPECT_FALSE(s.programming());
    s.onWrite(Link::Usb, image.data() + 4096, image.size() - 4096);
    EXPECT_TRUE(s.programming());
    EXPECT_EQ(s.firmwareImage(), image);
    std::string id;
    // Identity requests fail while programming. After the 15000 ms set above they succeed again,
    // and the version reads 110, sent as 31 31 30.
    EXPECT_EQ(s.deviceId(&id), ERROR_GEN_FAILURE);
    clock.clock().advance(15000);
    EXPECT_EQ(s.deviceId(&id), 0u);
    EXPECT_EQ(s.firmwareVersion(), 110);
    EXPECT_EQ(send(s, command({0x06})), hex("A5 00 07 51 E0 82 06 31 31 30"));
    // Identity faults: fails a given number of times, or the image never comes back.
    s.setFaults({.idFailures = 2});
    EXPECT_EQ(s.deviceId(&id), ERROR_GEN_FAILURE);
    EXPECT_EQ(s.deviceId(&id), ERROR_GEN_FAILURE);
    EXPECT_EQ(s.deviceId(&id), 0u);
    // ...or only after a number of answers.
    s.setFaults({.idFailures = 1, .idPassesFirst = 1});
    EXPECT_EQ(s.deviceId(&id), 0u);
    EXPECT_EQ(s.deviceId(&id), ERROR_GEN_FAILURE);
    EXPECT_EQ(s.deviceId(&id), 0u);
    // The library class start is not answered but still starts a download.
    Bytes quiet{0xA5, 0x00, 0x04, 0x40, 0xE0, 0x82, 0x05};
    EXPECT_TRUE(send(s, quiet).empty());
    // (The library-class start above began this download.) An image without the header ends at the next identity request and has
    // been programming since its last byte.
    Bytes plain(5000, 0x42);
    s.onWrite(Link::Usb, plain.data(), plain.size());
    // Programming is timed from the image's last byte: at 14000 ms identity still fails, and at
    // 15000 ms it succeeds with the image stored.
    clock.clock().advance(14000);
    EXPECT_EQ(s.deviceId(&id), ERROR_GEN_FAILURE);
    clock.clock().advance(1000);
    EXPECT_EQ(s.deviceId(&id), 0u);
    EXPECT_EQ(s.firmwareImage(), plain);
    EXPECT_EQ(s.firmwareVersion(), 110) << "the version stays";
    // An image whose checksum does not hold is not programmed.
    Bytes damaged = image;
    // Changing the version byte breaks the CRC, so once the programming time has passed the
    // version is still 110.
    damaged[5] = 120;
    send(s, command({0x05}));
    s.onWrite(Link::Usb, damaged.data(), damaged.size());
    clock.clock().advance(15000);
    EXPECT_EQ(s.deviceId(&id), 0u);
    EXPECT_EQ(s.firmwareVersion(), 110);
    s.setFaults({.neverReturns = true});
    send(s, command({0x05}));
    s.onWrite(Link::Usb, image.data(), image.size());
    // With neverReturns, programming never ends, even after 1,000,000 ms.
    clock.clock().advance(1000000);
    EXPECT_TRUE(s.programming());
}

TEST_F(SimTest, DeviceVanishingInsideAnImageDropsTheLinkAndKeepsItsFirmware) {
    s.setFaults({.vanishAfterImageBytes = 5000});
    send(s, command({0x05}));
    Bytes image{'K', '3', '8', 'F', 0x00, 110, 0, 0, 0x27, 0x10};
    image.resize(10 + 10000, 0xEE);
    // Both 4096-byte writes are accepted, even though the second crosses the 5000-byte mark; the
    // link is dropped only after it.
    EXPECT_EQ(s.onWrite(Link::Usb, image.data(), 4096).status, devices::WriteOutcome::Accepted);
    EXPECT_EQ(s.onWrite(Link::Usb, image.data() + 4096, 4096).status, devices::WriteOutcome::Accepted);
    EXPECT_FALSE(s.plugged());
    auto w = s.onWrite(Link::Usb, image.data() + 8192, image.size() - 8192);
    EXPECT_EQ(w.status, devices::WriteOutcome::Failed);
    EXPECT_EQ(w.error, ERROR_DEVICE_NOT_CONNECTED);
    s.plug();
    std::string id;
    EXPECT_EQ(s.deviceId(&id), 0u) << "back idle, not programming";
    // The version is still 105, so the partial image was not applied.
    EXPECT_EQ(s.firmwareVersion(), 105);
}

TEST_F(SimTest, LogCarriesMachineTimeAndDirection) {
    Bytes v = command({0x06});
    s.onWrite(Link::Usb, v.data(), v.size());
    clock.clock().advance(40);
    s.pushAlert(6, 0, 0);
    auto log = s.log();
    // Three entries: the write (W), the answer (A) at 5000, and the unsolicited alert (U) at 5040.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].what, 'W');
    EXPECT_EQ(log[0].time, 5000u);
    EXPECT_EQ(log[0].bytes, v);
    EXPECT_EQ(log[1].what, 'A');
    EXPECT_EQ(log[2].what, 'U');
    EXPECT_EQ(log[2].time, 5040u);
    // Each log text line gives the machine time, the direction letter, the link name and the bytes
    // in hex.
    EXPECT_EQ(sim::runControl(s, "log").substr(0, 26), "5000 W usb A5 00 04 50 E0 ");
}

TEST_F(SimTest, ControlLines) {
    EXPECT_EQ(sim::runControl(s, "busy 1"), "ok");
    EXPECT_EQ(send(s, command({0x03}))[7], 1);
    // A panel line needs all eleven byte values; "panel 01" is rejected below.
    EXPECT_EQ(sim::runControl(s, "panel 09 00 00 00 00 00 00 00 00 00 00"), "ok");
    EXPECT_EQ(send(s, command({0xC0}))[7], 9);
    EXPECT_EQ(sim::runControl(s, "fault junk 00 FF"), "ok");
    EXPECT_EQ(s.faults().junk, hex("00 FF"));
    EXPECT_EQ(sim::runControl(s, "hub 2"), "ok");
    EXPECT_EQ(s.hubPort(), 2);
    EXPECT_EQ(sim::runControl(s, "panel 01"), "error: panel 01");
    EXPECT_EQ(sim::runControl(s, "jump"), "error: jump");
    bool quit = false;
    // Only the quit line sets the optional out flag.
    EXPECT_EQ(sim::runControl(s, "quit", &quit), "ok");
    EXPECT_TRUE(quit);
}

TEST_F(SimTest, ControlLinesSetThePrinterAlertAndTheCartridgeBay) {
    EXPECT_EQ(sim::runControl(s, "printer alert 3"), "ok");
    // Command D1 reports the printer alert at reply byte 7.
    EXPECT_EQ(send(s, command({0xD1}))[7], 3);
    // The stored and detected lines take a left and a right value; ink takes an index up to 6 and
    // align an index up to 9.
    EXPECT_EQ(sim::runControl(s, "bay stored 0 48"), "ok");
    EXPECT_EQ(sim::runControl(s, "bay detected 80 96"), "ok");
    EXPECT_EQ(sim::runControl(s, "bay ink 6 70000"), "ok");
    EXPECT_EQ(sim::runControl(s, "bay align 9 7"), "ok");
    sim::CartridgeBay bay = s.cartridgeBay();
    EXPECT_EQ(bay.stored[0], 0);
    EXPECT_EQ(bay.stored[1], 48);
    EXPECT_EQ(bay.detected[1], 96);
    EXPECT_EQ(bay.inkUsed[6], 70000u);
    EXPECT_EQ(bay.alignment[9], 7);
    EXPECT_EQ(sim::runControl(s, "bay"),
              "stored=0,48 detected=80,96 alert=3 ink=0,0,0,0,0,0,70000 align=15,8,15,15,15,15,15,8,15,7 records=0");
    // The record the printer reports carries the new codes (left stall: stored 0, detected 80, changed).
    Bytes r = send(s, command({0xD0}));
    ASSERT_GE(r.size(), 7u + 2 + 9);
    EXPECT_EQ(sim::toHex(Bytes(r.begin() + 9, r.begin() + 18)), "01 00 01 00 01 01 01 50 01");
    // These are rejected: an alert above a byte, unknown words, ink index 7, align index 10, a
    // missing value, and a value of 256.
    for (const char* wrong : {"printer alert 300", "printer jam 1", "bay ink 7 1", "bay align 10 1", "bay stored 1",
                              "bay stored 256 0", "bay colour 1 1"})
        EXPECT_EQ(sim::runControl(s, wrong), std::string("error: ") + wrong);
    // The alert is still 3 after the rejected lines.
    EXPECT_EQ(s.cartridgeBay().alert, 3);
}

