// The INF clean-up of the removal: INF files that name the printer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/remove.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {

// Reads the file as text in pieces of at most 254 characters (a line, or
// the next part of a longer one); true at the first piece naming the printer.
bool namesPrinter(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    char piece[255];
    bool found = false;
    while (!found && std::fgets(piece, sizeof piece, f)) found = std::strstr(piece, kPrinterName) != nullptr;
    std::fclose(f);
    return found;
}

}  // namespace

int deleteMyInf() {
    const std::string saved = machine::currentDirectory();
    const std::string folder = machine::windowsDirectory() + "\\inf";
    machine::setCurrentDirectory(folder);
    debugLine("DeleteMyInf() - %s", (folder + "\\*.inf").c_str());
    int deleted = 0;
    if (auto host = machine::hostPath(folder)) {
        std::error_code ec;
        std::vector<std::filesystem::path> infs;
        for (const auto& e : std::filesystem::directory_iterator(*host, ec)) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file(ec) && strEqualNoCase(ext, ".inf")) infs.push_back(e.path());
        }
        for (const auto& inf : infs) {
            if (!namesPrinter(inf)) continue;
            debugLine("DeleteMyInf() - Found=%s", kPrinterName);
            if (std::filesystem::remove(inf, ec)) ++deleted;
        }
    }
    machine::setCurrentDirectory(saved);
    return deleted;
}

}  // namespace drvsetup
