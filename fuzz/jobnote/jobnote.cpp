// The job notification another process sends the status window with
// WM_COPYDATA, taken as the frame takes it (OnCopyDataGate), by a status
// window with its printer-status library bound, on a machine with the
// simulated K3820 behind Portshare and two-way communication off (as when
// another program holds the port). Each input is one notification on a
// fresh program: byte 0 chooses its code (one of the ten the window
// answers, or an unknown one), the rest is the record. A record shorter
// than its 544 bytes is refused and changes nothing; an accepted one has
// both names ended inside their fields and encodes back to the bytes it
// came from (names past their end aside).
#include <cstring>

#include "formats/job_notification.h"
#include "fuzz/portmachine.h"
#include "fuzz/require.h"
#include "platform/framework/script.h"
#include "statuswindow/pictures.h"
#include "statuswindow/program.h"
#include "statuswindow/resources.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace {

constexpr DWORD kCodes[] = {sw::SM_OPENJOB,    sw::SM_CLOSEJOB,  sw::SM_FLIPDUPLEXSHORT, sw::SM_FLIPDUPLEXSHORT2,
                            sw::SM_FLUSHPRINTER, sw::SM_MANUALFEED, sw::SM_DRYTIME,        sw::TS_CLEAN,
                            sw::TS_FORMFEED,   sw::TS_DOSPRINTFONTS, 1200};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

void checkRecordWalk(const uint8_t* data, size_t size) {
    sw::JobNotification note{};
    note.jobId = 0x5A5A5A5A;
    const bool accepted = sw::decodeJobNotification(data, size, &note);
    fuzz::require(accepted == (size >= sizeof(sw::JobNotification)), "only a whole record is accepted");
    if (!accepted) {
        fuzz::require(note.jobId == 0x5A5A5A5A, "a refused record changes nothing");
        return;
    }
    fuzz::require(note.printer[127] == 0 && note.port[127] == 0, "the names end inside their fields");
    uint8_t again[sizeof(sw::JobNotification)];
    sw::encodeJobNotification(note, again);
    uint8_t expected[sizeof(sw::JobNotification)];
    std::memcpy(expected, data, sizeof expected);
    // The last character of each name is dropped for the terminator; unused bytes are not kept.
    std::memset(expected + 254, 0, 2);
    std::memset(expected + 514, 0, 2);
    expected[525] = 0;
    std::memset(expected + 530, 0, 4);
    std::memset(expected + 536, 0, 4);
    fuzz::require(std::memcmp(again, expected, sizeof again) == 0, "an accepted record encodes back to its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PortMachine::get();
    sw::registerStrings();
    sw::registerDialogs();
    sw::registerPictures();
    fuzz::require(sw::BindStatusLibrary(), "the printer-status library binds");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* record = data + 1;
    const size_t recordSize = size - 1;
    checkRecordWalk(record, recordSize);

    sw::resetProgram();
    sw::g().twoWayOff = true;
    sw::g().jobId = 0x5A5A5A5A;
    framework::script().reset();
    COPYDATASTRUCT cds{kCodes[data[0] % kCodeCount], DWORD(recordSize), const_cast<uint8_t*>(record)};
    const LRESULT answer = sw::OnCopyDataGate(&cds);
    if (recordSize < sizeof(sw::JobNotification))
        fuzz::require(answer == -1 && sw::g().jobId == 0x5A5A5A5A, "a short notification is refused unread");
    sw::UnregisterAlerts();
    fuzz::PortMachine& m = fuzz::PortMachine::get();
    m.drainDevice();
    fuzz::PortMachine::drainQueue(m.client());
    framework::script().reset();
    return 0;
}
