// Warning boxes and the INI files that the package's setup puts in the
// Windows directory.
#pragma once

#include <string>

namespace scanio {

// Reads a key of a section of an INI file in the Windows directory
// (a bare name: "Pimsel.ini") with the platform's private-profile call; the default
// when the file, section or key is missing. The value is cut to at most
// maxChars characters.
std::string profileString(const char* file, const char* section, const char* key, const char* defaultValue,
                          size_t maxChars);

// A system-modal warning box owned by the focus window: the text of key
// "MSG<n>" and the caption "MSGTitle" of section "PIMSEL MSG" of "WexdMSG.loc".
void ShowScanMessage(int n);

}  // namespace scanio
