// Page file names, temporary file names, saving a scanned page and the
// multi-page scan into the user folder.
#include <cstdio>
#include <filesystem>
#include <random>

#include "controlcentre/services/localtime.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/scanfiles.h"
#include "controlcentre/services/strings.h"
#include "controlcentre/services/twainsession.h"
#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

namespace {

// Whether the folder holds a file of this stem with any extension (or none).
bool stemTaken(const std::string& folder, const std::string& stem) {
    // A folder that cannot be converted or is missing counts as holding nothing; an error while
    // listing ends the walk quietly.
    auto host = machine::hostPath(folder);
    std::error_code ec;
    if (!host || !std::filesystem::is_directory(*host, ec)) return false;
    for (const auto& e : std::filesystem::directory_iterator(*host, ec)) {
        const std::string name = e.path().filename().string();
        const size_t dot = name.find('.');
        // Only the part before the first dot is compared, without case, so "mar_5_001.old.bmp"
        // takes the stem "Mar_5_001".
        if (tvn::sameTextNoCase(dot == std::string::npos ? name : name.substr(0, dot), stem)) return true;
    }
    return false;
}

}  // namespace

std::string CMFPServices::MakeScanFileName(const std::string& folder, int fileType) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Names read like "Mar_5_002.jpg": month, day and a three-digit counter. A month outside 1 to
    // 12 falls back to "Jan".
    const tvn::ClockRecord now = tvn::localTime();
    const char* month = now.Month >= 1 && now.Month <= 12 ? months[now.Month - 1] : "Jan";
    char date[16];
    std::snprintf(date, sizeof date, "%s_%d", month, int(now.Day));
    // An unknown type gives no extension, so the name ends in a dot.
    const char* extension = fileType == tvn::FILETYPE_BMP ? "bmp"
                            : fileType == tvn::FILETYPE_JPG ? "jpg"
                            : fileType == tvn::FILETYPE_TIF ? "tif"
                                                            : "";
    int number = 1;
    char stem[40];
    // The counter starts at 1 and rises until no file of any extension has the stem, so
    // "Mar_5_001.bmp" pushes a JPEG to "Mar_5_002.jpg". Past 999 the counter grows to four digits.
    for (;; ++number) {
        std::snprintf(stem, sizeof stem, "%s_%03d", date, number);
        if (!stemTaken(folder, stem)) break;
    }
    return folder + "\\" + stem + "." + extension;
}

std::string CMFPServices::MakeTempFileName(const std::string& extension, const std::string& prefix) {
    std::random_device random;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char u[16];
    for (auto& b : u) b = static_cast<unsigned char>(byte(random));
    // Sets the version nibble to 4 and the two top bits of byte 8 to binary 10, giving the
    // standard 36-character random identifier layout.
    u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x40);  // version 4
    u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    std::string folder = machine::tempDirectory();
    if (!folder.empty() && folder.back() != '\\') folder += "\\";
    // An extension of exactly three characters gets a dot; any other is appended as given, so
    // "tiff" needs its own dot.
    return folder + prefix + text + (extension.size() == 3 ? "." + extension : extension);
}

bool CMFPServices::SaveImageFile(HGLOBAL dib, const std::string& path, int format, int quality) {
    if (!dib) return false;
    imaging::Format f = format == tvn::IMAGE_FORMAT_JPEG   ? imaging::Format::Jpeg
                        : format == tvn::IMAGE_FORMAT_TIFF ? imaging::Format::Tiff
                                                           : imaging::Format::Bmp;
    // -1 asks for the default: 127 for JPEG, 0 for the other formats. Unknown formats save as BMP.
    int q = quality == -1 ? 0 : quality;
    if (f == imaging::Format::Jpeg && quality == -1) q = 127;
    // JPEG pages have at least 8 bits per pixel: the library widens them.
    return imaging::saveDib(dib, path, f, q);
}

int CMFPServices::ScanToFiles(int fileType, int scanMode, int contrastIndex, int quality, int* count,
                              std::vector<std::string>* files) {
    tvn::ScanToMenuEntry entry;
    // The folder and the default file type come from the scan-to folder entry; an empty folder
    // saves nothing and reports 0 pages with result 0.
    GetScanToEntry(entry, tvn::SCANTO_FOLDER);
    const std::string folder = entry.Application;
    if (fileType == -1) fileType = entry.FileType;
    if (files) files->clear();
    if (folder.empty()) {
        if (count) *count = 0;
        return 0;
    }
    const int format = fileType == tvn::FILETYPE_JPG   ? tvn::IMAGE_FORMAT_JPEG
                       : fileType == tvn::FILETYPE_TIF ? tvn::IMAGE_FORMAT_TIFF
                                                       : tvn::IMAGE_FORMAT_BMP;
    // count is read on entry and written on return: it gives the page limit (kScanPageLimit when
    // null) and receives the pages saved. With 3 asked and the feeder empty after 2, it returns 2.
    const int limit = count ? *count : tvn::kScanPageLimit;
    int pages = 0;
    int result = 0;
    while (pages < limit) {
        HGLOBAL block = 0;
        int one = 1;
        // Each round asks for a single page, and one is read back as the number received.
        result = TwainScan(scanMode, &block, &one, contrastIndex, true);
        std::vector<HGLOBAL> handles;
        CTwainSession::ReadPageHandles(block, handles);
        // The loop stops at the limit or at the first round without a saved page. The result is
        // the last scan's result, or SCANTO_NOT_SAVED after a failed save.
        const bool gotPage = result == 0 && one > 0 && !handles.empty();
        bool saved = false;
        if (gotPage) {
            const std::string name = MakeScanFileName(folder, fileType);
            saved = SaveImageFile(handles[0], name, format, quality);
            if (saved) {
                if (files) files->push_back(name);
                ++pages;
            } else {
                // What the failed save left is no page: it goes, and no
                // more sheets are drawn through the feeder to be lost too.
                DeleteFileA(name.c_str());
                result = tvn::SCANTO_NOT_SAVED;
            }
        }
        // The round's page blocks are freed whether or not a page was saved.
        CTwainSession::FreePages(block);
        if (!saved) break;
    }
    if (count) *count = pages;
    return result;
}
