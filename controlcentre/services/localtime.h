// The PC's local date and time, for the device's clock and the default
// fax forwarding period. A test can put a fixed time in place.
#pragma once

#include <functional>

#include "controlcentre/services/settingsrecords.h"

namespace tvn {

// Day, month, full year, hour, minute, second of now.
ClockRecord localTime();
// Replaces the source of the local time (nullptr: the host's clock).
void setLocalTimeSource(std::function<ClockRecord()> source);

}  // namespace tvn
