// The job notification another process sends the status window with
// WM_COPYDATA: a record shorter than its 544 bytes is refused and changes
// nothing; an accepted one has both names ended inside their fields and
// encodes back to the bytes it came from (names past their end aside).
#include <cstring>

#include "fuzz/require.h"
#include "statuswindow/job_notification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sw::JobNotification note{};
    note.jobId = 0x5A5A5A5A;
    const bool accepted = sw::decodeJobNotification(data, size, &note);
    fuzz::require(accepted == (size >= sizeof(sw::JobNotification)), "only a whole record is accepted");
    if (!accepted) {
        fuzz::require(note.jobId == 0x5A5A5A5A, "a refused record changes nothing");
        return 0;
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
    return 0;
}
