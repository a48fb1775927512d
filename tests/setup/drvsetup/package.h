// A package folder for the installer: every file the installer copies,
// the deliverables as the built modules, the outside files as small texts,
// some of them only in their compressed form (last character "_").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace setuptest {

// Compresses bytes into the package compressor's format ("SZDD", LZSS over
// a 4096-byte window), with back references wherever a match is found.
std::vector<uint8_t> szddCompress(const std::vector<uint8_t>& data);

std::vector<uint8_t> readHostFile(const std::filesystem::path& path);
void writeHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct PackageFile {
    std::string name;
    std::vector<uint8_t> content;  // as installed (expanded)
    bool compressed = false;       // present only as the "_" form
};

// Writes the package into the machine folder `windowsDir` ("C:\PKG");
// answers what was written. The rendering driver is the built module only
// for a test that prints (it is by far the largest file, and nothing else
// loads it); otherwise it is a small text like the outside files.
std::vector<PackageFile> makePackage(const std::string& windowsDir, const std::vector<std::string>& compressed,
                                     bool renderingDriver = false);

}  // namespace setuptest
