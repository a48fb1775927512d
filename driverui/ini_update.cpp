/*
 * Applies a change script kept beside this library's own file to profile files, and also flattens
 * the [ALIAS] sections of KT38.INI into one string. UpdateINIfiles first compares the script's
 * [KT38DRIV] "ver" with the number stored in KT38.INI under the key named by the script's "tag".
 * If they differ, it reads every key of the control section. Each key is a chain of commands split
 * by its own first character. walkChain checks a chain command by command, and carryOut applies
 * the last command using the key's value. The version is stored only after every key has been
 * carried out or dropped.
 */
#include "driverui/ini_update.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "driverui/library.h"
#include "driverui/resources.h"
#include "platform/base/debug.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/files/profile.h"

namespace {

constexpr const char* kScriptName = "KT38NTD$.INI";
constexpr const char* kRecordFile = "KT38.INI";
constexpr const char* kDriverSection = "KT38DRIV";
constexpr DWORD kValueBytes = 256;
constexpr DWORD kListBytes = 16384;
// Module paths longer than this make UpdateINIfiles return 1 without reading any script.
constexpr size_t kModulePathMax = 244;
// Sentinel default for probe lookups: when it comes back as the first character, the key was not
// found.
constexpr char kMissing = '\xAD';

// Splits a list of null-separated names, as GetPrivateProfileStringA returns it for a null key or
// section, stopping after n bytes or at an empty entry; for example "a\0bc\0\0" with n 5 gives
// {"a", "bc"}.
std::vector<std::string> splitList(const std::vector<char>& buf, DWORD n) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < n && buf[i]) {
        std::string s(&buf[i]);
        out.push_back(s);
        i += s.size() + 1;
    }
    return out;
}

// Values longer than 255 characters are cut; a missing key gives an empty string.
std::string readValue(const char* section, const char* key, const std::string& file) {
    char v[kValueBytes];
    GetPrivateProfileStringA(section, key, "", v, sizeof v, file.c_str());
    return v;
}

// Fields in the order they appear in a chain.
struct Command {
    std::string word, number, file, section, key;
};

// Carry applies the chain's last command, Drop skips this key, and Stop ends the whole update with
// 0.
enum class Walk { Carry, Drop, Stop };

// Parses one command at pos; false when a field's delimiter is missing.
bool parseCommand(const std::string& chain, char d, size_t* pos, Command* c, bool* more) {
    // The first four fields must each end at a delimiter. For example, "|EXIST|1|A.INI|S|K" from
    // pos 1 gives word EXIST, number 1, file A.INI, section S and key K, with more false and pos
    // at the end of the chain.
    std::string* fields[4] = {&c->word, &c->number, &c->file, &c->section};
    size_t p = *pos;
    for (auto* f : fields) {
        size_t next = chain.find(d, p);
        if (next == std::string::npos) return false;
        *f = chain.substr(p, next - p);
        p = next + 1;
    }
    size_t next = chain.find(d, p);
    // The key runs to the next delimiter, or to the end of the chain when it is the last command.
    c->key = chain.substr(p, next == std::string::npos ? std::string::npos : next - p);
    *more = next != std::string::npos;
    *pos = next == std::string::npos ? chain.size() : next + 1;
    return true;
}

// Compared without regard to case; any other word makes walkChain stop the update.
bool knownWord(const std::string& w) {
    return strEqualNoCase(w, "EXIST") || strEqualNoCase(w, "NOTEXIST") || strEqualNoCase(w, "REPLACE") ||
           strEqualNoCase(w, "REMOVE");
}

// A key of "*" passes a null key, so the lookup lists the section's keys. A key that exists with
// an empty value still counts as present, because its first character is 0 and not the sentinel.
bool targetPresent(const Command& c) {
    char probe[kListBytes];
    const char def[2] = {kMissing, 0};
    GetPrivateProfileStringA(c.section.c_str(), c.key == "*" ? nullptr : c.key.c_str(), def, probe, sizeof probe,
                             c.file.c_str());
    return probe[0] != kMissing;
}

// Commands are checked in order, and each one that passes overwrites last, so only the final
// command of a chain is applied; the earlier ones work as conditions. EXIST drops the key when its
// target is present, and NOTEXIST drops it when the target is absent.
Walk walkChain(const std::string& chain, Command* last) {
    // Anything shorter than a delimiter plus one character cannot hold a command.
    if (chain.size() < 2) return Walk::Stop;
    const char d = chain[0];
    size_t pos = 1;
    bool more = true;
    while (more) {
        Command c;
        if (!parseCommand(chain, d, &pos, &c, &more)) return Walk::Stop;
        if (!knownWord(c.word)) return Walk::Stop;
        // The file is checked before any condition probes it, so a refused file is never read.
        if (!scriptTargetAllowed(c.file)) {
            OutputDebugStringA(("PrtDrv : INI target refused: " + c.file + "\n").c_str());
            return Walk::Drop;
        }
        if (strEqualNoCase(c.word, "EXIST") && targetPresent(c)) return Walk::Drop;
        if (strEqualNoCase(c.word, "NOTEXIST") && !targetPresent(c)) return Walk::Drop;
        *last = c;
    }
    return Walk::Carry;
}

void carryOut(const Command& c, const std::string& value, char d, const std::string& script) {
    const char* file = c.file.c_str();
    if (c.key != "*") {
        WritePrivateProfileStringA(c.section.c_str(), c.key.c_str(),
                                   strEqualNoCase(c.word, "REMOVE") ? nullptr : value.c_str(), file);
        return;
    }
    if (strEqualNoCase(c.word, "REMOVE")) {
        WritePrivateProfileStringA(c.section.c_str(), nullptr, nullptr, file);
        return;
    }
    std::string own = c.file + d + c.section;
    std::vector<char> keys(kListBytes);
    DWORD n = GetPrivateProfileStringA(own.c_str(), nullptr, "", keys.data(), kListBytes, script.c_str());
    for (const auto& k : splitList(keys, n))
        WritePrivateProfileStringA(c.section.c_str(), k.c_str(), readValue(own.c_str(), k.c_str(), script).c_str(),
                                   file);
}

}  // namespace

bool scriptTargetAllowed(const std::string& file) {
    // "A.INI" (five characters) is the shortest name that passes; the suffix is compared without
    // regard to case.
    if (file.size() < 5 || !strEqualNoCase(file.substr(file.size() - 4), ".INI")) return false;
    if (file.find("..") != std::string::npos || file.find('/') != std::string::npos) return false;
    size_t cut = file.rfind('\\');
    // A name with no backslash passes only when it also has no drive colon.
    if (cut == std::string::npos) return file.find(':') == std::string::npos;
    std::string dir = file.substr(0, cut);
    return strEqualNoCase(dir, machine::windowsDirectory()) || strEqualNoCase(dir, machine::driverDirectory()) ||
           strEqualNoCase(dir, machine::driverDirectory() + "\\2");
}

int UpdateINIfiles(LPWSTR) {
    OutputDebugStringA("PrtDrv : UpdateINIfiles\n");
    std::string module = ownModuleFileName();
    if (module.empty() || module.size() > kModulePathMax) return 1;
    // Cuts after the last ':' or '\', so the script name is placed in the library's own directory.
    size_t cut = module.find_last_of(":\\");
    std::string script = (cut == std::string::npos ? "" : module.substr(0, cut + 1)) + kScriptName;
    auto host = machine::hostPath(script);
    std::error_code ec;
    if (!host || !std::filesystem::exists(*host, ec)) script.clear();

    std::vector<char> tag(kListBytes);
    GetPrivateProfileStringA(kDriverSection, "tag", "", tag.data(), kListBytes, script.c_str());
    // Only the low 16 bits are compared below; for example, a recorded 65539 matches a ver of 3.
    int recorded = int(GetPrivateProfileIntA(kDriverSection, tag.data(), 0, kRecordFile));
    int ver = int(GetPrivateProfileIntA(kDriverSection, "ver", 0, script.c_str()));
    if (SHORT(recorded) == SHORT(ver)) return 1;

    std::string control = ownString(IDS_UPDATECONTROL);
    std::vector<char> keys(kListBytes);
    // Each key of the control section is one command chain.
    DWORD n = GetPrivateProfileStringA(control.c_str(), nullptr, "", keys.data(), kListBytes, script.c_str());
    auto entries = splitList(keys, n);
    // An empty control section returns 0 and stores no version.
    if (entries.empty()) return 0;
    for (const auto& chain : entries) {
        std::string value = readValue(control.c_str(), chain.c_str(), script);
        Command last;
        switch (walkChain(chain, &last)) {
            // Changes made by earlier keys stay in place; because no version is stored, the next
            // call goes through the script again.
            case Walk::Stop:
                return 0;
            case Walk::Drop:
                continue;
            case Walk::Carry:
                carryOut(last, value, chain[0], script);
                break;
        }
    }
    WritePrivateProfileStringA(kDriverSection, tag.data(), std::to_string(ver).c_str(), kRecordFile);
    return 1;
}

bool buildAliasData(std::string* out) {
    constexpr DWORD kAliasList = 4096, kKeyList = 4096, kOutput = 8192, kSectionName = 33;
    out->clear();
    std::vector<char> aliases(kAliasList);
    DWORD n = GetPrivateProfileStringA("ALIAS", nullptr, "", aliases.data(), kAliasList, kRecordFile);
    // out is already cleared, so a false result always leaves it empty.
    if (n <= 2) return false;
    for (const auto& alias : splitList(aliases, n)) {
        // Section names are cut to 32 characters.
        char section[kSectionName];
        GetPrivateProfileStringA("ALIAS", alias.c_str(), "", section, sizeof section, kRecordFile);
        std::vector<char> keys(kKeyList);
        // A section with keys lists at least one name and its terminator
        // (a single key of one character gives 2).
        DWORD k = GetPrivateProfileStringA(section, nullptr, "", keys.data(), kKeyList, kRecordFile);
        if (k == 0) continue;
        bool any = false;
        for (const auto& key : splitList(keys, k)) {
            // Every piece must fit in the output; what does not fit is left out.
            size_t head = alias.size() + 1 + key.size() + 1;
            // break ends only this alias's keys, so later aliases may still add shorter pieces.
            if (out->size() + head + 1 > kOutput) break;
            // The value buffer holds only the room that is left after this piece's head.
            std::vector<char> value(kOutput - out->size() - head);
            GetPrivateProfileStringA(section, key.c_str(), "", value.data(), DWORD(value.size()), kRecordFile);
            std::string v(value.data());
            // The +1 leaves room for the trailing '!'.
            if (out->size() + head + v.size() + 1 > kOutput) break;
            *out += alias + "!" + key + "=" + v + "!";
            any = true;
        }
        // Only when this alias added a piece, so the ';' of an earlier alias is never overwritten.
        if (any) out->back() = ';';
    }
    return true;
}
