/*
 * Returns the current local time as a ClockRecord, from an installed source when one is set and
 * otherwise from the host clock. A mutex guards the source and stays held while the source runs.
 */
#include "controlcentre/services/localtime.h"

#include <ctime>
#include <mutex>

namespace tvn {

namespace {
std::mutex g_mutex;
std::function<ClockRecord()> g_source;
}  // namespace

ClockRecord localTime() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_source) return g_source();
    }
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    ClockRecord c;
    c.Day = BYTE(t.tm_mday);
    // The tm structure counts months from 0 and years from 1900, hence the offsets.
    c.Month = BYTE(t.tm_mon + 1);
    c.Year = WORD(t.tm_year + 1900);
    c.Hour = BYTE(t.tm_hour);
    c.Minute = BYTE(t.tm_min);
    c.Second = BYTE(t.tm_sec);
    return c;
}

void setLocalTimeSource(std::function<ClockRecord()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(source);
}

}  // namespace tvn
