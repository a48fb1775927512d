// The device commands the control centre sends: every command is a "P"
// packet A5, length - 3 (big-endian), 50, E0 82, command, [sub-command],
// data; every reply that is read starts with A5 and has a fixed length per
// command and sub-command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace tvn {

constexpr BYTE CMD_BUSY_QUERY = 0x03;
constexpr BYTE CMD_DOWNLOAD_START = 0x05;
constexpr BYTE CMD_FIRMWARE_VERSION = 0x06;
constexpr BYTE CMD_GET_EVENT = 0xC0;
constexpr BYTE CMD_GET = 0xC1;
constexpr BYTE CMD_SET = 0xC2;
constexpr BYTE CMD_PC_FAX = 0xC4;
constexpr BYTE CMD_CLEAR = 0xC5;

constexpr BYTE SUB_SETTINGS = 'A';
constexpr BYTE SUB_SCANTO = 'F';
constexpr BYTE SUB_CLOCK = 'P';
constexpr BYTE SUB_SPEEDSEND = 'Q';
constexpr BYTE SUB_FAXFORWARD = 'S';
constexpr BYTE SUB_CLEAR_LIST = 'D';

constexpr BYTE CLEAR_SPEEDSEND_LIST = 2;

// Packet and reply lengths.
constexpr size_t kHeaderLength = 7;         // bytes 0-6; byte 7 is the sub-command
constexpr size_t kVersionReply = 10;
constexpr size_t kEventReply = 18;
constexpr size_t kSettingsReply = 105;
constexpr size_t kSettingsPacket = 104;
constexpr size_t kFaxForwardGetPacket = 8;
constexpr size_t kFaxForwardReply = 68;
constexpr size_t kFaxForwardPacket = 68;
constexpr size_t kClockPacket = 15;
constexpr size_t kStatusReply = 9;
constexpr size_t kScanToPacket = 26;
constexpr size_t kScanToClearPacket = 9;
constexpr size_t kScanToClearReply = 10;
constexpr size_t kClearPacket = 9;
constexpr size_t kSpeedSendRecordSize = 68;

// Offsets of the settings block in the CMD_GET reply and the CMD_SET "A" packet.
constexpr size_t kSettingsBlockInReply = 9;
constexpr size_t kSettingsBlockInPacket = 8;
constexpr size_t kSettingsBlockSize = 96;

// Commands whose reply is read as raw bytes (mode 1) rather than as one packet.
constexpr bool isRawReplyCommand(BYTE command) {
    return command == CMD_FIRMWARE_VERSION || command == CMD_GET_EVENT || command == CMD_GET;
}

// Transaction results.
constexpr int TX_OK = 0;
constexpr int TX_NO_PRIORITY = 1;
constexpr int TX_BAD_REPLY = 3;
constexpr int TX_NO_MEMORY = 4;

constexpr BYTE PANEL_CONTROL_FORM = 1;
constexpr BYTE PANEL_COPY = 2;
constexpr BYTE PANEL_SCAN = 3;
constexpr BYTE PANEL_SPEED_SEND = 8;
constexpr BYTE PANEL_SET_TIME = 9;

// The request that the device's front panel leaves for the PC (bytes 7-17
// of the CMD_GET_EVENT reply).
struct PanelEvent {
    BYTE kind;      // PANEL_*
    BYTE zero;      // an event whose byte 1 is not 0 is ignored
    BYTE value;     // new form / copies / Scan To entry + 99 / speed number
    BYTE mode;      // scan mode (copy type for PANEL_COPY)
    BYTE contrast;  // 0 to 4
    BYTE collate;   // PANEL_COPY
    BYTE order;     // PANEL_COPY
    BYTE scale;     // PANEL_COPY, percent
    BYTE unused;
    BYTE fine;      // PANEL_SPEED_SEND: fine fax resolution when non-zero
    BYTE fileType;  // PANEL_SCAN: 0 BMP, 1 JPG, 2 TIF, 3 TXT, 4 RTF
};
static_assert(sizeof(PanelEvent) == 11);
static_assert(offsetof(PanelEvent, value) == 2 && offsetof(PanelEvent, contrast) == 4 &&
              offsetof(PanelEvent, scale) == 7 && offsetof(PanelEvent, fine) == 9 &&
              offsetof(PanelEvent, fileType) == 10);

}  // namespace tvn
