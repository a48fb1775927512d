// Control lines for a simulator: what tests (and the daemon's control
// socket) use to press buttons, pull cables and switch faults.
//   plug | unplug | hub N | attach parallel|usb|maker 0|1 | lpt N
//   busy 0|1 | version N | id TEXT
//   alert TYPE D1 D2 | raw HEX | panel HEX (11 bytes)
//   fault silent 0|1 | fault slow MS | fault short N | fault extra N | fault pad N
//   fault count N | fault late 0|1 | fault junk HEX | fault idfail N | fault idpass N | fault noreturn 0|1 | fault vanish N
//   fault off
//   parts N | coalesce 0|1 | zlp 0|1 | programming MS
//   glass DPI PATH (a PPM or PGM picture file on the scanner's glass)
//   feeder N (N sheets in the document feeder)
//   printer alert N (the printer's current alert: 0 none, else its number from 1)
//   bay stored L R | bay detected L R (cartridge codes of the left and right stall)
//   bay ink N V (ink used of ink N, 0..6) | bay align N V (alignment value N, 0..9)
//   bay (answers "stored=L,R detected=L,R alert=A ink=V0,...,V6 align=V0,...,V9 records=K")
//   scanner reserved|busy|flags|block|trailing|byte52|datafailed N | scanner vendor TEXT
//   log | writes | clearlog | quit
//   status (answers "plugged=P hub=N version=V events=E queued=Q": Q the transfers waiting on the USB printer link)
//   data (answers "bytes=N fnv=XXXXXXXX": the count and FNV-1a hash of the unframed bytes received)
// Numbers are decimal; HEX is byte pairs, blanks allowed. Answers "ok",
// a result text, or "error: ...".
#pragma once

#include <string>

#include "sim/k3820_sim.h"

namespace sim {

std::string runControl(K3820Sim& sim, const std::string& line, bool* quit = nullptr);

std::string toHex(const Bytes& bytes);
// False on an odd count of digits or a non-hex character.
bool fromHex(const std::string& text, Bytes* out);

}  // namespace sim
