// Fixed records the device keeps and exchanges, and its packet constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

constexpr uint8_t CMD_BUSY_QUERY = 0x03;
constexpr uint8_t CMD_DOWNLOAD_START = 0x05;
constexpr uint8_t CMD_FIRMWARE_VERSION = 0x06;
constexpr uint8_t CMD_GET_EVENT = 0xC0;
constexpr uint8_t CMD_GET = 0xC1;
constexpr uint8_t CMD_SET = 0xC2;
constexpr uint8_t CMD_PC_FAX = 0xC4;
constexpr uint8_t CMD_CLEAR = 0xC5;

constexpr uint8_t PANEL_CONTROL_FORM = 1;
constexpr uint8_t PANEL_COPY = 2;
constexpr uint8_t PANEL_SCAN = 3;
constexpr uint8_t PANEL_SPEED_SEND = 8;
constexpr uint8_t PANEL_SET_TIME = 9;

// The front panel's request for the PC (bytes 7-17 of the event reply).
struct PanelEvent {
    uint8_t kind = 0;
    uint8_t zero = 0;
    uint8_t value = 0;     // copies / entry + 99 / speed number / new form
    uint8_t mode = 0;      // scan mode or copy type
    uint8_t contrast = 0;  // 0..4
    uint8_t collate = 0;
    uint8_t order = 0;
    uint8_t scale = 0;
    uint8_t unused = 0;
    uint8_t fine = 0;
    uint8_t fileType = 0;
};
static_assert(sizeof(PanelEvent) == 11);
static_assert(offsetof(PanelEvent, fileType) == 10);

using SettingsBlock = std::array<uint8_t, 96>;
using FaxForwardBlock = std::array<uint8_t, 60>;
using DeviceClock = std::array<uint8_t, 7>;
using SpeedSendRecord = std::array<uint8_t, 68>;

struct ScanToEntry {
    uint8_t fileType = 0;
    std::array<uint8_t, 16> name{};
};

// Replies' fixed lengths.
constexpr size_t kLoopbackReply = 7;
constexpr size_t kBusyReply = 8;
constexpr size_t kDownloadStartReply = 8;
constexpr size_t kVersionReply = 10;
constexpr size_t kEventReply = 18;
constexpr size_t kSettingsReply = 105;
constexpr size_t kFaxForwardReply = 68;
constexpr size_t kStatusReply = 9;
constexpr size_t kClearEntryReply = 10;

}  // namespace sim
