/*
 * Fault points share one mutex-guarded State. failAt arms a countdown and a kind mask, and hit,
 * called at each point, counts the point and steps the countdown only for armed kinds. hit answers
 * true when the countdown reaches zero, or at every later armed point once andAfter has set
 * failing. readEnvironment arms the same state from K3820_FAULT, and reached and failures read it
 * back.
 */
#include "platform/base/faults.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace faults {
namespace {

constexpr Kind kKinds[] = {Create, Write, Rename, Close, Registry, Device};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

struct State {
    std::mutex lock;
    unsigned faultIn = 0;  // points of `kinds` left until the fault; 0: none armed
    unsigned kinds = kAllKinds;
    bool andAfter = false;
    bool failing = false;  // andAfter and the fault has come: every point fails
    bool kills = false;    // the fault ends the process (set from the environment only)
    unsigned long failures = 0;
    unsigned long counts[kKindCount] = {};
    std::string logPath;
};

State& state() {
    static State s;
    return s;
}

// A value matching no single kind (a mask of several kinds) is counted in slot 0, Create's.
size_t indexOf(Kind kind) {
    for (size_t i = 0; i < kKindCount; ++i)
        if (kKinds[i] == kind) return i;
    return 0;
}

void appendLog(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

// "write,close" -> the mask; 0 when a name is unknown.
unsigned parseKinds(const std::string& list) {
    // Splits on every comma, including the text after the last one: "write,close" yields "write"
    // then "close", while an empty list or a trailing comma yields an empty name, which answers 0.
    unsigned mask = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        unsigned bit = 0;
        for (Kind k : kKinds)
            if (name == kindName(k)) bit = k;
        if (!bit) return 0;
        mask |= bit;
        start = end + 1;
    }
    return mask;
}

void logPointsAtExit() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    unsigned long total = 0;
    for (unsigned long c : s.counts) total += c;
    appendLog(s.logPath, "points " + std::to_string(total) + "\n");
}

// Arms the fault K3820_FAULT names for this process and takes both
// variables out of the environment so child processes start clean.
bool readEnvironment() {
    const char* spec = std::getenv("K3820_FAULT");
    const char* log = std::getenv("K3820_FAULT_LOG");
    State& s = state();
    if (log && *log) {
        s.logPath = log;
        std::atexit(logPointsAtExit);
    }
    if (spec && *spec) {
        std::string text(spec);
        size_t colon = text.find(':');
        std::string count = text.substr(0, colon);
        // Example: "3+:write" leaves count "3" with andAfter and kinds Write, so the third Write
        // point and every later one fail.
        bool andAfter = !count.empty() && count.back() == '+';
        bool kills = !count.empty() && count.back() == '!';
        if (andAfter || kills) count.pop_back();
        unsigned kinds = colon == std::string::npos ? kAllKinds : parseKinds(text.substr(colon + 1));
        char* end = nullptr;
        unsigned long n = std::strtoul(count.c_str(), &end, 10);
        // strtoul must consume the whole count, and it must be nonzero and at most 0xFFFFFFFF;
        // "3x" or "0" leaves nothing armed.
        if (kinds && end && *end == 0 && n > 0 && n <= 0xFFFFFFFFul) {
            failAt(unsigned(n), kinds, andAfter);
            // Set after failAt, because failAt clears kills.
            s.kills = kills;
        }
    }
    ::unsetenv("K3820_FAULT");
    ::unsetenv("K3820_FAULT_LOG");
    return true;
}

// Initialising this constant runs readEnvironment during this file's static initialisation; its
// value is unused.
const bool g_fromEnvironment = readEnvironment();

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
    case Create: return "create";
    case Write: return "write";
    case Rename: return "rename";
    case Close: return "close";
    case Registry: return "registry";
    case Device: return "device";
    }
    return "?";
}

void failAt(unsigned nth, unsigned kinds, bool andAfter) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.faultIn = nth;
    s.kinds = kinds & kAllKinds;
    s.andAfter = andAfter;
    s.failing = false;
    s.kills = false;
    // The countdown restarts from now: failures counts only since this call, and clearing failing
    // stops an earlier andAfter fault.
    s.failures = 0;
}

unsigned long reached(unsigned kinds) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    unsigned long total = 0;
    for (size_t i = 0; i < kKindCount; ++i)
        if (kinds & kKinds[i]) total += s.counts[i];
    return total;
}

unsigned long failures() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.failures;
}

bool hit(Kind kind, const char* what) {
    (void)g_fromEnvironment;
    State& s = state();
    std::string logPath;
    bool kills = false;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // Every call is counted, whether its kind is armed or not, so reached() measures a road
        // the same way with or without a fault.
        ++s.counts[indexOf(kind)];
        if (!(s.kinds & kind)) return false;
        if (!s.failing) {
            // Example: after failAt(2), the first point steps 2 to 1 and answers false, and the
            // second steps 1 to 0 and answers true; later ones see 0 and answer false unless
            // failing was set.
            if (s.faultIn == 0 || --s.faultIn != 0) return false;
            s.failing = s.andAfter;
        }
        ++s.failures;
        // Copied under the lock so that the log append and the kill below run without holding it.
        logPath = s.logPath;
        kills = s.kills;
    }
    if (kills) {
        appendLog(logPath, std::string("killed ") + kindName(kind) + " " + (what ? what : "") + "\n");
        ::kill(::getpid(), SIGKILL);
    }
    appendLog(logPath, std::string("fault ") + kindName(kind) + " " + (what ? what : "") + "\n");
    return true;
}

}  // namespace faults
