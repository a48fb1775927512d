// Reading, checking and storing the installed cartridges.
#include <cstring>

#include "platform/framework/controls.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// Reads the installed cartridges into the shared Program state and judges them. SetupCartInfo
// resets types, levels and alignment to defaults. It then reads a CartridgeState from the printer,
// or from stored settings once two-way communication is off, corrects unrecognised codes, saves
// the state and derives ink levels. CheckCartridges turns the types and levels into a validity
// flag, a check text and sounds. A failed printer read on any port other than a network port
// switches two-way communication off.
constexpr WORD kNetworkPort = 12;

// Reads the cartridge data from the printer, or from the printer's key
// while two-way communication is off.
bool GetCartridgeState(CartridgeState* st) {
    Program& p = g();
    if (!p.twoWayOff) {
        BYTE buffer[kCartridgeBufferSize] = {};
        std::string id;
        DWORD r = lib().GetCartridgeInfo(p.printer.c_str(), p.port.c_str(), buffer);
        if (r == 0 && ParseCartridgeInfo(buffer, true, st, &id)) return true;
        if (r == 0) {
            // A record of another printer: asked once more, then handled as a failed read.
            std::memset(buffer, 0, sizeof buffer);
            lib().GetCartridgeInfo(p.printer.c_str(), p.port.c_str(), buffer);
            *st = CartridgeState{};
        }
        // A network port has no fallback, so the read fails. Any other port switches to stored
        // data, and later calls skip the printer.
        if (p.portType == kNetworkPort) return false;
        p.twoWayOff = true;
    }
    return LoadCartridgeState(st) != 0;
}

void computeLevels(const CartridgeState& st) {
    Program& p = g();
    // A side marked for reset counts as full (8), whatever the library reports.
    p.leftLevel = p.resetLeft ? 8 : GetLevelFromID(p.leftType, st);
    p.rightLevel = p.resetRight ? 8 : GetLevelFromID(p.rightType, st);
}

}  // namespace

int SetupCartInfo(HWND owner) {
    Program& p = g();
    p.portType = portTypeOf(p.port);
    CartridgeState st{};
    p.leftType = p.rightType = 0;
    p.leftLevel = p.rightLevel = 8;
    const BYTE defaults[10] = {15, 8, 15, 15, 15, 15, 15, 8, 15, 15};
    std::memcpy(p.alignment, defaults, sizeof defaults);
    debug("SetupCartInfo 1");
    if (!GetCartridgeState(&st)) {
        debug("SetupCartInfo 3");
        return 0;
    }
    RegisterForAlerts(owner);
    debug("SetupCartInfo 2");
    if (!isLeftCode(BYTE(st.leftStored))) st.leftStored = kUnrecognised;
    if (!isRightCode(BYTE(st.rightStored))) st.rightStored = kUnrecognised;
    // With the printer reachable and no change recorded, an unrecognised code on either side is
    // replaced from stored codes. A stored 16 or 32 on either side then marks the left side as
    // changed (16).
    if (!p.twoWayOff && (st.leftStored == kUnrecognised || st.rightStored == kUnrecognised) && st.leftChanged == 0 &&
        st.rightChanged == 0) {
        LoadCartridgeCodes(&st);
        if (st.leftStored == 16 || st.leftStored == 32 || st.rightStored == 16 || st.rightStored == 32)
            st.leftChanged = 16;
    }
    if (st.rightChanged == 16) {
        if ((st.rightStored == 0x30 || st.rightStored == 0x40) && st.rightDetected == 0x70) st.rightStored = 0x70;
        if ((st.rightDetected == 0x30 || st.rightDetected == 0x40) && st.rightStored == 0x70) st.rightStored = 0x30;
    }
    p.leftType = typeOfCode(BYTE(st.leftStored));
    p.rightType = typeOfCode(BYTE(st.rightStored));
    for (int i = 0; i < 6; ++i) p.alignment[i] = BYTE(st.align[i]);
    for (int i = 0; i < 4; ++i) p.alignment[6 + i] = BYTE(st.photoAlign[i]);
    p.resetLeft = p.resetRight = false;
    SaveCartridgeState(st);
    computeLevels(st);
    int valid = CheckCartridges();
    // Only launch modes 1 and 2 pass an invalid combination back to the caller; other modes get 1.
    int result = p.launchMode == 1 || p.launchMode == 2 ? valid : 1;
    computeLevels(st);
    return result;
}

int CheckCartridges() {
    Program& p = g();
    std::string text;
    bool valid = validCombination(p.leftType, p.rightType);
    if (!valid) {
        bool any = p.leftType != 0 || p.rightType != 0;
        text = str(any ? 110 : 111);
        sound(any ? "QVK_IVCB.WAV" : "QVK_CRMG.WAV");
    } else if (!p.errorShown) {
        // Low-ink warnings appear only for a valid pair while no error is shown. Levels 0 and 1
        // warn. An identical warning from the second side is not added again, though its sound
        // still plays.
        for (int side = 0; side < 2; ++side) {
            int type = side ? p.rightType : p.leftType;
            int level = side ? p.rightLevel : p.leftLevel;
            // An empty slot (left none beside a black cartridge) has no ink to run low.
            if (type == 0 || level >= 2) continue;
            std::string warning = strWith(112, str(kCartridgeTypes[type].nameString));
            sound(kCartridgeTypes[type].lowSound);
            if (text.empty()) text = warning;
            else if (text.find(warning) == std::string::npos) text += "\n" + warning;
        }
    }
    p.combinationValid = valid;
    p.checkText = text;
    if (p.statusPage) SetDlgItemTextA(p.statusPage, ID_CHECK_TEXT, text.c_str());
    return valid ? 1 : 0;
}

}  // namespace sw
