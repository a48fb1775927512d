// The port host's passes as tasks of a stepped clock, so one thread runs
// the host, its clients and the simulated device in virtual time (the
// gallery, the fuzz targets and the tests run their machines so): the
// reader and writer passes its "start the monitor" message starts, and
// the monitor's own pass, which runs only while `on` is true (while the
// caller lets time pass, not inside a client's own waits).
#pragma once
#include <memory>

#include "platform/base/steppedclock.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

inline void addReaderWriterPasses(SteppedClock& clock) {
    auto writer = std::make_shared<portshare::WriterState>();
    auto reader = std::make_shared<portshare::ReaderState>();
    auto wBegun = std::make_shared<bool>(false), rBegun = std::make_shared<bool>(false);
    clock.add([writer, wBegun] {
        if (!*wBegun) {
            portshare::writerBegin(*writer);
            *wBegun = true;
        }
        DWORD d = portshare::writerStep(*writer);
        if (d == portshare::kStepEnd) portshare::writerEnd(*writer);
        return d;
    });
    clock.add([reader, rBegun] {
        if (!*rBegun) {
            portshare::readerBegin(*reader);
            *rBegun = true;
        }
        DWORD d = portshare::readerStep(*reader);
        if (d == portshare::kStepEnd) portshare::readerEnd(*reader);
        return d;
    });
}

inline void addMonitorPass(SteppedClock& clock, const bool& on) {
    clock.add([&on] {
        if (on) GlobalMonitor();
        return DWORD(100);
    });
}
