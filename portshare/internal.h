// Operations inside Portshare: port discovery, port I/O, ownership helpers,
// the monitor's steps. Visible to the library's own tests.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include "platform/base/wintypes.h"
#include "portshare/tables.h"

namespace portshare {

// --- port discovery --------------------------------------------------
int GetPortNameReg(const char* printer, char* out /* 256 */);
int GetDeviceIDSubString(const char* printer, char* out /* 256 */);
void ResolvePort(int index, const char* portName);
void GetUSBPortName9x(int index);
void GetUSBPortName2000(int index);
int GetUSBPortNumber2k(const char* printer);
void SetPrinterPort(const char* printer, const char* port);

// --- port I/O (handles kept per process; the shared fields only mark them) ---
int OpenReadHandle(int index);
int OpenWriteHandle(int index);
void CloseReadHandle(int index);
void CloseWriteHandle(int index);
LONG SendDataPort(int index, LONG mode, const BYTE* data, LONG length);
LONG ReadDataPort(int index, LONG mode, BYTE* buffer, LONG length);
// What a reader of a scanner answer passes each block read through (the
// replies owed to askers that are gone, the link test's answer).
class ReadFilter {
public:
    virtual ~ReadFilter() = default;
    // Takes what is not the answer from the front of a block read (its
    // alerts are out already), `total` answer bytes being in; answers the
    // bytes left, moved to the front.
    virtual size_t take(BYTE* data, size_t size, LONG total) = 0;
    // The answer ends here, whole or not.
    virtual bool ended() const = 0;
};
// Reads exactly the wanted bytes (an alert read on its own is no data).
// Each read asks for a whole buffer, so an answer longer than wanted
// leaves no tail at the device; the bytes of the read that completes the
// answer past the wanted length are dropped. Reads pass the filter (when
// one is given) first.
LONG ReadDataPortExact(int index, LONG mode, BYTE* buffer, LONG wanted, ReadFilter* filter = nullptr);
void SetReadTimeOut(int index, DWORD ms);
void SetWriteTimeOut(int index, DWORD ms);
DWORD GetPortStatus(int index);
DWORD GetUsbPortStatus9x(int index);
DWORD GetUsbPortStatus2000(int index);
DWORD GetLptPortStatus(int index);
// Closes every handle this process has open (the machine root changes:
// they belong to the machine before).
void forgetHandles();
// True when this process has the entry's read / write handle open.
bool ownsReadHandle(int index);
bool ownsWriteHandle(int index);

// --- tables ------------------------------------------------------------
int FindPort(const char* printer, const char* portName);
int FindPortIndex(const char* printer);
DWORD FindMonitor(const char* printer, int index);
void PlayMonitor(DWORD record, DWORD play);
DWORD PortLock(bool acquire);
void CreatePrinterKey(const char* printer);
// Clears the entry's transfer fields: reading and writing marks, the
// queued, sent and received counts and the loopback state.
void clearTransferState(PortEntry& e);
// Fits a printer name into the 256-byte fields.
bool printerNameFits(const char* printer);
// A print claim held on the entry lets other clients in: on a USB port of
// Windows NT whose monitor's threads run, every transaction of the holder
// and of the others goes through those threads one after another.
bool printClaimShared(int index, const char* printer);

// --- grants and holders (guards.cpp) -------------------------------------
// The host has published its window and that window still lives.
bool hostAlive();
// The entry's grant is held (by a live holder or not), and by which process.
bool portHeld(int index);
DWORD portHolder(int index);
// The holder of the entry's grant still runs, with its named window alive.
bool holderLive(int index);
// Grants the port to this process when it is free or its holder is dead
// (in one step); false when a live holder keeps it or another won the race.
bool grantPort(int index, DWORD namedWindow);
// Frees the grant; a grant held by another live process is released only
// when anyCaller is set (nested print claims of several processes).
bool releasePort(int index, bool anyCaller);
// Drops a grant whatever holds it (the tables are forgotten).
void forgetGrant(int index);
// Takes the record's wBusy for this process: waits while another live
// process's transaction holds it, takes it over at once from a dead one,
// and after kBusyWaitMs from a live one that never ends. giveBusy hands it
// back; clearBusy drops it whoever holds it.
void takeBusy(int rec);
void giveBusy(int rec);
void clearBusy(int rec);
// A transaction that reads the port itself marks the entry for this
// process (the host's reader then leaves the port to it) and waits out a
// read of the reader already under way; giveDirect ends the mark.
// directRunning: a live process has the mark (one of a dead process is
// cleared).
void takeDirect(int index);
void giveDirect(int index);
bool directRunning(int index);

// --- replies and alerts in what is read (replies.cpp) ---------------------
// Posts the alert packets of a block made of whole packets to the windows
// of the monitor record (none when it is no record) and takes them out;
// answers the bytes left. Any other block is left as it is.
size_t takeAlerts(int alertRecord, BYTE* data, size_t size);

// Gathers the reply to one command from the blocks read after it (see
// replies.cpp): packets that do not answer the command are dropped, alerts
// posted, a reply in 'q' parts joined behind one header.
class ReplyCollector {
public:
    ReplyCollector(const BYTE* command, size_t length, LONG mode, BYTE* reply, size_t limit, int alertRecord);
    // True once the reply is complete.
    bool feed(const BYTE* data, size_t size);
    bool done() const { return done_; }
    // Whether a packet body (from its first byte, E0 82 ...) answers the command.
    bool answers(const BYTE* body, size_t size) const;
    // The bytes fed after the end of the complete reply (packet replies).
    const std::vector<BYTE>& rest() const { return pending_; }
    // The bytes of reply in the caller's buffer; markReply writes the reply
    // header over a plain packet reply as well.
    LONG finish(bool markReply);

private:
    void copyOut(size_t at, const BYTE* bytes, size_t size);
    void keepHead(const BYTE* body, size_t size);
    void take(const BYTE* packet, size_t size);

    bool raw_;
    BYTE* reply_;
    size_t limit_;
    int alertRecord_;
    std::vector<BYTE> echo_;
    std::vector<BYTE> pending_;  // the start of a packet whose rest has not come yet
    std::vector<BYTE> head_;     // the first body bytes of a reply in parts
    size_t joined_ = 0;
    size_t taken_ = 0;
    bool parts_ = false;
    bool started_ = false;  // a raw reply has begun
    bool header_ = false;
    bool done_ = false;
    int dropped_ = 0;
    int junk_ = 0;
};

// The reply owed on an entry to an asker that is gone (it died, or gave up
// waiting), taken out of what a later transaction reads: a packet reply by
// its echo and count, a scanner answer by its known length (the read that
// completes it goes whole: an over-long answer's tail is in it).
class OwedDrain {
public:
    // Takes over the note in the entry's slot when its asker is gone. `own`
    // is the transaction's command, for a packet reply (nullptr for a
    // scanner answer): a packet owed whose reply the command's own echo
    // would refuse needs no draining.
    OwedDrain() = default;  // nothing owed
    OwedDrain(int index, int slot, int alertRecord, const ReplyCollector* own);
    // The note's asker died or gave up.
    bool gone() const { return gone_; }
    bool pending() const { return pending_; }
    // True when something was taken as the owed reply.
    bool took() const { return took_; }
    // The note's reply was taken whole, or was read and dropped before.
    bool settled() const { return settled_; }
    int slot() const { return slot_; }
    DWORD rawLeft() const { return raw_; }
    // What was taken for the owed reply (the packet, or the scanner bytes).
    const std::vector<BYTE>& taken() const { return taken_; }
    // Takes the owed reply's bytes from the front of a block read from the
    // port; `at` is where the block starts in the host reader's count of
    // bytes read, or kNotCounted where that is not known (the direct road,
    // or a block after an earlier owed reply). Answers the bytes left,
    // moved to the front of the block.
    size_t take(BYTE* data, size_t size, DWORD at);
    static constexpr DWORD kNotCounted = 0xFFFFFFFFu;

private:
    int slot_ = -1;
    bool gone_ = false;
    bool pending_ = false;
    bool took_ = false;
    bool started_ = false;  // a block of the reply has been taken
    bool settled_ = false;
    std::vector<BYTE> taken_;
    DWORD raw_ = 0;         // scanner answer bytes still owed
    DWORD arrivedAt_ = 0;
    int alertRecord_ = -1;
    BYTE command_[8] = {};
    size_t length_ = 0;
    std::unique_ptr<ReplyCollector> packet_;
};

// The replies owed on an entry when a transaction begins, dropped in the
// order they were asked from what the transaction reads, and the
// transaction's own note. A transaction notes its own reply before writing
// its command (note) and settles the notes when it ends (settle).
//
// A reply given up on may never come at all, and then the reply taken for
// it was this command's own: when unsure, the transaction asks the
// device's link test, whose answer comes after every reply still to come
// (LinkMark in transactions.cpp).
class OwedReplies {
public:
    OwedReplies() = default;  // nothing owed, nothing noted
    // The notes of the entry whose askers are gone, oldest first.
    OwedReplies(int index, int alertRecord, const ReplyCollector* own);
    // Notes the reply that the command about to be written asks: a packet
    // reply (raw 0) or a scanner answer of raw bytes.
    void note(const BYTE* command, size_t length, DWORD raw);
    // Passes a block read from the port through the owed replies (see
    // OwedDrain::take); answers the bytes left at the front of the block.
    size_t take(BYTE* data, size_t size, DWORD at);
    // What was taken for the last owed reply that something was taken for,
    // which may be this command's own; empty when nothing was.
    const std::vector<BYTE>& ownCandidate() const;
    // Ends the transaction: `wrote` when its command was written whole,
    // `gotReply` when its own reply came (every older note is then past).
    void settle(bool wrote, bool gotReply);

private:
    int index_ = -1;
    std::vector<OwedDrain> drains_;
    int own_ = -1;            // the slot of this transaction's note
    bool located_ = false;    // a drain has seen where the owed replies start
    bool counted_ = false;    // lastEnd_ is known
    DWORD lastEnd_ = 0;       // where the last block read ends in the host reader's count
};

// --- wake-ups between the clients and the host's threads (wakeups.cpp) ----
// Queued: a piece waits in WriteBuffer (the writer wakes); Sent: the writer
// wrote it (its client wakes); Received: the reader handed a block on in
// ReadBuffer (the transaction's client wakes).
enum class Wake { Queued = 0, Sent = 1, Received = 2 };
// Announces a change of the shared words (made before the call) to the
// waits that sleep on the entry's event of that kind, if any do.
void wake(int index, Wake kind);
// Waits until the shared word is nonzero, at most ms, woken early by the
// entry's event of that kind; true when the word is nonzero. On the real
// clock it looks at the word for a moment before it sleeps.
bool waitWord(const DWORD& word, int index, Wake kind, DWORD ms);
// The same for any condition on the shared words.
bool waitUntil(const std::function<bool()>& done, int index, Wake kind, DWORD ms);
// Closes this process's events (the machine root changes).
void forgetWakeups();

// --- transactions --------------------------------------------------------
// Writes the link test on the entry by the road a command takes; answers
// its ticket (see linktest.cpp), 0 when it was not written.
DWORD SendLoopback(int index);
BYTE QueryDeviceBusy(int index);
// Hands one piece to the writer thread (and wakes it); answers the count it
// wrote (0 when it took the piece and its write failed), or -1 when it did
// not take the piece within ms (the hand-over fields are cleared). `mark`
// tells the writer the piece's transfer (see PortshareGuards::piece); with
// kPieceAhead the writer may take the piece ahead of its write, and then
// answers its size with `ahead` set.
LONG queuePiece(int index, const BYTE* data, size_t size, DWORD ms, DWORD mark = 0, bool* ahead = nullptr);
// Opens the port, writes the bytes and closes it; answers the count written.
LONG writeDirect(int index, LONG mode, const BYTE* data, LONG length);
// What the reader left in ReadBuffer, copied out (at most the buffer);
// `at` receives where the block starts in the reader's count of bytes read.
size_t takeReceived(PortEntry& e, int index, BYTE* out, DWORD* at = nullptr);

// --- the link test (linktest.cpp) ------------------------------------------
// wLoopback: the monitor's mark of the link test, for its link watch.
enum LinkState : DWORD { LINK_IDLE = 0, LINK_ASKED = 1, LINK_ANSWERED = 2 };
// The one writer of the link test: takes the next ticket, marks the test
// asked and writes it through the host's threads or directly; answers the
// ticket, 0 when the test was not written. A `sync` test marks the place
// up to which an entry out of step drops what it reads (bringInStep).
DWORD writeLinkTest(int index, bool threads, bool sync = false);
// True once the answer to the ticket was read (0 is no ticket: false).
bool linkAnswered(int index, DWORD ticket);
// Waits at most ms for the ticket's answer, woken by its reader.
bool waitLinkAnswer(int index, DWORD ticket, DWORD ms);
// The count of tests written on the entry so far.
DWORD linkTestsAsked(int index);
// True while a test written has no answer counted.
bool linkTestsOut(int index);
// A reader read a link test's answer: counts it for the oldest test
// unanswered, marks it for the monitor and wakes the waiting writer.
void linkAnswerSeen(int index);
// A reply to a command written after `askedBefore` tests came: the
// answers to those tests came or never will.
void linkAnswersPast(int index, DWORD askedBefore);
// Every test written so far is past (the host starts again).
void forgetLinkTests(int index);
// The monitor takes the mark of an answer read (true when there was one).
bool takeLinkMark(int index);
// Before a command is noted and written: when more replies are owed on
// the entry than its notes hold, writes a link test and drops what is
// read before its answer (at most ms for each block through the threads).
// True when the entry is in step; false when the answer did not come (the
// command is then not written, and the entry stays out of step).
bool bringInStep(int index, bool threads, int alertRecord, DWORD ms);

// A transaction's link test, written when the owed reply it took may have
// been its own (the bytes cannot tell): its own reply, when it is still to
// come, comes before the test's answer; when the answer comes first, the
// reply taken was its own.
class LinkMark {
public:
    LinkMark(int index, bool threads) : index_(index), threads_(threads) {}
    // Written and not yet answered.
    bool open() const { return ticket_ != 0 && !seen(); }
    // Written and answered.
    bool seen() const { return linkAnswered(index_, ticket_); }
    // Writes the test when unsure (once).
    void askWhenUnsure(bool unsure);
    // A block read directly: true when it is a link test's answer (counted),
    // which is no reply.
    bool takesDirect(const BYTE* block, size_t n);
    // The next block the host's reader hands on (copied out, its count
    // answered, where it starts in the reader's count in `at`); 0 when a
    // wait of ms passed without one, when giveUp says so, or once the
    // test's answer came and every block read before it was taken.
    size_t nextBlock(DWORD ms, BYTE* block, DWORD* at, const std::function<bool()>& giveUp = nullptr);

private:
    int index_;
    bool threads_;
    DWORD ticket_ = 0;
};

// --- monitor -----------------------------------------------------------
DWORD CheckPort(int record);
void ParseAlertBuffer(int record);
void DecodeAlert(int record, const BYTE* bytes, size_t size);
DWORD PostAlert(int record, DWORD alertId, LPARAM lParam);

// The reader and writer threads as steps: each call does one pass and
// answers how many milliseconds to sleep before the next, or kStepEnd when
// the thread is to end. ReadProc/WriteProc loop over them with Sleep; tests
// drive them from a stepping clock.
constexpr DWORD kStepEnd = 0xFFFFFFFFu;
struct ReaderState {
    int phase = 0;
    int entry = 0;
    int waited = 0;      // ms the writer has been waited for
    DWORD handedAt = 0;  // when the block in ReadBuffer was handed on
    // Blocks read while ReadBuffer still holds one nobody has taken; handed
    // on in order once it is free. Each notes the entry's discard count when
    // its read returned: a transaction that moved the count on since (before
    // writing its command) has it dropped, since it cannot be its reply.
    struct Block {
        std::vector<BYTE> bytes;
        DWORD discard = 0;
        DWORD at = 0;  // where the block starts in the entry's count of bytes read
        bool linkAnswer = false;  // no block: the place of a link test's answer
    };
    std::deque<Block> pending;
};
constexpr size_t kReaderPending = 8;
struct WriterState {
    int phase = 0;
    int entry = 0;
    DWORD lastWrite = 0;  // when the last piece was written
    bool idle = false;    // the last step found nothing queued or wrote what was
    // Pieces taken ahead of their write (the client marked more to follow),
    // written together once the stage is full, the transfer's last piece
    // comes or no piece has come for kStageWaitMs. Its room is made once.
    std::vector<BYTE> stage;
    DWORD stageFor = 0;   // the transfer they belong to
    DWORD stagedAt = 0;   // when the last of them was taken
    // A transfer whose staged pieces could not be written: its next piece
    // is given back unwritten, which ends the transfer.
    DWORD failedFor = 0;
};
void readerBegin(ReaderState& s);
DWORD readerStep(ReaderState& s);
void readerEnd(ReaderState& s);
void writerBegin(WriterState& s);
DWORD writerStep(WriterState& s);
void writerEnd(WriterState& s);

// How long the reader keeps a block that nobody has taken before it drops
// it (above the monitor's one-second pause).
constexpr int kReceivedKeepMs = 3000;
// How long the writer keeps the port open after a piece for the next one.
constexpr int kWriteKeepOpenMs = 100;
// How long the host's idle writer sleeps before it looks again without a
// wake-up (above the keep-open time, so an idle writer closes the port).
constexpr DWORD kWriterIdleWaitMs = 200;
// The most bytes of pieces taken ahead that the writer keeps before it
// writes them (one message of the device link).
constexpr size_t kStageBytes = 65536;
// How long staged pieces wait for the next piece of their transfer before
// they are written all the same (its client went away, or is slow).
constexpr DWORD kStageWaitMs = 5;
// How long a transaction waits for another one's wBusy before taking it over.
constexpr int kBusyWaitMs = 10000;

}  // namespace portshare
