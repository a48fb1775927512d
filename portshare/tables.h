// The port-sharing tables: two data sections shared by every process that
// has Portshare loaded. The table section holds a header, five port entries
// and five monitor records; the flag section holds three flags. Every field
// is a fixed-width word or byte array at a fixed offset, because the layout
// is the same in every process of the machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/base/wintypes.h"
#include "platform/ipc/section.h"

// Results of the ownership calls. A port handle is 1 to 5; every failure
// code is 0x1000 or more.
constexpr DWORD PORT_NOHOST = 0x1100;
constexpr DWORD PORT_MONITORED = 0x1200;
constexpr DWORD PORT_BUSY = 0x1400;
constexpr DWORD PORT_NOSLOT = 0x1500;
constexpr DWORD PORT_OFFLINE = 0x2500;
constexpr DWORD PORT_FREE = 0x2100;
constexpr DWORD PORT_NOMONITOR = 0x3200;

constexpr int kPortEntries = 5;
constexpr int kMonitorRecords = 5;
constexpr int kAlertWindows = 10;
constexpr size_t kPortBuffer = 4096;

// wOSClass values.
constexpr DWORD OS_WIN9X = 1;
constexpr DWORD OS_NT4 = 10;
constexpr DWORD OS_WIN2000 = 11;

// wPortType values.
constexpr DWORD PORTTYPE_LPT = 0;
constexpr DWORD PORTTYPE_USB = 1;
constexpr DWORD PORTTYPE_UNRESOLVED = 2;

constexpr LONG kClosedHandle = -1;

// Kinds of wake-up per port entry (see Wake in internal.h).
constexpr int kWakeKinds = 3;

struct PortshareHeader {
    DWORD wOSClass;
    DWORD wClientSeen;
    DWORD wDebugLog;
    DWORD wIOEnabled;
    DWORD hwndHost;
    DWORD wDirectRequest;
};
static_assert(sizeof(PortshareHeader) == 24);

struct PortEntry {
    DWORD hwndOwner;
    DWORD wInUse;
    DWORD wFree;
    DWORD wMonitor;
    DWORD wReading;
    DWORD wWriting;
    DWORD wPortType;
    DWORD wPortStatus;
    DWORD wReceived;
    DWORD wSent;
    DWORD wQueued;
    DWORD wLoopback;
    DWORD wUsbPort;
    DWORD wReleased;
    DWORD wClientFlags;
    DWORD wPrintStatus;
    char szPrinter[256];
    char szDeviceID[256];
    char szPortName[256];
    char szDevice[260];
    char szReadPath[260];
    char szWritePath[260];
    BYTE ReadBuffer[kPortBuffer];
    BYTE WriteBuffer[kPortBuffer];
    LONG hRead;
    LONG hWrite;
};
static_assert(offsetof(PortEntry, wPrintStatus) == 60);
static_assert(offsetof(PortEntry, szPrinter) == 64);
static_assert(offsetof(PortEntry, szDeviceID) == 320);
static_assert(offsetof(PortEntry, szPortName) == 576);
static_assert(offsetof(PortEntry, szDevice) == 832);
static_assert(offsetof(PortEntry, szReadPath) == 1092);
static_assert(offsetof(PortEntry, szWritePath) == 1352);
static_assert(offsetof(PortEntry, ReadBuffer) == 1612);
static_assert(offsetof(PortEntry, WriteBuffer) == 5708);
static_assert(offsetof(PortEntry, hRead) == 9804);
static_assert(offsetof(PortEntry, hWrite) == 9808);
static_assert(sizeof(PortEntry) == 9812);

struct MonitorRecord {
    DWORD wActive;
    DWORD hwndAlert[kAlertWindows];
    DWORD wAlertWindows;
    DWORD wPlay;
    DWORD wThreadState;
    DWORD wPort;
    DWORD wClientFlags;
    char szPrinter[256];
    DWORD wAlertBytes;
    BYTE AlertBuffer[kPortBuffer];
    DWORD wBusy;
};
static_assert(offsetof(MonitorRecord, hwndAlert) == 4);
static_assert(offsetof(MonitorRecord, wAlertWindows) == 44);
static_assert(offsetof(MonitorRecord, szPrinter) == 64);
static_assert(offsetof(MonitorRecord, wAlertBytes) == 320);
static_assert(offsetof(MonitorRecord, AlertBuffer) == 324);
static_assert(offsetof(MonitorRecord, wBusy) == 4420);
static_assert(sizeof(MonitorRecord) == 4424);

struct PortshareTables {
    PortshareHeader header;
    PortEntry ports[kPortEntries];
    MonitorRecord monitors[kMonitorRecords];
};
static_assert(offsetof(PortshareTables, ports) == 24);
static_assert(offsetof(PortshareTables, monitors) == 24 + 5 * 9812);
static_assert(sizeof(PortshareTables) == 71204);

// The flag section "mydata".
struct PortshareFlags {
    DWORD wPrinterCommand;
    DWORD wCtrlComm;
    DWORD wAlertFlag;
};
static_assert(sizeof(PortshareFlags) == 12);

// The guard section "portshare-guards": who holds each port and each
// record's transaction flag, kept as single words that change in one
// atomic step, so a process that dies at any point leaves either the old
// holder or the new one, never a held port without a holder. The tables'
// own fields (wFree, hwndOwner, wBusy) follow these words for the readers
// that the tables serve.
struct PortGrant {
    // generation << 32 | holder's process id; a holder of 0 means free.
    // Every grant, release and take-over moves the generation on.
    uint64_t word;
    // The holder's details, valid while `generation` equals the word's.
    DWORD generation;
    DWORD window;      // the window the holder named (0: the host's own)
    uint64_t started;  // the holder's process start time
};
static_assert(sizeof(PortGrant) == 24);

// A reply the device owes on a port entry: written down by a transaction
// before it writes its command. It is cleared once the reply has been read;
// it is left when the asker died or gave up before the reply came, so the
// next transaction drops exactly that reply when it comes, wherever it
// comes in what that transaction reads. Each entry keeps the notes of up
// to kOwedNotes askers that are gone, dropped in the order their commands
// were written, and one slot more for the asker whose transaction runs.
// Beyond that the entry is brought back in step with a link test (see
// PortshareGuards::inStepAt) instead of forgetting a reply still to come.
constexpr int kOwedNotes = 8;
constexpr int kOwedSlots = kOwedNotes + 1;
struct OwedReply {
    DWORD pid;         // 0: a free slot, nothing owed
    DWORD length;      // bytes of the command head kept
    uint64_t started;  // the asker's process start time
    BYTE command[8];   // the command's first bytes (its echo among them)
    DWORD raw;         // a scanner answer of this many bytes; 0: a packet reply
    DWORD waiting;     // 1 while the asker waits for it, 0 once it gave up
    DWORD arrivedAt;   // the host reader's count of bytes read where its reply can start at the earliest
    DWORD order;       // the entry's count of notes when it was written: notes are drained in this order
    DWORD reserved[2];
};
static_assert(offsetof(OwedReply, command) == 16);
static_assert(offsetof(OwedReply, order) == 36);
static_assert(sizeof(OwedReply) == 48);

struct PortshareGuards {
    PortGrant grants[kPortEntries];
    // The process whose transaction holds each record's wBusy; 0 none.
    DWORD busy[kMonitorRecords];
    // The process whose transaction reads the port itself (not through the
    // host's threads) on each entry; 0 none. The host's reader does not
    // read the port meanwhile, so it never takes that transaction's reply.
    DWORD direct[kPortEntries];
    // Moved on by every transaction before it writes its command through the
    // host's threads: the reader then drops the blocks it keeps for a consumer.
    DWORD discard[kPortEntries];
    // The replies owed on each entry, and the count of notes written on it.
    OwedReply owed[kPortEntries][kOwedSlots];
    DWORD owedOrder[kPortEntries];
    // The link tests written on each entry, and the answers to them read
    // (by the host's reader in the order it read them, or by a client that
    // reads the port itself). The device answers in order, so the answer to
    // the n-th test written is the n-th answer read: a writer's ticket n is
    // answered once linkAnswered reaches n (see linktest.cpp).
    DWORD linkAsked[kPortEntries];
    DWORD linkAnswered[kPortEntries];
    // Nonzero while the entry is out of step: more replies were given up on
    // than the notes hold, and a link test (this ticket) was written after
    // them. Everything read before its answer is dropped.
    DWORD inStepAt[kPortEntries];
    // The link answers counted when the block in ReadBuffer was read.
    DWORD handedLinks[kPortEntries];
    // The host reader's reads begun on each entry, and its run of reads
    // that brought nothing: the number of the run's first read << 32 | the
    // reads in the run (0 after a read that brought data). A client waiting
    // through the threads counts from them the read limits that passed.
    DWORD readsBegun[kPortEntries];
    uint64_t silence[kPortEntries];
    // The bytes the host's reader has read from each entry (alerts and
    // loopback answers not counted), and where in that count the block in
    // the entry's ReadBuffer starts: a transaction tells from them whether
    // a block is the reply owed to an asker that is gone.
    DWORD arrived[kPortEntries];
    DWORD handedFrom[kPortEntries];
    // The waits of each entry and kind of wake-up that sleep on its event
    // now: a change is announced on the event only while one does.
    DWORD sleepers[kPortEntries][kWakeKinds];
    // Set by a client with every piece it queues in WriteBuffer: the number
    // of its transfer, with kPieceAhead while more pieces of the transfer
    // follow; 0 for a transfer whose pieces each wait for their own write.
    // The writer clears it as it takes the piece.
    DWORD piece[kPortEntries];
    // The size of the piece the writer took ahead of its write (kPieceAhead),
    // stored before it empties wQueued; 0 otherwise.
    DWORD taken[kPortEntries];
    // Numbers the transfers whose pieces may be taken ahead of their write.
    DWORD transfers;
};
constexpr DWORD kPieceAhead = 0x80000000u;

namespace portshare {

// Maps the sections of the current machine when they are not yet; false
// when they cannot be (the root cannot be written, a section of another
// size is in use): every export then answers its failure code.
bool sectionsMapped();
// The sections of the current machine, attached on first use; zeroed
// stand-ins of this process while they cannot be mapped.
PortshareTables& tables();
PortshareFlags& flags();
PortshareGuards& guards();

// Maps the sections of the machine named by K3820_ROOT now (tests that
// make a fresh machine root per test call this after making it).
void reattach();

// Atomic access to a shared word.
inline DWORD get(const DWORD& w) { return std::atomic_ref<DWORD>(const_cast<DWORD&>(w)).load(); }
inline void put(DWORD& w, DWORD v) { std::atomic_ref<DWORD>(w).store(v); }
inline LONG get(const LONG& w) { return std::atomic_ref<LONG>(const_cast<LONG&>(w)).load(); }
inline uint64_t get(const uint64_t& w) { return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(w)).load(); }
inline void put(uint64_t& w, uint64_t v) { std::atomic_ref<uint64_t>(w).store(v); }
inline void put(LONG& w, LONG v) { std::atomic_ref<LONG>(w).store(v); }

inline PortEntry& entry(int index) { return tables().ports[index]; }
inline MonitorRecord& record(int index) { return tables().monitors[index]; }
inline PortshareHeader& header() { return tables().header; }

inline bool validIndex(int index) { return index >= 0 && index < kPortEntries; }
inline bool isNT() { return get(header().wOSClass) > 9; }
inline bool is9x() { return get(header().wOSClass) == OS_WIN9X; }
inline bool isMonitorIndex(DWORD m) { return m < DWORD(kMonitorRecords); }

// Bounded copy of a text into a fixed field (always terminated).
void copyText(char* field, size_t fieldSize, const char* text);

}  // namespace portshare
