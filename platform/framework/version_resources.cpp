// Version tables compiled into programs and modules, given out as version
// blocks and read back by VerQueryValue.
//
// A block: "K3VI", its total length (DWORD), the fixed record, the number
// of entries (DWORD), then per entry a WORD name length, the name with its
// terminator (the full query path), a WORD value length and the value.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/byteorder.h"
#include "platform/base/lasterror.h"
#include "platform/framework/resources.h"

namespace {

// These last-error values are set when a file has no registered block (1813) and when a query path
// matches no entry (1812).
constexpr DWORD kResourceTypeNotFound = 1813;
constexpr DWORD kResourceDataNotFound = 1812;
constexpr BYTE kMagic[4] = {'K', '3', 'V', 'I'};
// The fixed record follows the 4-byte magic and the 4-byte total length; the entry count comes
// straight after the fixed record.
constexpr size_t kFixedAt = 8;
constexpr size_t kEntriesAt = kFixedAt + sizeof(VS_FIXEDFILEINFO);

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts everything up to the last backslash, slash or colon and lowercases the rest, so
// "C:\Dir\App.EXE" and "app.exe" share one key. A null name gives an empty key.
std::string baseName(const char* file) {
    std::string s = file ? file : "";
    size_t cut = s.find_last_of("\\/:");
    return lower(cut == std::string::npos ? s : s.substr(cut + 1));
}

std::mutex g_mutex;
// A function-local map, built on first use and keyed by lowercased base name; every access holds
// g_mutex.
std::map<std::string, std::vector<BYTE>>& blocks() {
    static std::map<std::string, std::vector<BYTE>> m;
    return m;
}

// The name length counts its terminator. Both lengths are stored as 16 bits, which is why
// registerVersion caps string values.
void putEntry(std::vector<BYTE>& out, const std::string& name, const void* value, size_t length) {
    appendU16(out, static_cast<uint16_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    appendU16(out, static_cast<uint16_t>(length));
    const BYTE* v = static_cast<const BYTE*>(value);
    out.insert(out.end(), v, v + length);
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle) {
    // The handle is always 0. The size is the whole block, which GetFileVersionInfoA then copies
    // in one piece.
    if (handle) *handle = 0;
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = blocks().find(baseName(file));
    if (it == blocks().end()) {
        SetLastError(kResourceTypeNotFound);
        return 0;
    }
    return static_cast<DWORD>(it->second.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD length, LPVOID data) {
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = blocks().find(baseName(file));
    if (it == blocks().end()) {
        SetLastError(kResourceTypeNotFound);
        return FALSE;
    }
    // The buffer must hold the entire block; nothing is copied when it is too small.
    if (!data || length < it->second.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, it->second.data(), it->second.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* out, UINT* length) {
    const BYTE* b = static_cast<const BYTE*>(block);
    if (!b || !subBlock || !out || std::memcmp(b, kMagic, 4) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t total = getU32(b + 4);
    // The stated total must at least cover the header, the fixed record and the entry count.
    if (total < kEntriesAt + 4) return FALSE;
    std::string want = lower(subBlock);
    // A root query returns a pointer to the fixed record inside the caller's own block.
    if (want == "\\" || want.empty()) {
        *out = const_cast<BYTE*>(b + kFixedAt);
        if (length) *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    uint32_t count = getU32(b + kEntriesAt);
    size_t at = kEntriesAt + 4;
    // Each entry is checked against the stated total before it is read. A malformed entry stops
    // the walk, which then ends in the not-found result.
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 2 > total) break;
        size_t nameLen = getU16(b + at);
        if (nameLen == 0 || at + 2 + nameLen + 2 > total) break;
        const char* name = reinterpret_cast<const char*>(b + at + 2);
        size_t valueAt = at + 2 + nameLen + 2;
        size_t valueLen = getU16(b + at + 2 + nameLen);
        if (valueAt + valueLen > total) break;
        // Both sides are lowercased, so a query for "\stringfileinfo\040904b0\fileversion" finds
        // an entry stored as "\StringFileInfo\040904b0\FileVersion". The stored name must end with
        // its terminator.
        if (name[nameLen - 1] == '\0' && lower(std::string(name, nameLen - 1)) == want) {
            *out = const_cast<BYTE*>(b + valueAt);
            if (length) *length = static_cast<UINT>(valueLen);
            return TRUE;
        }
        at = valueAt + valueLen;
    }
    SetLastError(kResourceDataNotFound);
    if (length) *length = 0;
    return FALSE;
}

namespace framework {

void registerVersion(const std::string& fileName, const VersionTable& t) {
    // The total is written as 0 here and filled in once every entry is appended.
    std::vector<BYTE> out(kMagic, kMagic + 4);
    appendU32(out, 0);  // total, below
    VS_FIXEDFILEINFO f{};
    f.dwSignature = 0xFEEF04BD;
    f.dwStrucVersion = 0x00010000;
    f.dwFileVersionMS = (static_cast<DWORD>(t.fileVersion[0]) << 16) | t.fileVersion[1];
    f.dwFileVersionLS = (static_cast<DWORD>(t.fileVersion[2]) << 16) | t.fileVersion[3];
    f.dwProductVersionMS = (static_cast<DWORD>(t.productVersion[0]) << 16) | t.productVersion[1];
    f.dwProductVersionLS = (static_cast<DWORD>(t.productVersion[2]) << 16) | t.productVersion[3];
    f.dwFileFlagsMask = 0x3F;
    f.dwFileOS = 0x00040004;  // NT, 32-bit Windows
    std::string stem = lower(fileName);
    // Only a name longer than ".dll" that ends in it is typed 2; every other name, including
    // ".dll" itself, is typed 1.
    f.dwFileType = stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0 ? 2 : 1;
    const BYTE* fixed = reinterpret_cast<const BYTE*>(&f);
    for (size_t i = 0; i < sizeof f; i += 4) appendU32(out, getU32(fixed + i));
    // One more than the number of strings, counting the Translation entry appended after them.
    appendU32(out, static_cast<uint32_t>(t.strings.size() + 1));
    for (const auto& [name, value] : t.strings) {
        // Values are cut to 0xFFFE characters, so with the terminator the length still fits in a
        // WORD.
        std::string v = value.substr(0, 0xFFFE);
        putEntry(out, "\\StringFileInfo\\" + t.language + "\\" + name, v.c_str(), v.size() + 1);
    }
    unsigned language = 0x0409, codePage = 0x04B0;
    // Only an eight-digit hex language is parsed: "041104E4" gives language 0x0411 and code page
    // 0x04E4. Anything else keeps 0x0409 and 0x04B0.
    if (t.language.size() == 8 && t.language.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        language = static_cast<unsigned>(std::strtoul(t.language.substr(0, 4).c_str(), nullptr, 16));
        codePage = static_cast<unsigned>(std::strtoul(t.language.substr(4).c_str(), nullptr, 16));
    }
    // Each WORD is stored low byte first.
    BYTE translation[4] = {static_cast<BYTE>(language), static_cast<BYTE>(language >> 8), static_cast<BYTE>(codePage),
                           static_cast<BYTE>(codePage >> 8)};
    putEntry(out, "\\VarFileInfo\\Translation", translation, 4);
    uint32_t total = static_cast<uint32_t>(out.size());
    // The real length is patched into bytes 4 to 7, low byte first.
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<BYTE>(total >> (8 * i));
    std::lock_guard<std::mutex> hold(g_mutex);
    // Registering the same base name again replaces the earlier block.
    blocks()[baseName(fileName.c_str())] = std::move(out);
}

}  // namespace framework
