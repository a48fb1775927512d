// The job notifications the print processor sends to the printer's status
// window (KT38SW32): WM_COPYDATA with the notification code as dwData and
// the 544-byte job notification record as the data, sent to the window
// titled "Control Program - " followed by the printer name. Each send waits
// for the window's answer, so a prompt the window shows (turn the pages
// over, let the ink dry, load the manual feeder) holds the job until the
// user has answered it; a window that takes no messages for a few seconds
// (stopped, or stuck) is not waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/job_notification.h"
#include "platform/base/wintypes.h"

namespace k3print {

// The record and its codes are the status window's own.
using sw::JobNotification;
using sw::SM_CLOSEJOB;
using sw::SM_DRYTIME;
using sw::SM_FLIPDUPLEXSHORT;
using sw::SM_FLIPDUPLEXSHORT2;
using sw::SM_MANUALFEED;
using sw::SM_OPENJOB;

using sw::kJobNotificationSize;

// Paper source of a job fed by hand (the settings record's DMBIN_MANUAL).
constexpr WORD kManualFeedSource = 4;

// What the notifications tell of one job.
struct JobFacts {
    std::u16string printer;
    std::u16string port;
    DWORD jobId = 0;
    WORD paperSource = 0;
    WORD totalPages = 0;   // the pages of the document; 0 when not known
    DWORD drySeconds = 0;  // for SM_DRYTIME
};

// The record's 544 bytes: each field written little-endian at its offset,
// the names cut to 127 units and zero-terminated, every other byte 0.
void encodeJobNotification(const JobFacts& facts, uint8_t (&bytes)[kJobNotificationSize]);

// "Control Program - " followed by the printer name.
std::u16string statusWindowTitle(const std::u16string& printer);

// The status window for `printer`: the one whose title names it, else one
// started for a job that has not yet been told its printer (titled
// "Control Program - " alone). 0 when none runs.
HWND findStatusWindow(const std::u16string& printer);

// Sends `code` about the job to the printer's status window and waits for
// its answer. No answer (no status window, it went away meanwhile, or it
// took no messages for a few seconds): std::nullopt.
std::optional<LRESULT> notifyStatusWindow(DWORD code, const JobFacts& facts);

}  // namespace k3print
