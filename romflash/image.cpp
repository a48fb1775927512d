/*
 * Loads a firmware image file whole into memory and reads the image's version from its header.
 * Paths that name devices rather than files are refused first. readImage keeps the bytes only when
 * every one was read. Otherwise the bytes are empty and the status stays at its default, or
 * becomes TooLarge when the size passes kMaxImageSize.
 */
#include "romflash/image.h"

#include <cctype>

#include "formats/firmware_image.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"

namespace romflash {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool deviceName(const std::string& path) {
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 4 && slash(path[0]) && slash(path[1]) && (path[2] == '.' || path[2] == '?') && slash(path[3]))
        return true;
    // "LPT1:" names the port too: a colon at the end is dropped.
    std::string name = path;
    while (!name.empty() && name.back() == ':') name.pop_back();
    const size_t cut = name.find_last_of("\\/:");
    std::string last = upper(name.substr(cut == std::string::npos ? 0 : cut + 1));
    last = last.substr(0, last.find('.'));
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (last == "CON" || last == "PRN" || last == "AUX" || last == "NUL") return true;
    return last.size() == 4 && (last.rfind("COM", 0) == 0 || last.rfind("LPT", 0) == 0) && last[3] >= '1' &&
           last[3] <= '9';
}

FirmwareImage readImage(const std::string& path, bool pathTooLong) {
    FirmwareImage image;
    // A path longer than its field is never opened cut short.
    if (pathTooLong || path.empty() || deviceName(path)) return image;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path or a directory gives an empty image.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return image;
    // Share mode 0 refuses other opens of the file while it is being read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return image;
    DWORD high = 0;
    // INVALID_FILE_SIZE can be a real low part when the high part is nonzero, so only a set last
    // error marks failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        CloseHandle(file);
        return image;
    }
    image.fileSize = (uint64_t(high) << 32) | low;
    // The size is checked before the buffer is sized, so an oversized file is never allocated.
    if (image.fileSize > kMaxImageSize) {
        image.status = FirmwareImage::Status::TooLarge;
        CloseHandle(file);
        return image;
    }
    // A zero-length file is opened but never marked Read.
    if (image.fileSize > 0) {
        image.bytes.resize(size_t(image.fileSize));
        DWORD got = 0;
        const bool read = ReadFile(file, image.bytes.data(), DWORD(image.bytes.size()), &got, nullptr);
        // A file cut short while it was read is no image to send.
        if (read && got == image.bytes.size()) image.status = FirmwareImage::Status::Read;
    }
    CloseHandle(file);
    // On any failure the bytes are cleared, so callers see either a whole image or none.
    if (image.status != FirmwareImage::Status::Read) image.bytes.clear();
    return image;
}

// Without a recognised header the version is kNoImageVersion rather than whatever the leading
// bytes would give.
int imageVersion(const std::vector<uint8_t>& bytes) {
    return firmwareimage::hasHeader(bytes.data(), bytes.size()) ? int(firmwareimage::version(bytes.data()))
                                                                : kNoImageVersion;
}

}  // namespace romflash
