#include "outside/k3print/jobnotify.h"

#include <algorithm>
#include <cstring>

#include "platform/window/window.h"

namespace k3print {
namespace {

constexpr char16_t kTitlePrefix[] = u"Control Program - ";
constexpr size_t kNameUnits = 128;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A name of at most 127 UTF-16 units and its terminating zero.
void putName(uint8_t* p, const std::u16string& name) {
    size_t units = std::min(name.size(), kNameUnits - 1);
    for (size_t i = 0; i < units; ++i) put16(p + 2 * i, name[i]);
}

}  // namespace

void encodeJobNotification(const JobFacts& f, uint8_t (&b)[kJobNotificationSize]) {
    std::memset(b, 0, sizeof b);
    putName(b + offsetof(JobNotification, printer), f.printer);
    put32(b + offsetof(JobNotification, jobId), f.jobId);
    putName(b + offsetof(JobNotification, port), f.port);
    put16(b + offsetof(JobNotification, paperSource), f.paperSource);
    put16(b + offsetof(JobNotification, totalPages), f.totalPages);
    put32(b + offsetof(JobNotification, drySeconds), f.drySeconds);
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
