// The INI update engine: the script "KT38NTD$.INI" beside this library
// lists changes to profile files and is applied once per script version,
// recorded in "KT38.INI" [KT38DRIV]; and the flattened [ALIAS] sections of
// "KT38.INI" kept as the printer data "ALIAS".
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// 1 when the script was applied or did not need to be, 0 when it stopped.
int UpdateINIfiles(LPWSTR printerName);
// Writes the printer data "ALIAS"; answers 1.
int LoadINIfile(HANDLE printer);

// The "ALIAS" bytes ("A!Q1=V1!A!Q2=V2;"), bounded by the 8 KB output; false
// when [ALIAS] has no keys (nothing is to be written).
bool buildAliasData(std::string* out);
// Whether the script may change this profile file: a bare ".INI" name (the
// Windows directory) or one directly in the Windows or driver directory.
bool scriptTargetAllowed(const std::string& file);
