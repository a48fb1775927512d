#include "outside/k3print/jobnotify.h"

#include "platform/window/window.h"

namespace k3print {
namespace {

constexpr char16_t kTitlePrefix[] = u"Control Program - ";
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
    LRESULT answer = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    // A window that went away before it answered gives 0.
    if (answer == 0 && !IsWindow(window)) return std::nullopt;
    return answer;
}

}  // namespace k3print
