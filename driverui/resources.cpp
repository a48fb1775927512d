/*
 * Looks up strings and bitmaps in the table that the resource library exports as
 * K3820ResourceTable, matching entries by type and id, and returns bounded wide or narrow copies
 * of the strings. Each lookup fetches the library and the table again and scans the table in
 * order. A missing library, a missing export or an unknown id yields null, zero or an empty list.
 */
#include "driverui/resources.h"

#include "driverui/library.h"
#include "outside/kt38strn/resource_table.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"

namespace {

const ResourceEntry* findEntry(uint32_t type, uint32_t id) {
    HMODULE lib = resourceLibrary();
    if (!lib) return nullptr;
    auto table = procAs<PFN_K3820ResourceTable>(lib, "K3820ResourceTable");
    if (!table) return nullptr;
    uint32_t count = 0;
    const ResourceEntry* e = table(&count);
    for (uint32_t i = 0; e && i < count; ++i)
        if (e[i].type == type && e[i].id == id) return &e[i];
    return nullptr;
}

}  // namespace

int LoadResourceString(UINT id, WCHAR* buffer, int max) {
    if (!buffer || max <= 0) return 0;
    // The buffer is emptied first, so a missing string leaves a terminated empty text.
    buffer[0] = 0;
    const ResourceEntry* e = findEntry(RESOURCE_TYPE_STRING, id);
    if (!e) return 0;
    // Entries carry a byte count rather than a terminator, so the bytes are bounded by e->size
    // before conversion.
    std::u16string w = toWide(std::string_view(static_cast<const char*>(e->data), e->size));
    return int(wcsCopyBounded(buffer, size_t(max), w.c_str()));
}

int LoadResourceStringA(UINT id, char* buffer, int max) {
    if (!buffer || max <= 0) return 0;
    buffer[0] = 0;
    const ResourceEntry* e = findEntry(RESOURCE_TYPE_STRING, id);
    if (!e) return 0;
    std::string s(static_cast<const char*>(e->data), e->size);
    return int(strCopyBounded(buffer, size_t(max), s.c_str()));
}

const void* FindBitmapResource(UINT id, DWORD* size) {
    const ResourceEntry* e = findEntry(RESOURCE_TYPE_BITMAP, id);
    if (!e) return nullptr;
    // size may be null when only the pointer is wanted.
    if (size) *size = e->size;
    return e->data;
}

std::vector<UINT> bitmapResourceIds() {
    std::vector<UINT> ids;
    HMODULE lib = resourceLibrary();
    auto table = lib ? procAs<PFN_K3820ResourceTable>(lib, "K3820ResourceTable") : nullptr;
    if (!table) return ids;
    uint32_t count = 0;
    const ResourceEntry* e = table(&count);
    for (uint32_t i = 0; e && i < count; ++i)
        if (e[i].type == RESOURCE_TYPE_BITMAP) ids.push_back(e[i].id);
    return ids;
}

std::string ownString(UINT id) {
    switch (id) {
        case IDS_UPDATECONTROL:
            return "UpdateControl";
        case IDS_PERMISSION:
            return "Permission";
        default:
            // Any other id gives an empty string.
            return "";
    }
}
