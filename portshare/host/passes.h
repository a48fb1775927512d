// The port host's passes as tasks of a stepped clock, so one thread runs
// the host, its clients and the simulated device in virtual time (the
// gallery, the fuzz targets and the tests run their machines so): the
// reader and writer passes its "start the monitor" message starts, and
// the monitor's own pass, which runs only while `on` is true (while the
// caller lets time pass, not inside a client's own waits).
#pragma once
#include <functional>
#include <memory>

#include "platform/base/steppedclock.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

// `ended`, when given, is called once both passes have ended (the host
// ended its threads, as when its last client lets go), so that a caller
// starting them once at a time knows when a start may add them again.
inline void addReaderWriterPasses(SteppedClock& clock, std::function<void()> ended = nullptr) {
    auto writer = std::make_shared<portshare::WriterState>();
    auto reader = std::make_shared<portshare::ReaderState>();
    auto wBegun = std::make_shared<bool>(false), rBegun = std::make_shared<bool>(false);
    auto running = std::make_shared<int>(2);
    auto passEnded = [running, ended] {
        if (--*running == 0 && ended) ended();
    };
    clock.add([writer, wBegun, passEnded] {
        if (!*wBegun) {
            portshare::writerBegin(*writer);
            *wBegun = true;
        }
        DWORD d = portshare::writerStep(*writer);
        if (d == portshare::kStepEnd) {
            portshare::writerEnd(*writer);
            passEnded();
        }
        return d;
    });
    clock.add([reader, rBegun, passEnded] {
        if (!*rBegun) {
            portshare::readerBegin(*reader);
            *rBegun = true;
        }
        DWORD d = portshare::readerStep(*reader);
        if (d == portshare::kStepEnd) {
            portshare::readerEnd(*reader);
            passEnded();
        }
        return d;
    });
}

inline void addMonitorPass(SteppedClock& clock, const bool& on) {
    clock.add([&on] {
        if (on) GlobalMonitor();
        return DWORD(100);
    });
}
