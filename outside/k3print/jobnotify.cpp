#include "outside/k3print/jobnotify.h"

#include "platform/window/window.h"

namespace k3print {
namespace {

constexpr char16_t kTitlePrefix[] = u"Control Program - ";
// How long a status window that has stopped taking its messages holds a
// notification before the job goes on without it.
constexpr UINT kUnansweredLimitMs = 5000;
}  // namespace

void encodeJobNotification(const JobFacts& f, uint8_t (&b)[kJobNotificationSize]) {
    JobNotification n = sw::makeJobNotification(f.printer, f.jobId, f.port);
    n.paperSource = f.paperSource;
    n.totalPages = f.totalPages;
    n.drySeconds = f.drySeconds;
    sw::encodeJobNotification(n, b);
}

std::u16string statusWindowTitle(const std::u16string& printer) { return kTitlePrefix + printer; }

HWND findStatusWindow(const std::u16string& printer) {
    if (HWND w = FindWindowW(nullptr, statusWindowTitle(printer).c_str())) return w;
    return FindWindowW(nullptr, kTitlePrefix);
}

std::optional<LRESULT> notifyStatusWindow(DWORD code, const JobFacts& facts) {
    HWND window = findStatusWindow(facts.printer);
    if (!window) return std::nullopt;
    uint8_t bytes[kJobNotificationSize];
    encodeJobNotification(facts, bytes);
    COPYDATASTRUCT data{code, DWORD(sizeof bytes), bytes};
    // A window that shows a prompt takes its messages meanwhile and is
    // waited for however long its user takes; one that takes none (stopped,
    // or stuck) is not waited for beyond the limit, nor at all once it is
    // known not to answer.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, kUnansweredLimitMs, &answer))
        return std::nullopt;
    // A window that went away before it answered gives 0.
    if (answer == 0 && !IsWindow(window)) return std::nullopt;
    return LRESULT(answer);
}

}  // namespace k3print
