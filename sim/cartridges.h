// The printer's cartridge bay and print-engine state as the printer-status
// library sees them: the cartridges stored and detected in each stall, the
// alignment values, the ink used per ink, and the printer's current alert.
//
// The library reads the bay with the command E0 82 D0 (the reply's body
// after E0 82 D0 is a cartridge record) and the alert with E0 82 D1 (one
// byte: 0 none, else the alert's number from 1). It writes the bay with a
// class '@' packet E0 81 00 01 followed by a cartridge record.
//
// Cartridge record (big-endian): entry count (2 bytes), then entries of
// type, id, length, value: type 1 left and 2 right stall (id 0 stored code,
// 1 detected code, 2 changed flag), 3 alignment (ids 0..5, 32..35),
// 4 ink used (ids 0..6, 4 bytes), 5 device ID (id 0, text with its zero).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint8_t CMD_CARTRIDGE_GET = 0xD0;
constexpr uint8_t CMD_PRINTER_ALERT = 0xD1;
constexpr uint8_t CMD_CARTRIDGE_SET = 0x81;  // after E0, in a class '@' packet: E0 81 00 01 record

struct CartridgeBay {
    // Stall 0 left (colour), 1 right (black or photo).
    std::array<uint8_t, 2> stored{0x50, 0x30};
    std::array<uint8_t, 2> detected{0x50, 0x30};
    std::array<uint8_t, 10> alignment{15, 8, 15, 15, 15, 15, 15, 8, 15, 15};
    std::array<uint32_t, 7> inkUsed{};
    uint8_t alert = 0;  // 0 none, else the alert number from 1
    // Every record received, in order.
    std::vector<std::vector<uint8_t>> recordsReceived;
};

// The record the printer reports, naming itself with `deviceId`.
std::vector<uint8_t> cartridgeRecord(const CartridgeBay& bay, const std::string& deviceId);
// Applies a received record (stored codes, alignment, ink used); entries
// that run past the record's end are ignored.
void applyCartridgeRecord(CartridgeBay& bay, const uint8_t* record, size_t size);

}  // namespace sim
