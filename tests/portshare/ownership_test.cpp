// Port ownership: grants, take-over, release, nested printer claims, the
// port-lock driver and the busy question, on one simulated machine.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/devices/deviceio.h"
#include "portshare/regutil.h"
#include "tests/portshare/fixture.h"

using namespace portshare;
using sim::Bytes;

namespace {

class Ownership : public PortshareMachine {};

// Before startHost nothing is set up, so each lookup and request answers PORT_NOHOST, and
// registering and releasing answer 0. The zero wInUse and wClientSeen show that no entry was added
// and no client was counted along the way.
TEST_F(Ownership, WithoutTheHostNothingIsGrantedOrChanged) {
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), PORT_NOHOST);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 0), PORT_NOHOST);
    EXPECT_EQ(GetPrinterCID(kPrinter, 0), PORT_NOHOST);
    EXPECT_EQ(CheckCPortStatus(kPrinter), PORT_NOHOST);
    EXPECT_EQ(RegisterForAlert(client, kPrinter, 0), 0u);
    EXPECT_EQ(ReleaseCommPriority(client, 1), 0u);
    EXPECT_EQ(port().wInUse, 0u);
    EXPECT_EQ(header().wClientSeen, 0u);
}

// The steps share one port table and run in order, so each row's answer depends on the rows before
// it. wFree is 0 while the entry is held and 1 once it is released.
TEST_F(Ownership, OnePortOwnerAtATime) {
    startHost(false);
    HWND other = newWindow(), third = newWindow();
    struct Step {
        const char* what;
        std::function<DWORD()> call;
        DWORD answer;
        DWORD free;  // wFree afterwards
    } steps[] = {
        {"first request adds the entry", [&] { return RequestCommPriority(client, kPrinter, 0); }, 1, 0},
        {"a live holder keeps it", [&] { return RequestCommPriority(other, kPrinter, 0); }, PORT_BUSY, 0},
        {"the holder may ask again and is refused too", [&] { return RequestCommPriority(client, kPrinter, 0); },
         PORT_BUSY, 0},
        {"another window may release it", [&] { return ReleaseCommPriority(other, 1); }, 1, 1},
        {"releasing a free port answers 1", [&] { return ReleaseCommPriority(other, 1); }, 1, 1},
        {"granted again", [&] { return RequestCommPriority(third, kPrinter, 0); }, 1, 0},
        {"holder destroyed: taken over",
         [&] {
             // Destroying the holder's window leaves a dead hold. The next request, from `other`,
             // therefore takes the port over instead of getting PORT_BUSY.
             DestroyWindow(third);
             return RequestCommPriority(other, kPrinter, 0);
         },
         1, 0},
        {"handle 0 refused", [&] { return ReleaseCommPriority(other, 0); }, 0, 0},
        {"handle 6 refused", [&] { return ReleaseCommPriority(other, 6); }, 0, 0},
        {"a printer on a parallel port",
         [&] {
             // The printer on LPT1 gets the second entry, so its handle is 2. The handles seen
             // here are the entry's place plus one: P4 and P5 get 4 and 5.
             setPrinterPort("P2", "LPT1");
             return RequestCommPriority(client, "P2", 0);
         },
         2, 0},
        {"a USB printer whose device is not there", [&] { return RequestCommPriority(client, "P3", 0); },
         PORT_OFFLINE, 0},
    };
    // SCOPED_TRACE names the failing step. A failure in an early step is likely to upset the
    // answers of the steps after it.
    for (auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.answer);
        EXPECT_EQ(port().wFree, s.free);
    }
    // `other` took entry 1 over from the destroyed `third`. P2, P3, P4 and P5 fill entries 2 to 5,
    // so a sixth printer finds no slot and each call for it answers PORT_NOSLOT or 0. P3 did get
    // an entry even though its request answered offline, and that entry reads PORT_FREE.
    EXPECT_EQ(port().hwndOwner, other);
    EXPECT_EQ(GetPrinterCID("P4", 0), 4u);
    EXPECT_EQ(GetPrinterCID("P5", 0), 5u);
    EXPECT_EQ(RequestCommPriority(client, "P6", 0), PORT_NOSLOT);
    EXPECT_EQ(GetPrinterCID("P6", 0), 0u);
    EXPECT_EQ(CheckCPortStatus("P6"), PORT_NOSLOT);
    EXPECT_EQ(CheckCPortStatus(kPrinter), PORT_BUSY);
    EXPECT_EQ(CheckCPortStatus("P3"), PORT_FREE);
    EXPECT_EQ(GetPrintStatus(0), 1u);
    EXPECT_EQ(header().wClientSeen, 1u);
}

// The offline check comes before the ownership check: a second window gets PORT_OFFLINE rather
// than PORT_BUSY. The refused request still leaves `client` as the holder.
TEST_F(Ownership, UnpluggedUsbIsOfflineEvenWhileHeld) {
    startHost(false);
    ASSERT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    device.unplug();
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), PORT_OFFLINE);
    EXPECT_EQ(port().hwndOwner, client);
}

// Print claims nest on one entry: wPrintStatus counts them, and CheckCPortStatus reports that
// count (2 here). Releases with handles 0 and 6 answer 0 and leave the count alone. Each release
// of handle 1 takes one away, and wFree returns to 1 only when the count reaches 0.
TEST_F(Ownership, NestedPrinterClaimsCountAndTheLastReleaseFrees) {
    startHost(false);
    EXPECT_EQ(RequestPrinter(0, kPrinter, 0), 1u);
    EXPECT_EQ(port().hwndOwner, host);  // window 0 is the host's
    EXPECT_EQ(RequestPrinter(client, kPrinter, 0), 1u);
    EXPECT_EQ(CheckCPortStatus(kPrinter), 2u);
    EXPECT_EQ(ReleasePrinter(0, 0), 0u);  // handle 0 never reaches the table
    EXPECT_EQ(ReleasePrinter(0, 6), 0u);
    EXPECT_EQ(port().wPrintStatus, 2u);
    EXPECT_EQ(ReleasePrinter(0, 1), 1u);
    EXPECT_EQ(port().wFree, 0u);
    EXPECT_EQ(ReleasePrinter(0, 1), 1u);
    EXPECT_EQ(port().wFree, 1u);
    EXPECT_EQ(port().wPrintStatus, 0u);
    EXPECT_EQ(CheckCPortStatus(kPrinter), PORT_FREE);
}

// A print claim that meets the port held by another client's request
// waits for its release, up to 5 seconds, instead of refusing at once; a
// port held longer is busy, and one taken by another print claim meanwhile
// is shared with it (the claim nests).
TEST_F(Ownership, APrinterClaimWaitsOutAnotherClientsTransaction) {
    startHost(false);
    HWND other = newWindow(), third = newWindow();
    struct Case {
        const char* what;
        std::function<void()> atRelease;  // run 1200 ms into the claim's wait; none: held on
        DWORD answer;
        DWORD waitedFrom, waitedTo;  // the claim's answer came after [from, to) ms
    } cases[] = {
        {"released after 1.2 s", [&] { ReleaseCommPriority(other, 1); }, 1, 1200, 1300},
        {"held longer", nullptr, PORT_BUSY, 5000, 5100},
        {"taken by another print claim",
         [&] {
             ReleaseCommPriority(other, 1);
             ASSERT_EQ(RequestPrinter(third, kPrinter, 0), 1u);
         },
         1, 1200, 1300},
    };
    // Every case starts with `other` holding the port through a plain request. The clock callback
    // runs 1200 ms into RequestPrinter's wait. Without a callback the wait runs its full 5000 ms
    // and ends in PORT_BUSY.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RequestCommPriority(other, kPrinter, 0), 1u);
        if (c.atRelease)
            clock.add(
                [&c] {
                    c.atRelease();
                    return SteppedClock::kEnd;
                },
                1200);
        DWORD start = now();
        EXPECT_EQ(RequestPrinter(client, kPrinter, 0), c.answer);
        EXPECT_GE(now() - start, c.waitedFrom);
        EXPECT_LT(now() - start, c.waitedTo);
        // The branches tell the cases apart by the state left behind. A wPrintStatus of 2 means
        // third's claim with client's claim nested on it: third stays the owner, and the port
        // frees only after both releases.
        if (c.answer == 1 && port().wPrintStatus == 2) {
            EXPECT_EQ(port().hwndOwner, third);
            EXPECT_EQ(ReleasePrinter(client, 1), 1u);
            EXPECT_EQ(port().wFree, 0u);  // the first claim holds on
            EXPECT_EQ(ReleasePrinter(third, 1), 1u);
        } else if (c.answer == 1) {
            EXPECT_EQ(port().hwndOwner, client);
            EXPECT_EQ(port().wPrintStatus, 1u);
            EXPECT_EQ(ReleasePrinter(client, 1), 1u);
        } else if (port().wPrintStatus != 0) {
            EXPECT_EQ(port().hwndOwner, third);
            EXPECT_EQ(ReleasePrinter(third, 1), 1u);
        } else {
            EXPECT_EQ(port().hwndOwner, other);
            EXPECT_EQ(ReleaseCommPriority(other, 1), 1u);
        }
        // Each case must leave the port free so that the next case's opening request by `other` is
        // granted.
        EXPECT_EQ(port().wFree, 1u);
    }
}

// The port-lock driver is set to refuse 3 times. The claim tries three times, one second apart, so
// the clock moves 2000 ms (two gaps), then it answers PORT_BUSY and leaves no claim behind.
TEST_F(Ownership, PortLockDriverRefusalsEndInBusy) {
    startHost(false);
    devices::setPortLock(true, 3);
    DWORD start = now();
    EXPECT_EQ(RequestPrinter(client, kPrinter, 0), PORT_BUSY);
    EXPECT_EQ(now() - start, 2000u);  // three tries, a second apart
    EXPECT_EQ(port().wPrintStatus, 0u);
    EXPECT_EQ(port().wFree, 1u);

    // With no refusals the lock is taken for the life of the claim and dropped by its release.
    devices::setPortLock(true, 0);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 0), 1u);
    EXPECT_TRUE(devices::portLockState().held);
    EXPECT_EQ(ReleasePrinter(client, 1), 1u);
    EXPECT_FALSE(devices::portLockState().held);

    devices::setPortLock(false);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 0), 1u);  // no driver: granted
}

// A third argument of 1 makes RequestPrinter first write the 7-byte CMD_BUSY_QUERY. Both a busy
// answer and no answer at all refuse with PORT_BUSY and leave the port free. A device that answers
// ready is granted.
TEST_F(Ownership, BusyQueryFirstRefusesABusyOrSilentDevice) {
    startHost(false);
    device.setBusy(true);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 1), PORT_BUSY);
    EXPECT_EQ(port().wFree, 1u);
    ASSERT_FALSE(writes().empty());
    EXPECT_EQ(writes().back(), Bytes(CMD_BUSY_QUERY, CMD_BUSY_QUERY + 7));
    device.setBusy(false);
    auto f = device.faults();
    f.silent = true;
    device.setFaults(f);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 1), PORT_BUSY);
    f.silent = false;
    device.setFaults(f);
    EXPECT_EQ(RequestPrinter(client, kPrinter, 1), 1u);
}

// Once the direct request has set the flags, writing KivAlert = 3 does not change
// CheckCommPriority. The release clears both CheckCommPriority and CheckCtrlComm.
TEST_F(Ownership, CheckCommPriorityFollowsKivAlertOnNT) {
    startHost(false);
    EXPECT_EQ(CheckCommPriority(), 0u);  // no client yet, no flags
    RequestCommPriority(client, kPrinter, 0);
    EXPECT_EQ(CheckCommPriority(), 1u);  // "KivAlert" absent counts 0
    setDword(kPortshareKey, "KivAlert", 3);
    EXPECT_EQ(CheckCommPriority(), 1u);  // the direct request set the flags
    EXPECT_EQ(CheckCtrlComm(), 1u);
    ReleaseCommPriority(client, 1);
    EXPECT_EQ(CheckCommPriority(), 0u);
    EXPECT_EQ(CheckCtrlComm(), 0u);
}

// GetPrinterCID creates the entry first, so the two threads race only for the grant. `holders`
// counts the grants held at the same moment, and any count above 1 bumps `overlap`.
TEST_F(Ownership, RacingRequestsNeverGrantTwice) {
    startHost(false);
    ASSERT_EQ(GetPrinterCID(kPrinter, 0), 1u);
    std::atomic<int> holders{0}, grants{0}, overlap{0};
    auto run = [&](HWND w) {
        for (int i = 0; i < 40; ++i) {
            if (RequestCommPriority(w, kPrinter, 0) != 1) continue;
            ++grants;
            if (++holders != 1) ++overlap;
            --holders;
            ReleaseCommPriority(w, 1);
        }
    };
    HWND a = newWindow(), b = newWindow();
    std::thread t1(run, a), t2(run, b);
    t1.join();
    t2.join();
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_GT(grants.load(), 0);
}

// A pid that names no process (the highest a machine hands out is far lower).
constexpr DWORD kDeadPid = 0x3FFFFFF0;

// Sets entry 0's grant as another process's: held by `pid`, its details
// not yet written (as by a holder killed right after its grant).
void grantElsewhere(DWORD pid) {
    // The grant word's high half is the entry's generation plus 7, and its low half is the pid.
    // For generation 2 and pid 1234 that is (9 << 32) | 1234.
    PortGrant& g = guards().grants[0];
    put(g.word, (uint64_t(get(g.generation)) + 7) << 32 | pid);
}

// The parent process is alive, so its grant makes requests busy and client's release leaves the
// port held. kDeadPid's grant is taken over and freed by the release. forgetGrant(0) clears the
// entry between rows.
TEST_F(Ownership, HoldersAreJudgedByTheirProcess) {
    startHost(false);
    ASSERT_EQ(GetPrinterCID(kPrinter, 0), 1u);
    struct Row {
        const char* what;
        DWORD holder;
        DWORD request;   // what the next request answers
        bool heldAfterRelease;  // a release of this process changes nothing
    } rows[] = {
        {"another live process keeps it, and only it may release it", DWORD(getppid()), PORT_BUSY, true},
        {"a holder that died between its grant and its details is taken over", kDeadPid, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        grantElsewhere(r.holder);
        // CheckCPortStatus gives the same verdict as the request without taking the port.
        EXPECT_EQ(CheckCPortStatus(kPrinter), r.request == PORT_BUSY ? PORT_BUSY : PORT_FREE);
        DWORD h = RequestCommPriority(client, kPrinter, 0);
        EXPECT_EQ(h, r.request);
        EXPECT_EQ(ReleaseCommPriority(client, 1), 1u);
        EXPECT_EQ(portHeld(0), r.heldAfterRelease);
        forgetGrant(0);
    }
}

// After the second StartPortshare, the grant of the live `client` on entry 0 is kept. The entry of
// the destroyed `gone` window is cleared, so wInUse is 0.
TEST_F(Ownership, ARestartedHostKeepsTheGrantsOfLiveHolders) {
    startHost(false);
    ASSERT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    HWND gone = newWindow();
    setPrinterPort("P2", "LPT1");
    ASSERT_EQ(RequestCommPriority(gone, "P2", 0), 2u);
    DestroyWindow(gone);
    HWND second = newWindow();
    StartPortshare(second);
    // The live holder still has its port; the dead one's entry is forgotten.
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), PORT_BUSY);
    EXPECT_EQ(port(0).hwndOwner, client);
    EXPECT_EQ(port(1).wInUse, 0u);
    EXPECT_EQ(ReleaseCommPriority(client, 1), 1u);
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), 1u);
    // A host whose window is gone without ending counts as no host.
    DestroyWindow(second);
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), PORT_NOHOST);
    EXPECT_EQ(RegisterForAlert(client, kPrinter, 0), 0u);
    EXPECT_EQ(CheckCPortStatus(kPrinter), PORT_NOHOST);
}

// Four first requests arrive at once. None answers offline, each gets either 1 or PORT_BUSY, and a
// zero wInUse on entry 1 shows that only one entry was made for the printer.
TEST_F(Ownership, ConcurrentFirstRequestsWaitForThePortToBeResolved) {
    startHost(false);
    std::atomic<int> offline{0}, answered{0};
    auto run = [&](HWND w) {
        DWORD r = RequestCommPriority(w, kPrinter, 0);
        if (r == PORT_OFFLINE) ++offline;
        if (r == 1 || r == PORT_BUSY) ++answered;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(run, newWindow());
    for (auto& t : threads) t.join();
    EXPECT_EQ(offline.load(), 0);
    EXPECT_EQ(answered.load(), 4);
    EXPECT_EQ(port(1).wInUse, 0u) << "one entry for the printer";
}

}  // namespace
