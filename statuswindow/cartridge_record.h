// Cartridge types, the combinations the printer accepts, the cartridge
// record the printer-status library exchanges, and the ink gauge levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

namespace sw {

enum CartridgeIndex { CART_NONE = 0, CART_BLACK = 1, CART_PHOTO = 2, CART_COLOR = 3, CART_BLACK_HY = 4, CART_COLOR_HY = 5 };

struct CartridgeType {
    BYTE code;
    UINT nameString;
    UINT partString;
    DWORD capacity;  // ink units of each of its three channels
    const char* lowSound;
    UINT picture;
};
extern const CartridgeType kCartridgeTypes[6];

struct Combination {
    int left, right;
};
extern const Combination kValidCombinations[8];
bool validCombination(int left, int right);
bool isLeftCode(BYTE code);
bool isRightCode(BYTE code);
// Index 1..5 whose code equals `code`, 0 when none.
int typeOfCode(BYTE code);

constexpr BYTE kUnrecognised = 16;

// What the status window keeps of a cartridge record.
struct CartridgeState {
    uint32_t leftStored, leftDetected, leftChanged, leftId3;
    uint32_t rightStored, rightDetected, rightChanged, rightId3;
    uint32_t align[6];       // A to F
    uint32_t photoAlign[4];  // photo A to D
    uint32_t ink[7];         // black, cyan, magenta, yellow, photo black, photo cyan, photo magenta
};
static_assert(sizeof(CartridgeState) == 100);
static_assert(offsetof(CartridgeState, rightStored) == 16);
static_assert(offsetof(CartridgeState, align) == 32);
static_assert(offsetof(CartridgeState, photoAlign) == 56);
static_assert(offsetof(CartridgeState, ink) == 72);

// The library's buffer: 3 header bytes, then the record.
constexpr size_t kCartridgeBufferSize = 2048;
constexpr size_t kRecordOffset = 3;

// Reads the record of a 2048-byte buffer into `state` and `deviceId` (at
// most 239 characters). With `twoWayOn`, a record whose device ID does not
// name the K3820 is rejected. 1 accepted, 0 rejected.
int ParseCartridgeInfo(const BYTE* buffer, bool twoWayOn, CartridgeState* state, std::string* deviceId);

// Gauge level 0..8 of a cartridge type from the ink it has used.
int GetLevelFromID(int type, const CartridgeState& state);

}  // namespace sw
