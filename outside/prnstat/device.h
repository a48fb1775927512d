// How the printer-status library talks to the printer: one exchange at a
// time through Portshare, on a port of its own or on the print claim that
// holds the port.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"

namespace qrvstat {

// The name Portshare knows the device by.
constexpr const char* kDeviceName = "Torvane K3820";
// The printer's status commands (E0 82 <cmd>) and its cartridge write
// ('@' E0 81 00 01 <record>).
constexpr BYTE kCartridgeGet = 0xD0;
constexpr BYTE kPrinterAlert = 0xD1;
constexpr BYTE kCartridgeSet[4] = {0xE0, 0x81, 0x00, 0x01};

enum class Exchange { Done, NoPort, Failed };

// Sends `bytes`; with `reply` it waits for a packet reply (kept whole).
Exchange exchange(const BYTE* bytes, size_t length, std::vector<BYTE>* reply);
// The reply body of a status command E0 82 <cmd> (bytes after the command
// byte), or false when the printer did not answer it.
bool query(BYTE command, std::vector<BYTE>* body);
// True while the printer answers its busy question as busy.
bool printing();

}  // namespace qrvstat
