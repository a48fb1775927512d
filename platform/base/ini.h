// INI files on the host: the one reader and writer of the "[section]" and
// "key=value" text, used by the private-profile calls (platform/files, on
// Windows paths through the machine root) and by the machine settings
// (machine.ini at the root itself).
//
// Syntax: "[section]" lines start sections (text after the "]" is
// ignored; a "[" line without "]" is ignored); "key=value" lines are
// entries; a line without "=" is a key with an empty value; lines starting
// with ";" are comments; blanks around names and values are dropped. Lines
// end at LF (a CR before it is dropped); a NUL byte ends a line's text.
// Section and key names compare without regard to ASCII case; the first of
// two equal sections, and the first of two equal keys in it, is the one
// found. A ";" after the start of a line is part of the text.
//
// INI files are outside input: reads go through the file once, line by
// line, and keep no more than the answer needs; a line longer than 1 MB is
// read as its first 1 MB. A write replaces the whole file at once (a new
// file renamed over it), so a reader in any process sees the file before
// or after the write, never half of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ini {

// Reads the file once, handing each section header (key null) and each
// entry of a section to `visit` in file order until it answers false.
// False when the file cannot be opened.
using Visit = std::function<bool(const std::string& section, const std::string* key, const std::string* value)>;
bool scan(const std::filesystem::path& file, const Visit& visit);

// The entries of the file's first section of that name, in file order,
// until `entry` answers false; false when the file has no such section.
using Entry = std::function<bool(const std::string& key, const std::string& value)>;
bool sectionEntries(const std::filesystem::path& file, const std::string& section, const Entry& entry);

// The key's value, without one pair of surrounding quotes (" or '), or
// nullopt when the file, the section or the key is missing.
std::optional<std::string> value(const std::filesystem::path& file, const std::string& section,
                                 const std::string& key);

// Writes key=value into the section, creating the file and the section
// when missing (a new section goes at the end of the file, a new key after
// the section's last entry). A null value deletes the key; a null key
// deletes the whole section (its header and every line up to the next
// header). Other lines, comments included, are kept byte for byte; the
// file is written with CR LF line ends. Deleting what is not there writes
// nothing. The caller keeps CR and LF out of the names and the value.
// False when the file cannot be written.
bool write(const std::filesystem::path& file, const char* section, const char* key, const char* value);

}  // namespace ini
