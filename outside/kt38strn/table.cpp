// The library's one export: its resource table, built on first use.
#include <cstring>
#include <mutex>
#include <vector>

#include "outside/kt38strn/bitmaps.h"
#include "outside/kt38strn/resource_table.h"
#include "outside/kt38strn/strings.h"

extern "C" __attribute__((visibility("default"))) const ResourceEntry* K3820ResourceTable(uint32_t* count) {
    static std::vector<ResourceEntry> table;
    static std::once_flag once;
    // call_once builds the table once for any number of callers; entries point into static strings
    // and bitmaps that outlive every call.
    std::call_once(once, [] {
        for (unsigned i = 0; i < kStringCount; ++i)
            table.push_back({RESOURCE_TYPE_STRING, kStrings[i].id, kStrings[i].text,
                             uint32_t(std::strlen(kStrings[i].text))});
        for (uint32_t id : {1181u, 1182u}) {
            const auto& dib = duplexInstructionBitmap(id);
            table.push_back({RESOURCE_TYPE_BITMAP, id, dib.data(), uint32_t(dib.size())});
        }
        // Sheet picture ids follow the two duplex pictures in ascending order, so the whole table
        // is not sorted by id.
        for (uint32_t id : sheetBitmapIds()) {
            const auto& dib = sheetBitmap(id);
            table.push_back({RESOURCE_TYPE_BITMAP, id, dib.data(), uint32_t(dib.size())});
        }
    });
    // count may be null; the table is returned either way.
    if (count) *count = uint32_t(table.size());
    return table.data();
}
