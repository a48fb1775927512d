/*
 * Walks the subkeys of one open list key by the registry's enumeration index: position_ is that
 * index and current_ the subkey name found there. Every value read or write opens the current
 * subkey for that one call and closes it again. Open must come first, and MoveFirst, MoveNext and
 * AddNew choose the current record. Writes change only a value that already exists with the same
 * type, unless AddNew just made the record.
 */
#include "controlcentre/services/recordset.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "controlcentre/services/strings.h"
#include "platform/base/byteorder.h"
#include "platform/registry/registry.h"

namespace {

std::string recordPrefix() { return tvn::servicesString(tvn::IDS_RECORD_PREFIX); }

// Only ASCII capitals are folded; other bytes stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

CRegRecordSet::CRegRecordSet(HKEY root) : root_(root) {}

CRegRecordSet::~CRegRecordSet() {
    if (open_) Close();
}

int CRegRecordSet::Open(const std::string& listKeyPath) {
    if (listKeyPath.empty()) return RS_EMPTY_PATH;
    if (open_) return RS_ALREADY_OPEN;
    HKEY k = 0;
    // A missing list key is created. On failure the registry's own error code is returned, which
    // is positive, unlike the RS_ codes.
    LONG r = RegOpenKeyExA(root_, listKeyPath.c_str(), 0, KEY_ALL_ACCESS, &k);
    if (r != ERROR_SUCCESS) {
        r = RegCreateKeyExA(root_, listKeyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (r != ERROR_SUCCESS) return int(r);
    }
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(k);
        return RS_NO_COUNT;
    }
    key_ = k;
    open_ = true;
    // count_ is read once here and then kept up by AddNew and Delete.
    count_ = int(subkeys);
    position_ = 0;
    current_.clear();
    eof_ = false;
    new_ = false;
    return 0;
}

int CRegRecordSet::Close() {
    if (!open_) return RS_ALREADY_OPEN;
    RegCloseKey(key_);
    key_ = 0;
    open_ = false;
    count_ = 0;
    position_ = 0;
    current_.clear();
    return 0;
}

// eof_ is cleared even for an empty list, in which case current_ is left empty.
int CRegRecordSet::MoveFirst() {
    position_ = 0;
    current_ = GetRecordName(0);
    eof_ = false;
    new_ = false;
    return 0;
}

// Returns the position it leaves. With 3 records at position 2, it returns 2, moves to 3, finds no
// name there and sets eof_; the next call returns RS_END.
int CRegRecordSet::MoveNext() {
    if (count_ == 0 || position_ >= count_) {
        eof_ = true;
        return RS_END;
    }
    int left = position_;
    ++position_;
    current_ = GetRecordName(position_);
    if (current_.empty()) eof_ = true;
    new_ = false;
    return left;
}

std::string CRegRecordSet::GetRecordName(int position) const {
    if (!open_ || position < 0) return std::string();
    // Names above 255 characters do not fit, and any failure, including a position past the last
    // subkey, gives an empty name.
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key_, DWORD(position), name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::string();
    return std::string(name, size);
}

int CRegRecordSet::GetFreeRecordNumber() const {
    // The registry matches key names without case, so a subkey spelled
    // "RECORD1" takes the number 1 as well.
    std::set<std::string> names;
    for (int i = 0;; ++i) {
        std::string n = GetRecordName(i);
        if (n.empty()) break;
        names.insert(lower(n));
    }
    const std::string prefix = lower(recordPrefix());
    // The lowest number from 0 whose name is missing wins. With records numbered 0 and 2 among 2
    // records it gives 1; with 0 and 1 it gives 2. A name with a leading zero, such as "01", does
    // not hold 1.
    for (int n = 0; n < count_; ++n)
        if (!names.count(prefix + std::to_string(n))) return n;
    return count_;
}

int CRegRecordSet::AddNew() {
    if (!open_) return RS_CANNOT_ADD;
    std::string name = recordPrefix() + std::to_string(GetFreeRecordNumber());
    HKEY k = 0;
    if (RegCreateKeyExA(key_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return RS_CANNOT_ADD;
    RegCloseKey(k);
    // The new record takes the position one past the old last one. new_ lets any value be written
    // to it until a move or ClearNewFlag.
    position_ = count_;
    ++count_;
    current_ = name;
    new_ = true;
    return position_;
}

int CRegRecordSet::Delete(int position) {
    std::string name = GetRecordName(position);
    if (name.empty()) return 0;
    // The subkey goes with everything below it; position_ and current_ are left as they were.
    if (SHDeleteKeyA(key_, name.c_str()) != ERROR_SUCCESS) return 0;
    --count_;
    return 1;
}

// The caller must close the handle. It is 0 when the set is closed or no record is current.
HKEY CRegRecordSet::openRecord() const {
    if (!open_ || current_.empty()) return 0;
    HKEY k = 0;
    if (RegOpenKeyExA(key_, current_.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 0;
    return k;
}

namespace {

// Index of the value of exactly that name (case-sensitive), or RS_NO_VALUE.
int findIn(HKEY record, const std::string& name) {
    for (DWORD i = 0;; ++i) {
        char buf[16384];
        DWORD size = sizeof buf;
        LONG r = RegEnumValueA(record, i, buf, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return RS_NO_VALUE;
        if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) return RS_NO_VALUE;
        // Names are compared byte for byte, so case matters here, unlike in the registry's own
        // lookup. Any enumeration error other than a too-small buffer ends the search as not
        // found.
        if (size == name.size() && std::memcmp(buf, name.data(), size) == 0) return int(i);
    }
}

}  // namespace

int CRegRecordSet::FindValue(const std::string& name) const {
    HKEY record = openRecord();
    if (record == 0) return RS_NO_VALUE;
    int i = findIn(record, name);
    RegCloseKey(record);
    return i;
}

bool CRegRecordSet::readValue(HKEY record, const std::string& name, DWORD& type, BYTE* data, DWORD& size) const {
    // The data is read by enumerating the found index, so it belongs to the exactly matching name
    // and not to one that matches without case.
    int index = findIn(record, name);
    if (index < 0) return false;
    char buf[16384];
    DWORD nameSize = sizeof buf;
    return RegEnumValueA(record, DWORD(index), buf, &nameSize, nullptr, &type, data, &size) == ERROR_SUCCESS;
}

bool CRegRecordSet::GetString(const std::string& name, std::string& out) const {
    HKEY record = openRecord();
    if (record == 0) return false;
    // A value longer than this buffer fails the read; the text ends at its first zero or at its
    // size.
    BYTE data[kRecordStringBytes] = {};
    DWORD type = 0, size = sizeof data;
    bool ok = readValue(record, name, type, data, size) && type == REG_SZ;
    RegCloseKey(record);
    if (!ok) return false;
    size_t n = 0;
    while (n < size && data[n] != 0) ++n;
    out.assign(reinterpret_cast<const char*>(data), n);
    return true;
}

bool CRegRecordSet::GetDWord(const std::string& name, DWORD& value) const {
    HKEY record = openRecord();
    if (record == 0) return false;
    BYTE data[4] = {};
    DWORD type = 0, size = sizeof data;
    bool ok = readValue(record, name, type, data, size) && type == REG_DWORD && size == 4;
    RegCloseKey(record);
    if (!ok) return false;
    value = getU32(data);
    return true;
}

bool CRegRecordSet::GetBinary(const std::string& name, BYTE* buffer, DWORD size) const {
    // The buffer is zeroed before the read and again after a failure, so a caller never keeps
    // partial data; a value larger than size fails.
    if (buffer && size) std::memset(buffer, 0, size);
    HKEY record = openRecord();
    if (record == 0) return false;
    DWORD type = 0, got = size;
    bool ok = readValue(record, name, type, buffer, got) && type == REG_BINARY;
    RegCloseKey(record);
    if (!ok && buffer && size) std::memset(buffer, 0, size);
    return ok;
}

bool CRegRecordSet::writeValue(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    HKEY record = openRecord();
    if (record == 0) return false;
    // Outside a new record, a value may be overwritten only when a value of exactly that name
    // already exists with the same type; only its type is asked for.
    bool allowed = new_;
    if (!allowed) {
        DWORD have = 0, none = 0;
        int index = findIn(record, name);
        if (index >= 0) {
            char buf[16384];
            DWORD nameSize = sizeof buf;
            allowed = RegEnumValueA(record, DWORD(index), buf, &nameSize, nullptr, &have, nullptr, &none) ==
                          ERROR_SUCCESS &&
                      have == type;
        }
    }
    bool ok = allowed && RegSetValueExA(record, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(record);
    return ok;
}

bool CRegRecordSet::SetString(const std::string& name, const std::string& text) {
    BYTE data[kRecordStringBytes] = {};
    // Text is cut to 259 bytes so a zero always follows it, and the value is always written as the
    // full 260 zero-padded bytes.
    size_t n = std::min<size_t>(text.size(), kRecordStringBytes - 1);
    // Never cut a character of the machine's (UTF-8) code page in two.
    while (n > 0 && n < text.size() && (BYTE(text[n]) & 0xC0) == 0x80) --n;
    // With 300 bytes and continuation bytes at 258 and 259, n falls from 259 to 257, the lead
    // byte, and the copy stops before it.
    std::memcpy(data, text.data(), n);
    return writeValue(name, REG_SZ, data, kRecordStringBytes);
}

bool CRegRecordSet::SetDWord(const std::string& name, DWORD value) {
    // Low byte first, the byte order REG_DWORD uses.
    const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return writeValue(name, REG_DWORD, data, 4);
}

bool CRegRecordSet::SetBinary(const std::string& name, const BYTE* data, DWORD size) {
    return writeValue(name, REG_BINARY, data, size);
}
