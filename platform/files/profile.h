// Private profile (INI) files on the machine's drives, read and written
// with the platform's profile-call rules. Paths go through the machine root
// as every file call does; a file name without a folder, drive or
// separator ("KT38.INI") means the Windows directory.
//
// The syntax and the limits on what a read keeps are those of the one INI
// reader, platform/base/ini.h. INI files are outside input: every call
// stays inside the buffer it is given, whatever the file holds.
#pragma once

#include "platform/base/wintypes.h"

// Copies into buffer (size characters, terminating zero included):
// - section and key given: the key's value, without one pair of
//   surrounding quotes (" or '), or the default (null for "", trailing
//   blanks dropped) when the file, section or key is missing;
// - key null: the section's key names, each zero-terminated, and one more
//   zero; the default when the section is missing or has no keys;
// - section null: the file's section names the same way (none: empty).
// A value or default that does not fit is cut to size-1 characters and
// the answer is size-1; a list that does not fit is cut to size-2
// characters and ends with two zeros, and the answer is size-2. Otherwise
// the answer is the number of characters copied, the final zero(s) not
// counted. A null buffer or a size of 0 copies nothing and answers 0.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file);


// The key's value read as a decimal number (blanks, then an optional sign
// and digits; anything after them ignored; no digits: 0), as an unsigned
// number. The default when the file, section or key is missing or the
// value is empty.
UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file);

// Writes key=value into the section, creating the file and the section
// when missing (a new section goes at the end of the file, a new key after
// the section's last entry). A null value deletes the key; a null key
// deletes the whole section (its header and every line up to the next
// header). Other lines, comments included, are kept; the file is written
// with CR LF line ends. A null section or file, or a section, key or value
// holding a CR or LF (which would make lines of their own), fails with
// ERROR_INVALID_PARAMETER.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
