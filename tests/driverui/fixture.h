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
