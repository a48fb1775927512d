/*
 * Describes the cartridge types the printer knows and which left and right pairings it accepts,
 * and turns the status library's cartridge buffer into a CartridgeState. ParseCartridgeInfo walks
 * the record's entries into the state's stored, alignment and ink fields and into the device ID.
 * GetLevelFromID then reads those ink fields, with a type's capacity from kCartridgeTypes, to give
 * a gauge level. The lookup helpers only read the two constant tables.
 */
#include "statuswindow/cartridge_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/base/debug.h"

namespace sw {

// Indexed by CartridgeIndex, so slot 0 is the empty entry with code 0 and capacity 0.
const CartridgeType kCartridgeTypes[6] = {
    {0x00, 0, 0, 0, "", 0},
    {0x30, 219, 226, 610000000, "QVK_BLLO.WAV", 213},
    {0x70, 221, 228, 231000000, "QVK_PHLO.WAV", 215},
    {0x50, 220, 227, 550000000, "QVK_CLLO.WAV", 214},
    {0x40, 224, 231, 1100000000, "QVK_BLLO.WAV", 265},
    {0x60, 225, 232, 915000000, "QVK_CLLO.WAV", 266},
};

// Pairs of kCartridgeTypes indices. The left slot takes color, high-yield color or nothing (0);
// the right slot takes black, high-yield black or photo.
const Combination kValidCombinations[8] = {{3, 1}, {5, 1}, {3, 4}, {5, 4}, {3, 2}, {5, 2}, {0, 1}, {0, 4}};

bool validCombination(int left, int right) {
    for (const Combination& c : kValidCombinations)
        if (c.left == left && c.right == right) return true;
    return false;
}

// Code 0 counts as a left code because the pairs allow an empty left slot. For example, 0x50
// (index 3) is a left code and 0x30 (index 1) is not.
bool isLeftCode(BYTE code) {
    for (const Combination& c : kValidCombinations)
        if (kCartridgeTypes[c.left].code == code) return true;
    return false;
}

bool isRightCode(BYTE code) {
    for (const Combination& c : kValidCombinations)
        if (kCartridgeTypes[c.right].code == code) return true;
    return false;
}

// Starts at 1, so code 0 gives 0, just as an unknown code does.
int typeOfCode(BYTE code) {
    for (int i = 1; i <= 5; ++i)
        if (kCartridgeTypes[i].code == code) return i;
    return 0;
}

namespace {

// Ids 0..5 select align and 32..35 select photoAlign[0..3]. Any other id gives null, so the parser
// skips that entry by its length.
uint32_t* alignField(CartridgeState* s, BYTE id) {
    if (id <= 5) return &s->align[id];
    if (id >= 32 && id <= 35) return &s->photoAlign[id - 32];
    return nullptr;
}

uint32_t* cartridgeField(CartridgeState* s, BYTE type, BYTE id) {
    // Type 1 selects the left block and any other type the right one. Ids 0..3 step through the
    // four consecutive fields stored, detected, changed and Id3, whose layout the header's offset
    // checks pin.
    uint32_t* side = type == 1 ? &s->leftStored : &s->rightStored;
    return id <= 3 ? side + id : nullptr;
}

}  // namespace

// Layout: a big-endian 16-bit entry count at kRecordOffset, then entries of type, id and length
// bytes followed by the value. A rejected record returns 0 with the state already changed by any
// entries read before it.
int ParseCartridgeInfo(const BYTE* buffer, bool twoWayOn, CartridgeState* state, std::string* deviceId) {
    OutputDebugStringA("ParseCartridgeInfo\n");
    deviceId->clear();
    size_t count = getBE16(buffer + kRecordOffset);
    size_t at = kRecordOffset + 2;
    for (size_t n = 0; n < count; ++n) {
        // Every entry needs its type, id and length inside the buffer, and
        // every value it reads as well: a record that runs past the buffer
        // is rejected, never read beyond it.
        if (at + 3 > kCartridgeBufferSize) return 0;
        BYTE type = buffer[at], id = buffer[at + 1], length = buffer[at + 2];
        size_t value = at + 3;
        // One-byte values: the length byte is not used and the step is always 4 bytes.
        if ((type == 1 || type == 2) && id <= 3) {
            if (value >= kCartridgeBufferSize) return 0;
            *cartridgeField(state, type, id) = buffer[value];
            at = value + 1;
        } else if (type == 3 && alignField(state, id)) {
            if (value >= kCartridgeBufferSize) return 0;
            *alignField(state, id) = buffer[value];
            at = value + 1;
        } else if (type == 4 && id <= 6) {
            // A 32-bit big-endian value with a fixed 7-byte step, whatever the length byte says.
            if (value + 4 > kCartridgeBufferSize) return 0;
            state->ink[id] = getBE32(buffer + value);
            at += 7;
        } else if (type == 5 && id == 0) {
            // room is 0 once the value starts past the buffer, so nothing is read. For example,
            // length 250 at value 1900 gives most = min(250, 239, 148) = 148, and strnlen stops
            // sooner at a NUL.
            size_t room = value < kCartridgeBufferSize ? kCartridgeBufferSize - value : 0;
            size_t most = std::min<size_t>({length, 239, room});
            const char* text = reinterpret_cast<const char*>(buffer + value);
            deviceId->assign(text, strnlen(text, most));
            // Steps by the declared length even when fewer characters were kept.
            at = value + length;
        } else {
            // Unknown entries are skipped by their length; a zero length still advances past the 3
            // header bytes.
            at = value + length;
        }
    }
    OutputDebugStringA(("PrtDrv : ParseCartInfo" + *deviceId + "\n").c_str());
    // With two-way on, the device ID must contain the expected model string; the state fields are
    // already updated either way.
    if (twoWayOn && deviceId->find("Torvane K3820") == std::string::npos) return 0;
    OutputDebugStringA("PrtDrv : ParseCartInfo TRUE\n");
    // Done after all entries, so the copies use this record's detected and changed values.
    if (state->leftChanged > 0) state->leftStored = state->leftDetected;
    if (state->rightChanged > 0) state->rightStored = state->rightDetected;
    return 1;
}

// The result is the lowest of three channel levels. A channel's level is 9 - step for the first
// step 1..8 where used < 117·step thousandths of capacity, and 0 beyond 936 thousandths. For
// example, type 1 has unit 610000; 100000000 used is past 117·unit but under 234·unit, so step 2
// gives level 7. Types outside 1..5 give 0.
int GetLevelFromID(int type, const CartridgeState& s) {
    int level = 0;
    if (type >= 1 && type <= 5) {
        uint32_t used[3];
        switch (type) {
        case CART_BLACK:
        // Black cartridges have one channel, read three times, so the minimum is that channel.
        case CART_BLACK_HY: used[0] = used[1] = used[2] = s.ink[0]; break;
        case CART_COLOR:
        case CART_COLOR_HY: used[0] = s.ink[1], used[1] = s.ink[2], used[2] = s.ink[3]; break;
        // Only type 2 (photo) reaches here and reads the photo channels ink[4..6].
        default: used[0] = s.ink[4], used[1] = s.ink[5], used[2] = s.ink[6]; break;
        }
        uint64_t unit = kCartridgeTypes[type].capacity / 1000;
        level = 8;
        for (uint32_t u : used) {
            int l = 0;
            for (int step = 1; step <= 8; ++step) {
                if (u < uint64_t(117 * step) * unit) {
                    l = 9 - step;
                    break;
                }
            }
            level = std::min(level, l);
        }
    }
    char line[80];
    std::snprintf(line, sizeof line, "PrtDrv : GetLevelFromID ID = %i, Level = %i\n", type, level);
    OutputDebugStringA(line);
    return level;
}

}  // namespace sw
