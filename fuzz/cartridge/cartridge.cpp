// The cartridge record the printer sends (through the printer-status
// library's 2048-byte buffer) as the status window reads it: with two-way
// communication on and off, then every type's gauge level. The input
// fills the buffer from its start; the rest of the buffer is zero, as the
// status window clears it before the read.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/require.h"
#include "statuswindow/cartridge_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BYTE buffer[sw::kCartridgeBufferSize] = {};
    std::memcpy(buffer, data, std::min(size, sizeof buffer));
    for (bool twoWay : {true, false}) {
        sw::CartridgeState state{};
        std::string id;
        int accepted = sw::ParseCartridgeInfo(buffer, twoWay, &state, &id);
        fuzz::require(id.size() <= 239, "the device ID is at most 239 characters");
        if (!accepted) continue;
        fuzz::require(!twoWay || id.find("Torvane K3820") != std::string::npos,
                      "with two-way on only the K3820's record is accepted");
        for (int type = 0; type <= 6; ++type) {
            int level = sw::GetLevelFromID(type, state);
            fuzz::require(level >= 0 && level <= 8, "a gauge level is 0 to 8");
        }
    }
    return 0;
}
