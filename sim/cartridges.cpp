/*
 * Builds the cartridge record the simulated printer reports and applies a received record to the
 * bay, both in the entry format described in cartridges.h.
 */
#include "sim/cartridges.h"

#include "platform/base/byteorder.h"

namespace sim {

namespace {

// The length byte is the value's size, at most 4 for the values passed here.
void entry(std::vector<uint8_t>& r, uint8_t type, uint8_t id, std::initializer_list<uint8_t> value) {
    r.push_back(type);
    r.push_back(id);
    r.push_back(uint8_t(value.size()));
    r.insert(r.end(), value.begin(), value.end());
}

constexpr uint8_t kAlignIds[10] = {0, 1, 2, 3, 4, 5, 32, 33, 34, 35};

}  // namespace

std::vector<uint8_t> cartridgeRecord(const CartridgeBay& bay, const std::string& deviceId) {
    std::vector<uint8_t> r{0, 0};
    for (int side = 0; side < 2; ++side) {
        uint8_t type = uint8_t(1 + side);
        entry(r, type, 0, {bay.stored[side]});
        entry(r, type, 1, {bay.detected[side]});
        entry(r, type, 2, {uint8_t(bay.stored[side] != bay.detected[side] ? 1 : 0)});
    }
    for (int i = 0; i < 10; ++i) entry(r, 3, kAlignIds[i], {bay.alignment[i]});
    for (int i = 0; i < 7; ++i) {
        uint32_t v = bay.inkUsed[i];
        entry(r, 4, uint8_t(i), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    r.push_back(5);
    r.push_back(0);
    // The device ID is cut to 239 characters, so its length with the trailing zero (at most 240)
    // fits the length byte.
    std::string id = deviceId.substr(0, 239);
    r.push_back(uint8_t(id.size() + 1));
    r.insert(r.end(), id.begin(), id.end());
    r.push_back(0);
    // 24 entries: three for each of the two stalls, ten alignment, seven ink and one device ID.
    // They fill the two zero bytes reserved at the start.
    size_t count = 6 + 10 + 7 + 1;
    r[0] = uint8_t(count >> 8);
    r[1] = uint8_t(count);
    return r;
}

void applyCartridgeRecord(CartridgeBay& bay, const uint8_t* record, size_t size) {
    // Every record is logged, even one too short to read.
    bay.recordsReceived.emplace_back(record, record + size);
    if (size < 2) return;
    size_t count = getBE16(record);
    size_t at = 2;
    // Stops at the declared count, or when an entry's header or value would pass the end. Detected
    // codes, changed flags and the device ID are stepped over. Alignment ids map through
    // kAlignIds, so id 32 sets alignment[6].
    for (size_t n = 0; n < count && at + 3 <= size; ++n) {
        uint8_t type = record[at], id = record[at + 1], length = record[at + 2];
        const uint8_t* v = record + at + 3;
        if (at + 3 + length > size) break;
        if ((type == 1 || type == 2) && id == 0 && length >= 1) bay.stored[type - 1] = v[0];
        if (type == 3 && length >= 1) {
            for (int i = 0; i < 10; ++i)
                if (kAlignIds[i] == id) bay.alignment[i] = v[0];
        }
        if (type == 4 && id < 7 && length >= 4)
            bay.inkUsed[id] = getBE32(v);
        at += 3 + length;
    }
}

}  // namespace sim
