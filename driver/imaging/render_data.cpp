// The driver's colour render tables: the data files of data/render/, each
// in the table file format, and their parsed views.
#include "driver/imaging/colortable.h"

namespace {

// Each array holds the raw bytes of one data file, pulled in as an initializer list by the
// include; nothing here reads them, and parseColorRenderTable gets each one later through kFiles.
const BYTE k_mcpn33d[] = {
#include "driver/imaging/data/render/mcpn33d.inc"
};
const BYTE k_mcpn43d[] = {
#include "driver/imaging/data/render/mcpn43d.inc"
};
const BYTE k_mcpn63d[] = {
#include "driver/imaging/data/render/mcpn63d.inc"
};
const BYTE k_mcpv33d[] = {
#include "driver/imaging/data/render/mcpv33d.inc"
};
const BYTE k_mcpv43d[] = {
#include "driver/imaging/data/render/mcpv43d.inc"
};
const BYTE k_mcpv63d[] = {
#include "driver/imaging/data/render/mcpv63d.inc"
};
const BYTE k_mdpn33d[] = {
#include "driver/imaging/data/render/mdpn33d.inc"
};
const BYTE k_mdpn43d[] = {
#include "driver/imaging/data/render/mdpn43d.inc"
};
const BYTE k_mdpn63d[] = {
#include "driver/imaging/data/render/mdpn63d.inc"
};
const BYTE k_mdpv33d[] = {
#include "driver/imaging/data/render/mdpv33d.inc"
};
const BYTE k_mdpv43d[] = {
#include "driver/imaging/data/render/mdpv43d.inc"
};
const BYTE k_mdpv63d[] = {
#include "driver/imaging/data/render/mdpv63d.inc"
};
const BYTE k_mgpn33d[] = {
#include "driver/imaging/data/render/mgpn33d.inc"
};
const BYTE k_mgpn43d[] = {
#include "driver/imaging/data/render/mgpn43d.inc"
};
const BYTE k_mgpn43dh[] = {
#include "driver/imaging/data/render/mgpn43dh.inc"
};
const BYTE k_mgpn43dm[] = {
#include "driver/imaging/data/render/mgpn43dm.inc"
};
const BYTE k_mgpn43dn[] = {
#include "driver/imaging/data/render/mgpn43dn.inc"
};
const BYTE k_mgpn63dh[] = {
#include "driver/imaging/data/render/mgpn63dh.inc"
};
const BYTE k_mgpn63dm[] = {
#include "driver/imaging/data/render/mgpn63dm.inc"
};
const BYTE k_mgpn63dn[] = {
#include "driver/imaging/data/render/mgpn63dn.inc"
};
const BYTE k_mgpv33d[] = {
#include "driver/imaging/data/render/mgpv33d.inc"
};
const BYTE k_mgpv43d[] = {
#include "driver/imaging/data/render/mgpv43d.inc"
};
const BYTE k_mgpv43dh[] = {
#include "driver/imaging/data/render/mgpv43dh.inc"
};
const BYTE k_mgpv43dm[] = {
#include "driver/imaging/data/render/mgpv43dm.inc"
};
const BYTE k_mgpv43dn[] = {
#include "driver/imaging/data/render/mgpv43dn.inc"
};
const BYTE k_mgpv63dh[] = {
#include "driver/imaging/data/render/mgpv63dh.inc"
};
const BYTE k_mgpv63dm[] = {
#include "driver/imaging/data/render/mgpv63dm.inc"
};
const BYTE k_mgpv63dn[] = {
#include "driver/imaging/data/render/mgpv63dn.inc"
};
const BYTE k_mipn33d[] = {
#include "driver/imaging/data/render/mipn33d.inc"
};
const BYTE k_mipn43d[] = {
#include "driver/imaging/data/render/mipn43d.inc"
};
const BYTE k_mipn63d[] = {
#include "driver/imaging/data/render/mipn63d.inc"
};
const BYTE k_mipv33d[] = {
#include "driver/imaging/data/render/mipv33d.inc"
};
const BYTE k_mipv43d[] = {
#include "driver/imaging/data/render/mipv43d.inc"
};
const BYTE k_mipv63d[] = {
#include "driver/imaging/data/render/mipv63d.inc"
};
const BYTE k_mppn33d[] = {
#include "driver/imaging/data/render/mppn33d.inc"
};
const BYTE k_mppn43d[] = {
#include "driver/imaging/data/render/mppn43d.inc"
};
const BYTE k_mppn63d[] = {
#include "driver/imaging/data/render/mppn63d.inc"
};
const BYTE k_mppv33d[] = {
#include "driver/imaging/data/render/mppv33d.inc"
};
const BYTE k_mppv43d[] = {
#include "driver/imaging/data/render/mppv43d.inc"
};
const BYTE k_mppv63d[] = {
#include "driver/imaging/data/render/mppv63d.inc"
};
const BYTE k_mtpn33d[] = {
#include "driver/imaging/data/render/mtpn33d.inc"
};
const BYTE k_mtpn43d[] = {
#include "driver/imaging/data/render/mtpn43d.inc"
};
const BYTE k_mtpn63d[] = {
#include "driver/imaging/data/render/mtpn63d.inc"
};
const BYTE k_mtpv43d[] = {
#include "driver/imaging/data/render/mtpv43d.inc"
};
const BYTE k_mtpv63d[] = {
#include "driver/imaging/data/render/mtpv63d.inc"
};

// Name, bytes and byte count of every embedded file. The position of an entry is its index into
// Parsed::tables and Parsed::ok, and findRenderTable scans in this order and returns the first
// match, so a second entry with the same name could never be found.
const RenderTableFile kFiles[] = {
    {"mcpn33d", k_mcpn33d, sizeof k_mcpn33d},
    {"mcpn43d", k_mcpn43d, sizeof k_mcpn43d},
    {"mcpn63d", k_mcpn63d, sizeof k_mcpn63d},
    {"mcpv33d", k_mcpv33d, sizeof k_mcpv33d},
    {"mcpv43d", k_mcpv43d, sizeof k_mcpv43d},
    {"mcpv63d", k_mcpv63d, sizeof k_mcpv63d},
    {"mdpn33d", k_mdpn33d, sizeof k_mdpn33d},
    {"mdpn43d", k_mdpn43d, sizeof k_mdpn43d},
    {"mdpn63d", k_mdpn63d, sizeof k_mdpn63d},
    {"mdpv33d", k_mdpv33d, sizeof k_mdpv33d},
    {"mdpv43d", k_mdpv43d, sizeof k_mdpv43d},
    {"mdpv63d", k_mdpv63d, sizeof k_mdpv63d},
    {"mgpn33d", k_mgpn33d, sizeof k_mgpn33d},
    {"mgpn43d", k_mgpn43d, sizeof k_mgpn43d},
    {"mgpn43dh", k_mgpn43dh, sizeof k_mgpn43dh},
    {"mgpn43dm", k_mgpn43dm, sizeof k_mgpn43dm},
    {"mgpn43dn", k_mgpn43dn, sizeof k_mgpn43dn},
    {"mgpn63dh", k_mgpn63dh, sizeof k_mgpn63dh},
    {"mgpn63dm", k_mgpn63dm, sizeof k_mgpn63dm},
    {"mgpn63dn", k_mgpn63dn, sizeof k_mgpn63dn},
    {"mgpv33d", k_mgpv33d, sizeof k_mgpv33d},
    {"mgpv43d", k_mgpv43d, sizeof k_mgpv43d},
    {"mgpv43dh", k_mgpv43dh, sizeof k_mgpv43dh},
    {"mgpv43dm", k_mgpv43dm, sizeof k_mgpv43dm},
    {"mgpv43dn", k_mgpv43dn, sizeof k_mgpv43dn},
    {"mgpv63dh", k_mgpv63dh, sizeof k_mgpv63dh},
    {"mgpv63dm", k_mgpv63dm, sizeof k_mgpv63dm},
    {"mgpv63dn", k_mgpv63dn, sizeof k_mgpv63dn},
    {"mipn33d", k_mipn33d, sizeof k_mipn33d},
    {"mipn43d", k_mipn43d, sizeof k_mipn43d},
    {"mipn63d", k_mipn63d, sizeof k_mipn63d},
    {"mipv33d", k_mipv33d, sizeof k_mipv33d},
    {"mipv43d", k_mipv43d, sizeof k_mipv43d},
    {"mipv63d", k_mipv63d, sizeof k_mipv63d},
    {"mppn33d", k_mppn33d, sizeof k_mppn33d},
    {"mppn43d", k_mppn43d, sizeof k_mppn43d},
    {"mppn63d", k_mppn63d, sizeof k_mppn63d},
    {"mppv33d", k_mppv33d, sizeof k_mppv33d},
    {"mppv43d", k_mppv43d, sizeof k_mppv43d},
    {"mppv63d", k_mppv63d, sizeof k_mppv63d},
    {"mtpn33d", k_mtpn33d, sizeof k_mtpn33d},
    {"mtpn43d", k_mtpn43d, sizeof k_mtpn43d},
    {"mtpn63d", k_mtpn63d, sizeof k_mtpn63d},
    {"mtpv43d", k_mtpv43d, sizeof k_mtpv43d},
    {"mtpv63d", k_mtpv63d, sizeof k_mtpv63d},
};
// Derived from kFiles, so adding or removing an entry there resizes Parsed without further edits;
// with the 45 entries above it is 45.
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

// Parsed once, in place (the views are large for a stack).
struct Parsed {
    // tables[i] is the parsed view of kFiles[i], filled by parseColorRenderTable.
    ColorRenderTable tables[kFileCount];
    // ok[i] keeps the parser's result for kFiles[i]; a table whose parse failed stays in tables
    // but findRenderTable never hands it out.
    bool ok[kFileCount];
    // Parses every file once, in kFiles order, when the single instance in parsed() is built.
    Parsed() {
        for (size_t i = 0; i < kFileCount; ++i)
            ok[i] = parseColorRenderTable(kFiles[i].bytes, kFiles[i].size, kFiles[i].name, &tables[i]);
    }
};

const Parsed& parsed() {
    // A function-local static: the language runs the constructor once, on the first call, even
    // when several threads reach it together, and every later call returns the same object, so
    // nothing is parsed until the first lookup.
    static const Parsed p;
    return p;
}

// Exact, case-sensitive comparison of two NUL-terminated strings. For "mgpn43d" against "mgpn43dh"
// the loop stops with *a at the terminator and *b at 'h', so the result is false, and a prefix
// never matches.
bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

// Hands out the unparsed file list, which lives for the whole program; count may be null when only
// the pointer is wanted.
const RenderTableFile* renderTableFiles(size_t* count) {
    if (count) *count = kFileCount;
    return kFiles;
}

const ColorRenderTable* findRenderTable(const char* name) {
    // A null name finds nothing and does not trigger parsing.
    if (!name) return nullptr;
    // The first lookup with a name parses all files, not only the one asked for.
    const Parsed& p = parsed();
    for (size_t i = 0; i < kFileCount; ++i)
        if (p.ok[i] && sameName(kFiles[i].name, name)) return &p.tables[i];
    return nullptr;
}
