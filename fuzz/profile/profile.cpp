// INI profile files: every section, key and value of the file read with
// the profile calls as KT38UI, the control centre, Scanio and Romflash read
// them, into buffers of exactly the size given (so a write past one is
// seen), small and large; then one key written, which must read back and
// leave every other value as it was. The interface library's [ALIAS]
// flattening reads the same file as "KT38.INI".
#include <string>
#include <utility>
#include <vector>

#include "driverui/ini_update.h"
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/files/profile.h"

namespace {

const char* const kFile = "C:\\WINNT\\KT38.INI";
// Every call reads the whole file: a bound on the keys looked at keeps one
// input's work small.
constexpr size_t kMostKeys = 48;

// The zero-separated names a list read gives, the final zero(s) not counted.
std::vector<std::string> names(const std::vector<char>& buffer, DWORD got) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < got) {
        std::string n(&buffer[at]);
        at += n.size() + 1;
        out.push_back(std::move(n));
    }
    return out;
}

std::vector<std::string> list(const char* section) {
    std::vector<char> buffer(16384);
    DWORD got = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), DWORD(buffer.size()), kFile);
    fuzz::require(got <= buffer.size() - 1, "a list read stays inside its buffer");
    return names(buffer, got);
}

std::string value(const std::string& section, const std::string& key, DWORD size) {
    std::vector<char> buffer(size);
    DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "none", buffer.data(), size, kFile);
    fuzz::require(got < size && buffer[got] == 0, "a value read ends inside its buffer");
    return std::string(buffer.data(), got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::writeMachineFile(kFile, data, size)) return 0;

    // What the file holds, by (section, key) as the reads find them.
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> before;
    for (const auto& section : list(nullptr)) {
        if (before.size() >= kMostKeys) break;
        for (const auto& key : list(section.c_str())) {
            if (before.size() >= kMostKeys) break;
            value(section, key, 1);
            value(section, key, 5);
            GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, kFile);
            before.push_back({{section, key}, value(section, key, 4096)});
        }
    }
    std::string alias;
    buildAliasData(&alias);
    fuzz::require(alias.size() <= 8192, "the ALIAS data fits its output");

    // One key written: it reads back and nothing else moves.
    if (WritePrivateProfileStringA("Fuzz Section", "Fuzz Key", "written value", kFile)) {
        fuzz::require(value("Fuzz Section", "Fuzz Key", 64) == "written value", "a written key reads back");
        for (const auto& [where, was] : before) {
            if (where.first.empty() || where.second.empty()) continue;
            fuzz::require(value(where.first, where.second, 4096) == was, "writing one key leaves the others");
        }
    }
    return 0;
}
