// Late replies across processes: an asker writes its command and is killed
// before the device answers; the device sends that reply only when the
// next command comes, just before the next command's own. On both roads
// (directly in the client, and through the real host's threads while a
// window of another process watches the device's alerts) the next client
// gets its own answer or a failure, never the dead one's, and the client
// after it gets its own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "portshare/tables.h"
#include "sim/daemon_process.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"
#include "tools/portstress/stress_run.h"

namespace {

using Bytes = std::vector<BYTE>;

enum class Road { Command, Printer, Scanner };

struct Ask {
    Road road;
    Bytes command;
    LONG wanted;
};

const Bytes kBusy{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x03};
const Bytes kVersion{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
const Bytes kSettings{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0xC1};
const Bytes kFaxForward{0xA5, 0x00, 0x05, 0x50, 0xE0, 0x82, 0xC1, 'S'};
const Bytes kInquiry{0x1B, 0xA8, 0x12, 0x00};
const Bytes kReserve{0x1B, 0xA8, 0x16, 0x00};

std::string hex(const Bytes& b, const char* gap) {
    std::string out;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%s%02X", i && *gap ? gap : "", unsigned(b[i]));
        out += t;
    }
    return out;
}

const char* roadName(Road r) { return r == Road::Printer ? "printer" : r == Road::Scanner ? "scanner" : "command"; }

// The reply a holder of port handle h gets for the ask (its first n bytes).
Bytes send(DWORD h, const Ask& a) {
    Bytes reply(size_t(a.wanted), 0);
    const BYTE* c = a.command.data();
    LONG len = LONG(a.command.size());
    LONG n = a.road == Road::Printer   ? SendCommandPrinter(h, 0, c, len, reply.data(), a.wanted)
             : a.road == Road::Scanner ? SendCommandScanner(h, 0, c, len, reply.data(), a.wanted)
                                       : SendCommand(h, 0, c, len, reply.data(), a.wanted);
    reply.resize(size_t(std::clamp<LONG>(n, 0, a.wanted)));
    return reply;
}

bool halvorn(const Bytes& r) { return r.size() >= 11 && std::memcmp(r.data() + 4, "HALVORN", 7) == 0; }
bool busyReply(const Bytes& r, BYTE busy) { return r.size() == 8 && r[0] == 0xA5 && r[6] == 0x03 && r[7] == busy; }
bool reserveAnswer(const Bytes& r) { return r.size() == 32 && r[0] == 0 && !halvorn(r); }

struct Case {
    const char* name;
    const char* fault;  // a fault on the dead asker's reply ("" none)
    bool untilNext;     // the reply comes with the next command, else as soon as its asker is killed
    Ask dead;           // asked with the device busy
    Ask next;           // asked with the device idle
    std::function<bool(const Bytes&)> own;      // the next one's own answer
    std::function<bool(const Bytes&)> other;    // the dead one's answer, or part of it
    Ask after;
    std::function<bool(const Bytes&)> afterOwn;
};

const Case kCases[] = {
    {"same command", "", true, {Road::Command, kBusy, 256}, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }, [](const Bytes& r) { return busyReply(r, 1); },
     {Road::Command, kVersion, 256}, [](const Bytes& r) { return r.size() == 10 && r[6] == 0x06; }},
    {"same command on the printer road", "", true, {Road::Printer, kBusy, 256}, {Road::Printer, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }, [](const Bytes& r) { return busyReply(r, 1); },
     {Road::Command, kBusy, 256}, [](const Bytes& r) { return busyReply(r, 0); }},
    {"same code, another sub byte", "", true, {Road::Command, kSettings, 256}, {Road::Command, kFaxForward, 256},
     [](const Bytes& r) { return r.size() == 68 && r[7] == 'S'; }, [](const Bytes& r) { return r.size() == 105; },
     {Road::Command, kSettings, 256}, [](const Bytes& r) { return r.size() == 105 && r[6] == 0xC1; }},
    {"scanner inquiry then reserve", "", true, {Road::Scanner, kInquiry, 70}, {Road::Scanner, kReserve, 32},
     reserveAnswer, halvorn, {Road::Scanner, kInquiry, 70}, halvorn},
    {"a packet reply, then a scanner command", "", true, {Road::Command, kBusy, 256}, {Road::Scanner, kReserve, 32},
     reserveAnswer, [](const Bytes& r) { return !r.empty() && r[0] == 0xA5; }, {Road::Scanner, kInquiry, 70},
     halvorn},
    {"a scanner reply, then a packet command", "", true, {Road::Scanner, kInquiry, 70}, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }, halvorn, {Road::Scanner, kInquiry, 70}, halvorn},
    {"junk before the scanner's reply", "fault junk 00FF13A5", true, {Road::Scanner, kInquiry, 70},
     {Road::Scanner, kReserve, 32}, reserveAnswer,
     [](const Bytes& r) { return halvorn(r) || (r.size() > 1 && r[1] == 0xFF); }, {Road::Scanner, kInquiry, 70},
     halvorn},
    {"junk before a packet reply", "fault junk 00FF13", true, {Road::Command, kBusy, 256}, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }, [](const Bytes& r) { return busyReply(r, 1); },
     {Road::Command, kVersion, 256}, [](const Bytes& r) { return r.size() == 10 && r[6] == 0x06; }},
    {"an over-long scanner reply", "fault extra 40", true, {Road::Scanner, kInquiry, 70}, {Road::Scanner, kReserve, 32},
     reserveAnswer, halvorn, {Road::Scanner, kInquiry, 70}, halvorn},
    {"an over-long packet reply", "fault pad 100", true, {Road::Command, kBusy, 256}, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); },
     [](const Bytes& r) { return r.size() > 8 || busyReply(r, 1); }, {Road::Command, kVersion, 256},
     [](const Bytes& r) { return r.size() == 10 && r[6] == 0x06; }},
    {"same command, the reply coming at the kill", "", false, {Road::Command, kBusy, 256},
     {Road::Command, kBusy, 256}, [](const Bytes& r) { return busyReply(r, 0); },
     [](const Bytes& r) { return busyReply(r, 1); }, {Road::Command, kVersion, 256},
     [](const Bytes& r) { return r.size() == 10 && r[6] == 0x06; }},
    {"scanner inquiry then reserve, the reply coming at the kill", "", false, {Road::Scanner, kInquiry, 70},
     {Road::Scanner, kReserve, 32}, reserveAnswer, halvorn, {Road::Scanner, kInquiry, 70}, halvorn},
};

class LateReplies : public ::testing::TestWithParam<bool> {
protected:
    bool threads() const { return GetParam(); }
    // The device daemon and the port host on reads that give up after
    // readLimitMs; on the host's threads a window of another process also
    // watches the alerts, so that commands go through the host's threads.
    void startMachine(DWORD readLimitMs) {
        machine::setSetting("DeviceReadLimit", std::to_string(readLimitMs));
        PortshareReattach();
        daemon.emplace();
        ASSERT_TRUE(daemon->running());
        setUsbPort();
        host = launch("Portshare.exe -i");
        ASSERT_TRUE(waitFor([] { return IsWindow(portHostWindow()); }));
        if (threads()) {
            watcher = launch("ps_client.exe alerts W");
            ASSERT_TRUE(waitFor("W", "reg 1\n"));
        }
    }
    // Ends the watcher and the port host that startMachine started.
    void stopMachine() {
        if (threads()) {
            TerminateProcess(watcher.hProcess, 0);
            waitExit(watcher);
        }
        PROCESS_INFORMATION stop = launch("Portshare.exe -u");
        EXPECT_TRUE(waitExit(stop));
        EXPECT_TRUE(waitExit(host));
    }

    TestRoot root;
    std::optional<sim::DaemonProcess> daemon;
    PROCESS_INFORMATION host{};
    PROCESS_INFORMATION watcher{};
};

TEST_P(LateReplies, EachClientGetsItsOwnAnswerOrAFailureNeverTheDeadOnes) {
    // A read that waits for data gives up after 5 s: the asker still waits
    // when it is killed, and no case of a right run comes near it.
    startMachine(5000);
    HWND w = clientWindow("late");

    int wrong = 0, failed = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(daemon->control("clearlog"), "ok");
        ASSERT_EQ(daemon->control("busy 1"), "ok");
        if (*c.fault) {
            ASSERT_EQ(daemon->control(c.fault), "ok");
        }
        ASSERT_EQ(daemon->control(c.untilNext ? "fault late 1" : "fault hold 1"), "ok");
        std::string name = "A";
        name += std::to_string(i);
        std::string line = "ps_client.exe send ";
        for (const std::string& word : {name, std::string(roadName(c.dead.road)), hex(c.dead.command, "")}) {
            line += word;
            line += ' ';
        }
        line += std::to_string(c.dead.wanted);
        PROCESS_INFORMATION asker = launch(line);
        ASSERT_TRUE(waitFor(name, "granted"));
        const std::string written = hex(c.dead.command, " ");
        ASSERT_TRUE(waitFor([&] { return daemon->control("writes").find(written) != std::string::npos; }));
        TerminateProcess(asker.hProcess, 9);
        ASSERT_TRUE(waitExit(asker));
        ASSERT_EQ(daemon->control("busy 0"), "ok");
        ASSERT_EQ(daemon->control("fault off"), "ok");
        if (!c.untilNext && threads()) {
            // The host's reader has the reply before the next command is written.
            ASSERT_TRUE(waitFor([&] { return daemon->control("status").find("queued=0") != std::string::npos; }));
        }

        DWORD h = RequestCommPriority(w, "Torvane K3820", 0);
        ASSERT_EQ(h, 1u);  // taken over from the dead asker
        Bytes next = send(h, c.next);
        if (c.other(next)) ++wrong;
        if (!c.own(next)) ++failed;
        EXPECT_FALSE(c.other(next)) << "the dead asker's answer: " << hex(next, " ");
        const bool failure = next.empty() || (c.next.road == Road::Scanner && next.size() < size_t(c.next.wanted));
        EXPECT_TRUE(c.own(next) || failure) << "neither its own answer nor a failure: " << hex(next, " ");
        Bytes after = send(h, c.after);
        EXPECT_TRUE(c.afterOwn(after)) << "the client after it: " << hex(after, " ");
        ReleaseCommPriority(w, h);
    }
    std::printf("late replies: %d wrong, %d not the client's own, of %zu\n", wrong, failed, std::size(kCases));
    EXPECT_EQ(failed, 0);
    DestroyWindow(w);
    stopMachine();
}

// Askers that give up: each one's wait passes (its reply is late: the
// device sends it only when the next command comes, just before that
// command's own) and it lives on. The next client drops exactly the replies
// given up on, in the order they were asked, and gets its own; an asker
// after another that gave up gets its own or a failure, never the other's.
struct GivenUp {
    const char* name;
    std::vector<Ask> askers;                  // each gives up on its reply, in turn
    std::vector<const char*> devices;         // control lines before each asker ("version 101")
    std::function<bool(const Bytes&)> other;  // the answer to an asker that gave up
    std::function<bool(const Bytes&)> first;  // the first asker's answer
    Ask next;
    std::function<bool(const Bytes&)> own;
    Ask after;
    std::function<bool(const Bytes&)> afterOwn;
};

bool versionReply(const Bytes& r, const char* digits) {
    return r.size() == 10 && r[6] == 0x06 && std::memcmp(r.data() + 7, digits, 3) == 0;
}

// The reply bytes of a ps_client report ("reply N HEX").
Bytes reportedReply(const std::string& report) {
    Bytes out;
    size_t at = report.find("reply ");
    if (at == std::string::npos) return out;
    at = report.find(' ', at + 6);
    for (size_t i = at + 1; at != std::string::npos && i + 1 < report.size() && std::isxdigit(report[i]); i += 2)
        out.push_back(BYTE(std::stoi(report.substr(i, 2), nullptr, 16)));
    return out;
}

const GivenUp kGivenUp[] = {
    {"same code given up on, then asked again", {{Road::Command, kBusy, 256}}, {"busy 1"},
     [](const Bytes& r) { return busyReply(r, 1); }, nullptr, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }, {Road::Command, kVersion, 256},
     [](const Bytes& r) { return versionReply(r, "105"); }},
    {"scanner inquiry given up on, then reserve", {{Road::Scanner, kInquiry, 70}}, {"busy 0"}, halvorn, nullptr,
     {Road::Scanner, kReserve, 32}, reserveAnswer, {Road::Scanner, kInquiry, 70}, halvorn},
    {"two in a row given up on", {{Road::Command, kVersion, 256}, {Road::Command, kVersion, 256}},
     {"version 101", "version 102"},
     [](const Bytes& r) { return versionReply(r, "101") || versionReply(r, "102"); },
     [](const Bytes& r) { return versionReply(r, "101"); }, {Road::Command, kVersion, 256},
     [](const Bytes& r) { return versionReply(r, "105"); }, {Road::Command, kBusy, 256},
     [](const Bytes& r) { return busyReply(r, 0); }},
};

TEST_P(LateReplies, AReplyGivenUpOnIsDroppedByTheNextCommand) {
    // Reads give up after 300 ms: the askers' waits pass quickly.
    startMachine(300);
    HWND w = clientWindow("gaveup");

    int wrong = 0, failed = 0, askersWrong = 0;
    for (size_t i = 0; i < std::size(kGivenUp); ++i) {
        const GivenUp& c = kGivenUp[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(daemon->control("clearlog"), "ok");
        std::vector<PROCESS_INFORMATION> askers;
        for (size_t k = 0; k < c.askers.size(); ++k) {
            const Ask& a = c.askers[k];
            ASSERT_EQ(daemon->control(c.devices[k]), "ok");
            ASSERT_EQ(daemon->control("fault late 1"), "ok");
            std::string name = "G" + std::to_string(i) + "_" + std::to_string(k);
            std::string line = "ps_client.exe send " + name + " " + roadName(a.road) + " " + hex(a.command, "") +
                               " " + std::to_string(a.wanted) + " release";
            askers.push_back(launch(line));
            ASSERT_TRUE(waitFor(name, "released"));
            // The asker gave up and lives on. One after another that gave up
            // gets its own answer or nothing, never the other's.
            if (k > 0) {
                Bytes got = reportedReply(readReport(name));
                if (c.first(got)) {
                    ++askersWrong;
                    ADD_FAILURE() << "an asker after one that gave up got its answer: " << hex(got, " ");
                }
            }
        }
        ASSERT_EQ(daemon->control("busy 0"), "ok");
        ASSERT_EQ(daemon->control("version 105"), "ok");
        ASSERT_EQ(daemon->control("fault off"), "ok");

        DWORD h = RequestCommPriority(w, "Torvane K3820", 0);
        ASSERT_EQ(h, 1u);
        Bytes next = send(h, c.next);
        if (c.other(next)) ++wrong;
        if (!c.own(next)) ++failed;
        EXPECT_FALSE(c.other(next)) << "the answer given up on: " << hex(next, " ");
        EXPECT_TRUE(c.own(next)) << "not its own answer: " << hex(next, " ");
        Bytes after = send(h, c.after);
        EXPECT_TRUE(c.afterOwn(after)) << "the client after it: " << hex(after, " ");
        ReleaseCommPriority(w, h);
        for (PROCESS_INFORMATION& a : askers) {
            TerminateProcess(a.hProcess, 9);
            waitExit(a);
        }
    }
    std::printf("replies given up on: %d wrong, %d not the client's own, %d askers after one given up wrong, of %zu\n",
                wrong, failed, askersWrong, std::size(kGivenUp));
    DestroyWindow(w);
    stopMachine();
}

// A device that holds its answers while askers in a row wait out their
// read limits and give up, then sends them all: the next asker gets its own
// answer, told from the others by its value (the firmware version the
// device reports changes with every asker), whether the notes hold every
// reply given up on or not (the port is then brought back in step). The
// askers that give up use the printer road, whose wait through the host's
// threads is short; the notes are the port's, whatever the road.
TEST_P(LateReplies, RepliesHeldForAWhileThenSentAllNeverReachTheNextAsker) {
    startMachine(300);
    HWND w = clientWindow("held");
    const Ask givingUp{Road::Printer, kVersion, 256};
    const Ask version{Road::Command, kVersion, 256};
    int wrong = 0, failed = 0;
    for (int n : {kOwedNotes - 1, kOwedNotes, kOwedNotes + 1, 20}) {
        SCOPED_TRACE("given up on: " + std::to_string(n));
        DWORD h = RequestCommPriority(w, "Torvane K3820", 0);
        ASSERT_EQ(h, 1u);
        ASSERT_EQ(daemon->control("fault hold 1"), "ok");
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(daemon->control("version " + std::to_string(110 + k)), "ok");
            EXPECT_TRUE(send(h, givingUp).empty()) << "an answer the device holds";
        }
        ASSERT_EQ(daemon->control("version 200"), "ok");
        ASSERT_EQ(daemon->control("fault off"), "ok");
        Bytes next = send(h, version);
        const bool own = versionReply(next, "200");
        if (!own && !next.empty()) ++wrong;
        if (!own) ++failed;
        EXPECT_TRUE(own) << "not its own answer: " << hex(next, " ");
        Bytes after = send(h, {Road::Command, kBusy, 256});
        EXPECT_TRUE(busyReply(after, 0)) << "the asker after it: " << hex(after, " ");
        ReleaseCommPriority(w, h);
    }
    std::printf("replies held then sent (%s): %d wrong, %d not the asker's own, of 4\n",
                threads() ? "host's threads" : "direct", wrong, failed);
    DestroyWindow(w);
    stopMachine();
}

// A reply the device dropped (its asker gave up, and it never came) makes
// the next command of the same kind ambiguous: the reply it reads may be
// the dropped one's or its own, and a link test tells. Its answer is the
// asker's, whoever else reads the port: the monitor watching the link
// (on the host's threads) and another program registering and
// unregistering alert windows without pause, whose registrations write
// link tests of their own. Every such command gets its own answer, in
// less than a read limit.
TEST_P(LateReplies, ALinkTestsAnswerIsItsAskersBesideTheMonitorAndAlertChurn) {
    const DWORD limit = 1500;
    startMachine(limit);
    PROCESS_INFORMATION churn = launch("ps_client.exe churn C");
    ASSERT_TRUE(waitFor("C", "churning"));
    HWND w = clientWindow("linktest");
    int lost = 0, wrong = 0, slow = 0;
    std::vector<DWORD> took;
    const int rounds = 10;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        DWORD h = 0;
        ASSERT_TRUE(waitFor([&] { return (h = RequestCommPriority(w, "Torvane K3820", 0)) == 1; }));
        ASSERT_EQ(daemon->control("fault mute 03"), "ok");
        EXPECT_TRUE(send(h, {Road::Command, kBusy, 256}).empty());
        ASSERT_EQ(daemon->control("fault off"), "ok");
        DWORD start = GetTickCount();
        Bytes next = send(h, {Road::Command, kBusy, 256});
        took.push_back(GetTickCount() - start);
        if (next.empty()) ++lost;
        else if (!busyReply(next, 0)) ++wrong;
        if (took.back() >= limit) ++slow;
        ReleaseCommPriority(w, h);
    }
    std::sort(took.begin(), took.end());
    std::printf("link tests beside the monitor and alert churn (%s): %d lost, %d wrong, %d a read limit or more, "
                "median %u ms, of %d\n",
                threads() ? "host's threads" : "direct", lost, wrong, slow, unsigned(took[took.size() / 2]), rounds);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(slow, 0);
    PostMessageA(FindWindowA("PsClient", "C"), WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitExit(churn));
    DestroyWindow(w);
    stopMachine();
}

// A scanner command to a device that does not answer fails within about
// three of the driver's read limits in all, on the real clock; one that
// answers within them (a slow scanner) works; answering again, the device
// is asked again at once.
TEST_P(LateReplies, AScannerCommandToASilentDeviceFailsWithinThreeReadLimits) {
    const DWORD limit = 2000;
    startMachine(limit);
    HWND w = clientWindow("silent");
    DWORD h = RequestCommPriority(w, "Torvane K3820", 0);
    ASSERT_EQ(h, 1u);
    ASSERT_EQ(daemon->control("fault silent 1"), "ok");
    DWORD start = GetTickCount();
    EXPECT_TRUE(send(h, {Road::Scanner, kInquiry, 70}).empty());
    DWORD took = GetTickCount() - start;
    std::printf("silent scanner command (%s): failed after %u ms, read limit %u ms\n",
                threads() ? "host's threads" : "direct", unsigned(took), unsigned(limit));
    // About three read limits; the fourth is room for a loaded machine (a
    // device never given up on takes fifty).
    EXPECT_LE(took, 4 * limit);
    ASSERT_EQ(daemon->control("fault off"), "ok");
    ASSERT_EQ(daemon->control("fault slow 5500"), "ok");
    EXPECT_TRUE(halvorn(send(h, {Road::Scanner, kInquiry, 70}))) << "a scanner answering after 5.5 s";
    ASSERT_EQ(daemon->control("fault off"), "ok");
    EXPECT_TRUE(halvorn(send(h, {Road::Scanner, kInquiry, 70})));
    ReleaseCommPriority(w, h);
    DestroyWindow(w);
    stopMachine();
}

INSTANTIATE_TEST_SUITE_P(Roads, LateReplies, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughHostThreads" : "Direct"; });

}  // namespace
