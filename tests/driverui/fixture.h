// A machine for the driver interface's tests: a fresh root with the
// resource library installed in the driver directory's "2" folder, where
// the spooler keeps the driver's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driverui/devmode_rules.h"
#include "formats/devmode.h"
#include "tests/support/testroot.h"

class DriverUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void setCountry(const std::string& code);
    TestRoot root_;
};

// Host path of a built module in K3820_MODULE_PATH.
std::string builtModule(const std::string& fileName);
// Copies a built module into a Windows folder of the machine under a name.
void installModule(const std::string& builtName, const std::string& windowsDir, const std::string& name);

// Little-endian writers for hand-built expected records.
inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}
// The 348-byte image of the default settings record, built by hand (letter
// or A4 country); the printer's name fields are left empty.
inline std::vector<uint8_t> expectedDefaults(bool letter) {
    std::vector<uint8_t> b(348, 0);
    put16(b, 64, 0x401);
    put16(b, 66, 0x1D68);
    put16(b, 68, 220);
    put16(b, 70, 128);
    put32(b, 72, 0x08009F03);
    put16(b, 76, 1);
    put16(b, 78, letter ? 1 : 9);
    put16(b, 86, 1);
    put16(b, 88, 1);
    put16(b, 90, 600);
    put16(b, 92, 2);
    put16(b, 94, 1);
    put16(b, 98, 1);
    put16(b, 100, 1);
    put32(b, 196, 1);
    put32(b, 200, 1);
    put32(b, 220, kDevmodeSignature);
    put32(b, 260, kDevmodeSignature);
    put32(b, 332, kDevmodeSignature);
    put16(b, 256, 312);
    b[266] = 1;
    b[270] = 2;
    b[272] = 1;
    b[277] = 1;
    b[321] = letter ? 0 : 1;
    put32(b, 324, letter ? 850 : 827);
    put32(b, 328, letter ? 1100 : 1170);
    put32(b, 344, 0xFFFF);
    return b;
}

// The interface library's default settings record.
inline DriverDevmode defaults() {
    DriverDevmode d;
    std::memset(&d, 0, sizeof d);
    Get_Defaults(&d);
    return d;
}

inline std::vector<uint8_t> bytesOf(const DriverDevmode& d) {
    std::vector<uint8_t> b(sizeof d);
    std::memcpy(b.data(), &d, sizeof d);
    return b;
}
