// A machine with the test driver installed: its files in the driver
// directory (the configuration library is the test module TESTUI), the
// monitor, and helpers to add printers and read printer records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/spooler/spooler.h"
#include "tests/support/testroot.h"

// Finds the built shared library for a module stem, so "TESTUI" becomes libTESTUI.so. The
// directory comes from K3820_MODULE_PATH when that is set. Otherwise it is the "modules" folder
// one level above the folder that holds the running test binary.
inline std::filesystem::path builtModule(const std::string& stem) {
    const char* env = std::getenv("K3820_MODULE_PATH");
    std::filesystem::path dir = env ? std::filesystem::path(env)
                                    : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules";
    return dir / ("lib" + stem + ".so");
}

// Maps a Windows path to the host file that stands for it, dereferencing machine::hostPath's
// result without a check.
inline std::filesystem::path host(const std::string& windowsPath) { return *machine::hostPath(windowsPath); }

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    // The parent folders are created first so a file can go into a driver directory that does not
    // exist yet; the stream then replaces any earlier content.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class Spooler : public ::testing::Test {
protected:
    TestRoot root;
    std::u16string driverName = u"Torvane K3820";

    // Puts the driver's files in place and adds the monitor before the driver, whose record names
    // that monitor.
    void SetUp() override {
        std::string dir = machine::driverDirectory();
        writeFile(host(dir + "\\KT38DRIV.DLL"), "driver");
        writeFile(host(dir + "\\KT38STRN.DLL"), "strings");
        writeFile(host(dir + "\\KT38NTUI.HLP"), "help");
        std::filesystem::copy_file(builtModule("TESTUI"), host(dir + "\\KT38UI.DLL"));
        std::u16string monitor = u"Torvane Network Port", env = u"Windows NT x86", dll = u"qrvmon.dll";
        MONITOR_INFO_2W m{monitor.data(), env.data(), dll.data()};
        ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&m)));
        ASSERT_TRUE(addDriver());
    }

    // The strings are locals, so the pointers in the level-3 record stay valid only for the
    // AddPrinterW-style call below.
    BOOL addDriver() {
        std::u16string name = driverName, env = u"Windows NT x86", drv = u"KT38DRIV.DLL", data = u"KT38UI.DLL",
                       config = u"KT38UI.DLL", help = u"KT38NTUI.HLP", monitor = u"Torvane Network Port",
                       type = u"RAW";
        // The dependent files form a double-null-terminated list. The length of 14 is the 12
        // characters of "KT38STRN.DLL" plus its two closing nulls, which a plain literal
        // constructor would drop.
        std::u16string deps(u"KT38STRN.DLL\0\0", 14);
        DRIVER_INFO_3W d{2, name.data(), env.data(), drv.data(), data.data(), config.data(), help.data(),
                         deps.data(), monitor.data(), type.data()};
        return AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&d));
    }

    // The parameters are taken by value so that .data() yields mutable pointers for the record.
    // The result is 0 when AddPrinterW refuses, with the reason in GetLastError.
    HANDLE addPrinter(std::u16string name, std::u16string port = u"USB001", std::u16string processor = u"WinPrint",
                      std::u16string datatype = u"RAW", DWORD attributes = 0) {
        std::u16string driver = driverName;
        PRINTER_INFO_2W p{};
        p.pPrinterName = name.data();
        p.pPortName = port.data();
        p.pDriverName = driver.data();
        p.pPrintProcessor = processor.data();
        p.pDatatype = datatype.data();
        p.Attributes = attributes;
        p.Priority = 1;
        return AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&p));
    }

    HANDLE open(const std::u16string& name, DWORD access = PRINTER_ACCESS_USE) {
        HANDLE h = 0;
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        // A failed open is a non-fatal expectation that names the printer, and the handle stays 0.
        EXPECT_TRUE(OpenPrinterW(name.c_str(), &h, &d)) << toUtf8(name);
        return h;
    }

    // Level-2 information in a buffer of exactly the size the query asked for.
    std::vector<BYTE> info2(HANDLE h) {
        DWORD need = 0;
        // The first call, with no buffer, must fail with ERROR_INSUFFICIENT_BUFFER and report the
        // needed size in need.
        EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buf(need);
        EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
        return buf;
    }
};
