// One simulated machine per test for the firmware tool: a fresh root on the
// virtual clock, the simulated K3820 on the platform's USB link, Portshare's
// sections with a port host window, the printer's port, the control
// centre's install folder, a firmware description and image, and the two
// programs the tool stops and starts played by handlers that act as they do
// (the port host's "-u" ends the host, a plain start starts it again).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "romflash/app.h"
#include "romflash/dialog_ids.h"
#include "sim/inprocess.h"
#include "tests/support/testroot.h"

namespace rftest {

using Bytes = std::vector<uint8_t>;

// The image is written here by SetUp, and the default description's FW_File names this same path.
constexpr const char* kImagePath = "c:\\fw\\k3820.bin";
constexpr const char* kInstallDir = "C:\\Program Files\\Torvane";

// CRC-32 bit by bit (the tool uses a table).
inline uint32_t crc32(const Bytes& b, size_t n) {
    // Reflected CRC-32 with polynomial 0xEDB88320, an all-ones start and a final inversion, over
    // the first n bytes of b only; n must not exceed b.size().
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= b[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only after shifting out a 1.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// An image file of `total` bytes: header, a body pattern, checksum.
inline Bytes makeImage(int version, size_t total) {
    // The layout is: bytes 0-3 the magic "K38F", bytes 4-5 the version big-endian, bytes 6-9 the
    // payload length (total - 10) big-endian, the body, then a big-endian CRC of all earlier
    // bytes. For example, makeImage(110, 10000) gives b[4]=0, b[5]=110, a payload of 9990 and a
    // CRC over the first 9996 bytes. total must be at least 10.
    Bytes b(total, 0);
    b[0] = 'K', b[1] = '3', b[2] = '8', b[3] = 'F';
    b[4] = uint8_t(version >> 8), b[5] = uint8_t(version);
    uint32_t payload = uint32_t(total - 10);
    for (int i = 0; i < 4; ++i) b[6 + i] = uint8_t(payload >> (24 - 8 * i));
    // Body byte i is the low 8 bits of i*7+3 (i=10 gives 73), filled from offset 10 up to but not
    // including the checksum's four bytes.
    for (size_t i = 10; i + 4 < total; ++i) b[i] = uint8_t(i * 7 + 3);
    uint32_t c = crc32(b, total - 4);
    for (int i = 0; i < 4; ++i) b[total - 4 + i] = uint8_t(c >> (24 - 8 * i));
    return b;
}

inline void writeHostFile(const std::string& windowsPath, const std::string& bytes) {
    auto p = machine::hostPath(windowsPath);
    // ASSERT_TRUE returns from this void helper on failure, so nothing is written when the Windows
    // path has no host mapping.
    ASSERT_TRUE(p);
    std::filesystem::create_directories(p->parent_path());
    std::ofstream(*p, std::ios::binary) << bytes;
}
inline void writeHostFile(const std::string& windowsPath, const Bytes& bytes) {
    writeHostFile(windowsPath, std::string(bytes.begin(), bytes.end()));
}

inline void setRegString(const std::string& key, const char* value, const std::string& data) {
    HKEY k = 0;
    // The key under HKLM is created if absent; the written size counts the terminating null.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), DWORD(data.size() + 1));
    RegCloseKey(k);
}

class PlatformSetting {
public:
    // This runs as a member initializer, after platform_ and before the clock and device members,
    // so those are constructed with these settings already in place.
    explicit PlatformSetting(const char* platform) {
        machine::setSetting("Platform", platform);
        machine::setSetting("DeviceReadLimit", "50");
    }
};

class RomflashMachine : public ::testing::Test {
protected:
    // Fixtures for other platforms pass their own name; the default is "2000".
    explicit RomflashMachine(const char* platform = "2000") : platform_(platform) {}

    void SetUp() override {
        debugFile = (root.path() / "debug.txt").string();
        setenv("K3820_DEBUG", debugFile.c_str(), 1);
        framework::script().reset();
        ipc::clearProgramStarts();
        // The printer's Port value, the control centre's InstallDir, the window class and a
        // running host are all set up before the tool runs. The class is registered first because
        // startHost creates a window of it.
        PortshareReattach();
        setRegString("System\\CurrentControlSet\\Control\\Print\\Printers\\Torvane K3820", "Port", port_);
        setRegString("Software\\Torvane\\K3820 All-In-One", "InstallDir", kInstallDir);
        registerClass();
        startHost();
        // g_fixture is set before the Portshare.exe handler can fire, since that handler reaches
        // the fixture only through it.
        g_fixture = this;
        ipc::registerProgram("tvnk3820.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
        ipc::registerProgram("Portshare.exe", [](const ipc::ProgramStart& s) {
            if (g_fixture) g_fixture->hostProgram(s.commandLine);
            return DWORD(0);
        });
        // The device reports 105 while the description and image say 110, so an update is due by
        // default.
        device.setFirmwareVersion(105);
        describe("Torvane K3820", kImagePath, 110);
        image = makeImage(110, 10000);
        writeHostFile(kImagePath, image);
    }
    void TearDown() override {
        // The pointer and handlers are cleared first, so nothing started during teardown reaches a
        // fixture that is going away. EndPortshare runs only while the host window still exists,
        // because a "-u" start may already have ended it.
        g_fixture = nullptr;
        ipc::clearPrograms();
        framework::script().reset();
        if (host && IsWindow(host)) {
            EndPortshare(0);
            DestroyWindow(host);
        }
        unsetenv("K3820_DEBUG");
    }

    void describe(const std::string& model, const std::string& path, int version) {
        describe(model, path, std::to_string(version));
    }
    // With "File_Ver" as written in the file.
    void describe(const std::string& model, const std::string& path, const std::string& version) {
        // [Download] Model names the section that holds FW_File, File_Ver and LPT=1. Lines end in
        // CRLF.
        std::ostringstream ini;
        ini << "[Download]\r\nModel=" << model << "\r\n\r\n[" << model << "]\r\nFW_File=" << path
            << "\r\nFile_Ver=" << version << "\r\nLPT=1\r\n";
        writeHostFile("c:\\FWDESC.INI", ini.str());
    }

    // Runs the tool; unattended runs get the second their timer waits for.
    int run(const std::string& tail) {
        // Only tails starting with '/' get the IDD_UPGRADE handler; interactive runs see the
        // dialog without the clock moving.
        if (!tail.empty() && tail[0] == '/')
            framework::script().onDialog(romflash::IDD_UPGRADE, [this](framework::Modal&) { clock.clock().advance(1000); });
        return romflash::runRomflash(tail);
    }

    std::vector<std::string> starts() const {
        std::vector<std::string> out;
        // The command lines of the recorded program starts, in the order they were recorded.
        for (auto& s : ipc::programStarts()) out.push_back(s.commandLine);
        return out;
    }
    std::string debugText() const {
        std::ifstream in(debugFile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The device's writes after the download start, and whether one came.
    std::vector<Bytes> imageWrites(bool* started = nullptr) const {
        std::vector<Bytes> out;
        bool seen = false;
        for (auto& w : device.writes()) {
            // Writes up to and including the first 7-byte write that starts 0xA5 and ends 0x05 are
            // dropped. After it, writes of 7 or more bytes starting 0xA5 with bytes 4 and 5 equal
            // to 0xE0 0x82 are skipped too.
            if (seen && !(w.size() >= 7 && w[0] == 0xA5 && w[4] == 0xE0 && w[5] == 0x82)) out.push_back(w);
            if (w.size() == 7 && w[0] == 0xA5 && w[6] == 0x05) seen = true;
        }
        if (started) *started = seen;
        return out;
    }
    bool portFree() {
        // A throwaway window asks for the printer's port. A handle from 1 to 5 counts as granted
        // and is released at once, so the probe never keeps the port from the tool.
        HWND probe = CreateWindowExA(0, "RfTestWindow", "probe", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        DWORD h = RequestCommPriority(probe, "Torvane K3820", 0);
        bool granted = h >= 1 && h <= 5;
        if (granted) ReleaseCommPriority(probe, h);
        DestroyWindow(probe);
        return granted;
    }

    TestRoot root;
    const char* platform_;
    // This must stay declared after platform_, since members initialize in declaration order.
    PlatformSetting setting{platform_};
    std::string port_ = "USB001";
    ScopedVirtualClock clock{10000};
    sim::K3820Sim device;
    // attach refers to device, so it is declared after it and destroyed before it.
    sim::InProcessDevice attach{device};
    HWND host = 0;
    Bytes image;
    std::string debugFile;
    // This is true from startHost until a "-u" start; it keeps a second plain start from making
    // another host window.
    bool hostRunning = false;

private:
    static inline RomflashMachine* g_fixture = nullptr;
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
    void registerClass() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "RfTestWindow";
        RegisterClassExA(&wc);
    }
    void startHost() {
        host = CreateWindowExA(0, "RfTestWindow", "Portshare", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        StartPortshare(host);
        hostRunning = true;
    }
    void hostProgram(const std::string& commandLine) {
        // Any command line containing "-u" ends the host and zeroes its handle. Otherwise a start
        // brings the host back only when it is not running.
        if (commandLine.find("-u") != std::string::npos) {
            if (host && IsWindow(host)) {
                EndPortshare(0);
                DestroyWindow(host);
            }
            host = 0;
            hostRunning = false;
        } else if (!hostRunning) {
            startHost();
        }
    }
};

}  // namespace rftest
