/*
 * Builds a test package in the host folder for a Windows directory, and reads and writes host
 * files as raw bytes. makePackage gathers the names from the system and driver file lists and
 * gives each file placeholder text or a built module's bytes. It writes each file as it is, or
 * compressed by szddCompress under a name ending in '_'. The entries it returns keep the
 * uncompressed content, so tests can compare installed files against them.
 */
#include "tests/setup/drvsetup/package.h"

#include <cstdint>
#include <fstream>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "setup/drvsetup/filelists.h"
#include "tools/install/install.h"

namespace setuptest {

// Emits a header and the four-byte little-endian original length. Then come groups of up to eight
// items, each led by a flag byte in which a set bit marks a literal byte and a clear bit a
// two-byte back reference.
std::vector<uint8_t> szddCompress(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.reserve(out.size() + data.size() + data.size() / 8 + 1);
    // Window positions are shifted by kStart, matches run from 3 to 18 bytes, and at most kChain
    // earlier candidates are tried for each position.
    constexpr size_t kWindow = 4096, kStart = kWindow - 16, kMaxMatch = 18, kChain = 4;
    constexpr size_t kNone = SIZE_MAX, kHashSize = size_t(1) << 16;
    // Hash chains of three-byte sequences: the latest position of each hash,
    // and for every position the one before it with the same hash.
    std::vector<size_t> head(kHashSize, kNone), previous(data.size(), kNone);
    auto hashAt = [&](size_t i) {
        return (uint32_t(data[i]) * 506832829u ^ uint32_t(data[i + 1]) << 8 ^ uint32_t(data[i + 2])) & (kHashSize - 1);
    };
    auto remember = [&](size_t i) {
        if (i + 3 > data.size()) return;
        uint32_t h = hashAt(i);
        previous[i] = head[h];
        head[h] = i;
    };
    size_t i = 0;
    while (i < data.size()) {
        size_t flagAt = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
            size_t bestLen = 0, bestFrom = 0;
            if (i + 3 <= data.size()) {
                size_t j = head[hashAt(i)];
                for (size_t tries = 0; j != kNone && tries < kChain; ++tries, j = previous[j]) {
                    // The source must still be in the window and must not
                    // overlap what this code writes.
                    if (i - j > kWindow - kMaxMatch) break;
                    size_t len = 0;
                    while (len < kMaxMatch && i + len < data.size() && j + len < i && data[j + len] == data[i + len])
                        ++len;
                    if (len > bestLen) bestLen = len, bestFrom = j;
                    if (bestLen == kMaxMatch) break;
                }
            }
            // Lengths below 3 cannot be coded, since the length field holds the length minus 3 in
            // four bits.
            size_t take = bestLen >= 3 ? bestLen : 1;
            if (bestLen >= 3) {
                // Example: a match of length 5 from offset 10 gives pos 4090, written as 0xFA and
                // then 0xF2 (the top four bits of pos beside 5 minus 3).
                size_t pos = (kStart + bestFrom) % kWindow;
                out.push_back(static_cast<uint8_t>(pos & 0xFF));
                out.push_back(static_cast<uint8_t>(((pos >> 4) & 0xF0) | (bestLen - 3)));
            } else {
                out[flagAt] |= static_cast<uint8_t>(1u << bit);
                out.push_back(data[i]);
            }
            // Every consumed position enters the chains, not only the first byte of a match, so
            // later data can refer back into it.
            for (size_t k = 0; k < take; ++k, ++i) remember(i);
        }
    }
    return out;
}

std::vector<uint8_t> readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that cannot be opened reads as empty, and a short read trims the result to the bytes
    // actually read.
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

void writeHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<PackageFile> makePackage(const std::string& windowsDir, const std::vector<std::string>& compressed,
                                     bool renderingDriver) {
    const std::pair<const char*, const char*> modules[] = {
        {"kt38driv.dll", "KT38DRIV.so"}, {"kt38ui.dll", "libKT38UI.so"},     {"kt38strn.dll", "KT38STRN.so"},
        {"qedf.dll", "libqedf.so"},      {"k3print.dll", "libk3print.so"},   {"Portshare.dll", "libPortshare.so"},
        {"Usbname.dll", "libUsbname.so"},
    };
    std::vector<std::string> names;
    for (const char* n : drvsetup::kSystemFiles) names.emplace_back(n);
    for (const char* n : drvsetup::kDriverFiles) {
        bool dup = false;
        // Driver files already among the system files, compared without case, are not added twice.
        for (const auto& m : names) dup = dup || strEqualNoCase(m, n);
        if (!dup) names.emplace_back(n);
    }
    std::filesystem::path dir = *machine::hostPath(windowsDir);
    std::filesystem::create_directories(dir);
    std::vector<PackageFile> files;
    for (const std::string& name : names) {
        PackageFile f;
        f.name = name;
        std::string text = "; package file " + name + "\r\n";
        f.content.assign(text.begin(), text.end());
        // A listed module's built bytes replace the text, but kt38driv.dll is replaced only when
        // renderingDriver is set.
        for (const auto& [file, built] : modules)
            if (strEqualNoCase(name, file) && (renderingDriver || !strEqualNoCase(file, "kt38driv.dll")))
                f.content = readHostFile(std::filesystem::path(install::builtModuleFolder()) / built);
        for (const auto& c : compressed) f.compressed = f.compressed || strEqualNoCase(c, name);
        std::string stored = name;
        // A compressed file is stored under its name with the last character replaced, so
        // kt38ui.dll becomes kt38ui.dl_.
        if (f.compressed) stored.back() = '_';
        writeHostFile(dir / stored, f.compressed ? szddCompress(f.content) : f.content);
        files.push_back(std::move(f));
    }
    return files;
}

}  // namespace setuptest
