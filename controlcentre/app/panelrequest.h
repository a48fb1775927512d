// The checks a front-panel request passes before it runs: the device's
// event bytes are outside input, and a field out of range (a Scan To entry
// the menu cannot hold, a file type, contrast or scan mode the jobs do not
// know, a Speed Send number the list does not hold) would run a job nobody
// asked for. A request that fails is ignored, with a debug line naming the
// field.
#pragma once

#include "controlcentre/services/devicecommands.h"

namespace ccapp {

// A Scan To request names its entry as the entry number + 99.
constexpr int kScanToEntryBase = 99;

bool copyRequestValid(const tvn::PanelEvent& e);
bool scanRequestValid(const tvn::PanelEvent& e);
// The Speed Send number must be an entry or group of the registry's list.
bool speedSendRequestValid(const tvn::PanelEvent& e);

}  // namespace ccapp
