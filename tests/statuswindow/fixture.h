// One simulated machine per test: a fresh root, the printer "Torvane K3820"
// on USB001 added through the spooler (its interface library writes the
// printer data and the per-printer key), the simulated K3820 in this
// process, the Portshare host of that machine, and the framework's script
// that drives the status window's property sheet.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "formats/job_notification.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "sim/inprocess.h"
#include "statuswindow/program.h"
#include "statuswindow/state.h"
#include "tests/support/statuswindow.h"
#include "tests/support/testroot.h"

namespace swtest {

// Takes the first colon-separated entry of K3820_MODULE_PATH, so "/a/mods:/b" with "x.so" gives
// "/a/mods/x.so"; when the variable is unset or its first entry is empty, the directory is
// "modules" beside the test executable's own directory.
inline std::filesystem::path builtModule(const std::string& file) {
    const char* env = std::getenv("K3820_MODULE_PATH");
    // With no colon, find returns npos and substr keeps the whole value.
    std::string first = env ? std::string(env).substr(0, std::string(env).find(':')) : "";
    std::filesystem::path dir = !first.empty()
                                    ? std::filesystem::path(first)
                                    : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules";
    return dir / file;
}

// Creates the parent directories first, so a file can be written anywhere under the fresh root;
// the bytes are written as given, with no text translation.
inline void writeFile(const std::string& windowsPath, const std::string& bytes) {
    auto p = *machine::hostPath(windowsPath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class StatusWindowMachine : public StatusWindowTest {
protected:
    // Script and shell records are reset before anything runs, so dialogs and sounds from an
    // earlier test are not counted; the printer and its port exist before the Portshare host
    // starts.
    void SetUp() override {
        framework::script().reset();
        framework::clearShellRecords();
        PortshareReattach();
        installPrinter();
        startPortHost();
    }
    void TearDown() override {
        // Every handle spoolJob left open with its document still being written is ended and
        // closed here, before the host stops.
        for (HANDLE h : spooling_) {
            EndDocPrinter(h);
            ClosePrinter(h);
        }
        stopPortHost();
        framework::script().reset();
    }

    void installPrinter() {
        std::string drivers = machine::driverDirectory();
        namespace fs = std::filesystem;
        // The built libraries are copied under their Windows names into the driver directory,
        // replacing any earlier copy.
        for (auto [built, name] : {std::pair{"libKT38UI.so", "KT38UI.DLL"}, std::pair{"KT38STRN.so", "KT38STRN.DLL"}}) {
            auto to = *machine::hostPath(drivers + "\\" + name);
            fs::create_directories(to.parent_path());
            fs::copy_file(builtModule(built), to, fs::copy_options::overwrite_existing);
        }
        writeFile(drivers + "\\KT38DRIV.DLL", "driver");
        // A double-NUL-terminated list: the literal holds "KT38STRN.DLL" (12 characters) and two
        // NULs, 14 in all; the explicit length is needed because construction from the bare
        // literal would stop at the first NUL.
        std::u16string deps(u"KT38STRN.DLL\0\0", 14);
        std::u16string name = u"Torvane K3820", env = u"Windows NT x86", drv = u"KT38DRIV.DLL", ui = u"KT38UI.DLL",
                       type = u"RAW";
        // Version 2, level 3: the UI library serves as both data file and configuration file.
        DRIVER_INFO_3W d{};
        d.cVersion = 2;
        d.pName = name.data();
        d.pEnvironment = env.data();
        d.pDriverPath = drv.data();
        d.pDataFile = ui.data();
        d.pConfigFile = ui.data();
        d.pDependentFiles = deps.data();
        d.pDefaultDataType = type.data();
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&d)));
        addPrinter(u"Torvane K3820", u"USB001");
        clearSetupPending();
    }

    // The installation's restart is pending: its RunOnce entry is there.
    void setSetupPending() {
        HKEY k = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // The size 2 counts "x" and its terminating NUL.
        RegSetValueExA(k, "QrvInstall", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
        RegCloseKey(k);
    }

    // Adds a printer at level 2 and closes its handle at once; a failed ASSERT_TRUE leaves only
    // this helper and reports the spooler's last error.
    void addPrinter(std::u16string printer, std::u16string port, std::u16string driver = u"Torvane K3820",
                    std::u16string proc = u"WinPrint") {
        std::u16string type = u"RAW";
        PRINTER_INFO_2W p{};
        p.pPrinterName = printer.data();
        p.pPortName = port.data();
        p.pDriverName = driver.data();
        p.pPrintProcessor = proc.data();
        p.pDatatype = type.data();
        p.Priority = 1;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&p));
        ASSERT_TRUE(h) << GetLastError();
        ClosePrinter(h);
    }

    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (auto& s : framework::soundsPlayed()) out.push_back(s.name);
        return out;
    }
    std::vector<std::string> boxCaptions() {
        std::vector<std::string> out;
        for (auto& b : framework::script().messageBoxes()) out.push_back(b.title);
        return out;
    }
    // A registry value of the printer's key ("OFN1").
    std::optional<std::string> keyValue(const char* name) {
        HKEY k = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\KT38SW32.EXE\\OFN1", 0, KEY_READ, &k) != ERROR_SUCCESS)
            return std::nullopt;
        BYTE data[64] = {};
        DWORD size = sizeof data, type = 0;
        LONG r = RegQueryValueExA(k, name, nullptr, &type, data, &size);
        RegCloseKey(k);
        if (r != ERROR_SUCCESS) return std::nullopt;
        return std::string(reinterpret_cast<char*>(data), size);
    }
    // Sends a job notification to the status window's frame as the
    // spooler-side components do; answers the frame's answer.
    LRESULT notify(DWORD code, DWORD jobId, WORD paperSource = 0, WORD totalPages = 0, DWORD drySeconds = 0,
                   const std::u16string& printer = u"Torvane K3820", const std::u16string& port = u"USB001") {
        // The record is encoded into a buffer the size of JobNotification and sent with the code
        // as dwData; SendMessage returns only after the frame has handled it, so its answer and
        // any state it changed are visible on return.
        sw::JobNotification n = sw::makeJobNotification(printer, jobId, port);
        n.paperSource = paperSource;
        n.totalPages = totalPages;
        n.drySeconds = drySeconds;
        uint8_t bytes[sizeof(sw::JobNotification)];
        sw::encodeJobNotification(n, bytes);
        COPYDATASTRUCT cds{code, DWORD(sizeof bytes), bytes};
        HWND frame = g_frame();
        return SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    static HWND g_frame() { return sw::g().frame; }
    // A raw job being spooled on the printer: its id.
    DWORD spoolJob(const char* document, DWORD bytes, const char* datatype = "RAW",
                   const char* printer = "Torvane K3820") {
        // Returns 0 when the printer cannot be opened; otherwise the id from StartDocPrinter. The
        // job gets `bytes` bytes of 'x' and its document is left open, so it stays in the queue
        // until TearDown or an AbortPrinter on spooling_.back().
        HANDLE h = 0;
        if (!OpenPrinterA(printer, &h, nullptr)) return 0;
        std::string name = document, type = datatype;
        DOC_INFO_1A doc{name.data(), nullptr, type.data()};
        DWORD id = StartDocPrinterA(h, 1, reinterpret_cast<BYTE*>(&doc));
        std::string data(bytes, 'x');
        DWORD written = 0;
        WritePrinter(h, data.data(), bytes, &written);
        spooling_.push_back(h);
        return id;
    }
    std::vector<HANDLE> spooling_;
    // The spooler's status bits of a job (0 when it is gone).
    DWORD jobStatus(DWORD id) {
        HANDLE h = 0;
        if (!OpenPrinterA("Torvane K3820", &h, nullptr)) return 0;
        DWORD needed = 0;
        // The first call only asks for the size needed; the buffer has at least one byte, and the
        // status is 0 when no size comes back or the second call fails.
        GetJobA(h, id, 2, nullptr, 0, &needed);
        std::vector<BYTE> buf(needed ? needed : 1);
        DWORD status = needed && GetJobA(h, id, 2, buf.data(), needed, &needed)
                           ? reinterpret_cast<JOB_INFO_2A*>(buf.data())->Status
                           : 0;
        ClosePrinter(h);
        return status;
    }
    // Sets a job's status bits, total and printed pages as the spooler would.
    void setJob(DWORD id, DWORD status, DWORD total, DWORD printed, const char* printer = "Torvane K3820") {
        HANDLE h = 0;
        ASSERT_TRUE(OpenPrinterA(printer, &h, nullptr));
        // Level 1 record with command 0 on SetJob: the job's status, priority and page counts are
        // replaced by these values.
        JOB_INFO_1A info{};
        info.JobId = id;
        info.Status = status;
        info.Priority = 1;
        info.TotalPages = total;
        info.PagesPrinted = printed;
        EXPECT_TRUE(SetJobA(h, id, 1, reinterpret_cast<BYTE*>(&info), 0));
        ClosePrinter(h);
    }
    // Only HELP_CONTEXT calls count; their data is the topic number.
    std::vector<DWORD> helpTopics() {
        std::vector<DWORD> out;
        for (auto& c : framework::helpCalls())
            if (c.command == HELP_CONTEXT) out.push_back(DWORD(c.data));
        return out;
    }

    // Lets `ms` of virtual time pass inside a step (timers fall due).
    void pass(DWORD ms) { clockScope.clock().advance(ms); }
};

}  // namespace swtest
