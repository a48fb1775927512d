// The resource table of a resource-only library. The library exports
// "K3820ResourceTable", which answers its entries; a reader looks an entry
// up by type and id. Strings are UTF-8 text (terminated); bitmaps are
// packed device-independent bitmaps (BITMAPINFOHEADER, colour table, bits)
// without a file header.
#pragma once

#include <cstdint>

constexpr uint32_t RESOURCE_TYPE_BITMAP = 2;
constexpr uint32_t RESOURCE_TYPE_STRING = 6;

struct ResourceEntry {
    uint32_t type;
    uint32_t id;
    const void* data;
    uint32_t size;  // bytes (strings: without the terminator)
};

using PFN_K3820ResourceTable = const ResourceEntry* (*)(uint32_t* count);
