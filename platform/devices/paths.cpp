/*
 * Translates between device path text and DevicePath values. parseDevicePath turns slashes into
 * backslashes, reads a port number after the ECP or LPT stem, or splits a USB interface path into
 * its class and an optional pipe suffix. makeInterfacePath builds such a path, and
 * interfaceKeyName respells it as a registry key name. Stems, classes and pipe suffixes all match
 * without regard to case.
 */
#include "platform/devices/paths.h"

#include <cctype>

#include "platform/base/wstr.h"

namespace devices {

// Any kind but UsbMaker, Parallel included, yields the printer class.
const char* interfaceClass(PortKind kind) { return kind == PortKind::UsbMaker ? kMakerUsbClass : kUsbPrintClass; }

namespace {

bool endsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && strEqualNoCase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

bool startsWithNoCase(const std::string& s, const std::string& head) {
    return s.size() >= head.size() && strEqualNoCase(std::string_view(s).substr(0, head.size()), head);
}

}  // namespace

std::optional<DevicePath> parseDevicePath(const std::string& raw) {
    std::string path = raw;
    for (char& c : path)
        if (c == '/') c = '\\';
    DevicePath out;
    const bool ecp = startsWithNoCase(path, kEcpStem);
    if (ecp || startsWithNoCase(path, kLptStem)) {
        // Only the LPT form may end in ':', so "\\.\LPT1:" parses but "\\.\MeskEcp1:" does not;
        // one or two digits are taken, giving ports 1 to 99.
        std::string digits = path.substr(std::string(ecp ? kEcpStem : kLptStem).size());
        if (!ecp && !digits.empty() && digits.back() == ':') digits.pop_back();
        if (digits.empty() || digits.size() > 2) return std::nullopt;
        int n = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // "0" and "00" are refused here.
        if (n < 1) return std::nullopt;
        out.kind = PortKind::Parallel;
        out.lpt = n;
        return out;
    }
    if (!startsWithNoCase(path, "\\\\?\\usb#")) return std::nullopt;
    // The pipe suffix is cut off first, so that "...#{class}\PIPE01" is judged by the class it
    // ends with.
    if (endsWithNoCase(path, kWritePipe)) {
        out.pipe = Pipe::Write;
        path.resize(path.size() - std::string(kWritePipe).size());
    } else if (endsWithNoCase(path, kReadPipe)) {
        out.pipe = Pipe::Read;
        path.resize(path.size() - std::string(kReadPipe).size());
    }
    if (endsWithNoCase(path, kUsbPrintClass)) {
        if (out.pipe != Pipe::Device) return std::nullopt;  // the printer class has no pipes
        out.kind = PortKind::Usb;
    } else if (endsWithNoCase(path, kMakerUsbClass)) {
        out.kind = PortKind::UsbMaker;
    } else {
        return std::nullopt;
    }
    // Holds the path with backslashes and no pipe suffix, in the caller's own case.
    out.interfacePath = path;
    return out;
}

std::string makeInterfacePath(PortKind kind, const std::string& vid, const std::string& pid,
                              const std::string& instance) {
    return "\\\\?\\usb#vid_" + vid + "&pid_" + pid + "#" + instance + "#" + interfaceClass(kind);
}

std::string interfaceKeyName(const std::string& interfacePath) {
    std::string key = interfacePath;
    // "\\?\usb#vid_x&pid_y#..." -> "##?#USB#Vid_x&Pid_y#..."
    for (char& c : key)
        if (c == '\\') c = '#';
    if (key.size() > 4 && strEqualNoCase(std::string_view(key).substr(4, 3), "usb")) key.replace(4, 3, "USB");
    if (key.size() > 8 && (key[8] == 'v' || key[8] == 'V')) key[8] = 'V';
    if (key.size() > 17 && (key[17] == 'p' || key[17] == 'P')) key[17] = 'P';
    return key;
}

bool isPortLockPath(const std::string& path) { return strEqualNoCase(path, kPortLockPath); }

}  // namespace devices
