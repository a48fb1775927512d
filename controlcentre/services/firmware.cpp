// The firmware version check: the device's version against "File_Ver" of
// the firmware description file beside the program, and the start of the
// firmware tool.
#include <cstdlib>
#include <cstring>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/profile.h"
#include "platform/ipc/process.h"

bool CMFPServices::CheckFirmwareVersion(float* deviceVersion, float* fileVersion) {
    BYTE packet[tvn::kHeaderLength] = {};
    BYTE reply[tvn::kVersionReply] = {};
    if (Transact(tvn::CMD_FIRMWARE_VERSION, packet, sizeof packet, reply, sizeof reply) != tvn::TX_OK) return false;
    // The version is three decimal digits (the version times 100); a reply
    // with anything else there is garbled and proposes no upgrade.
    for (int i = 7; i <= 9; ++i)
        if (reply[i] < '0' || reply[i] > '9') return false;
    char digits[4] = {char(reply[7]), char(reply[8]), char(reply[9]), 0};
    long v = std::strtol(digits, nullptr, 10);
    if (deviceVersion) *deviceVersion = float(v) / 100.0f;
    UINT f = tvn::profileInt(GetPrinterName(), "File_Ver", 0, GetProgramFilePath("fwdesc.ini"));
    if (f == 0) return false;
    if (fileVersion) *fileVersion = float(f) / 100.0f;
    return long(f) > v;
}

bool CMFPServices::StartFirmwareUpgrade() {
    std::string program = GetProgramFilePath("romflash.exe");
    // The program path is quoted: an install folder with blanks must not
    // make the platform start another program.
    return RunProgram("\"" + program + "\" /silent", program, SW_SHOWNORMAL);
}
