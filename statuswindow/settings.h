// The status window's settings in the registry: the main key's options and
// frame position, and each printer's key with its options, cartridges, ink
// and alignment values.
#pragma once

#include <optional>
#include <string>

#include "statuswindow/cartridge_record.h"

namespace sw {

// "OriginalFriendlyName" of the current printer; nothing when the printer
// cannot be opened, "OFN1" when the value cannot be read.
std::optional<std::string> friendlyName();

void ReadOptions();
void ReadPrinterOptions();
void SaveOptions();
void SaveDontAsk();
void ReadWindowPos(LONG* x, LONG* y);
void SaveWindowPos(LONG x, LONG y);
bool IsSetupPending();
void SaveCartridgeState(const CartridgeState& s);
int LoadCartridgeState(CartridgeState* s);
void LoadCartridgeCodes(CartridgeState* s);
void SaveCartridgeChoice(bool leftNew, bool rightNew);
void SaveAlignment();
void SaveRunOnce();
void SaveShowBellwick(bool shown);

// The option byte of the current options (bit 4 as given).
BYTE optionByte(bool twoWayOffBit);

}  // namespace sw
