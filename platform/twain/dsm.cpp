// The TWAIN source manager "TWAIN_32.DLL": one entry, DSM_Entry. It lists
// the data sources of the machine, opens and closes them, and hands every
// triplet meant for an open source to that source's DS_Entry.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/twain/twain.h"

namespace {

// One loaded data source: its module, its DS_Entry, the identity it reported (with an Id the
// manager assigns), and whether an application has it open.
struct Source {
    HMODULE module = 0;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{};
    bool open = false;
};

// State shared by every DSM_Entry call and guarded by m. next is the MSG_GETNEXT cursor, and
// condition is what the next DAT_STATUS query reports.
struct Manager {
    std::mutex m;
    bool open = false;
    std::vector<Source> sources;
    size_t next = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

Manager& manager() {
    static Manager mgr;
    return mgr;
}

// Splits the semicolon-separated TwainSources setting and skips empty entries. Example:
// "A.DS;;B.DS" gives {A.DS, B.DS}. The loop runs until start passes the size, so a last item with
// no trailing semicolon is kept.
std::vector<std::string> sourceModules() {
    std::vector<std::string> out;
    std::string list = machine::setting("TwainSources", "K3820DS.DS");
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

// Frees every module and rewinds the cursor. The only caller first checks that no source is open.
void closeAll(Manager& mgr) {
    for (Source& s : mgr.sources) {
        if (s.module) FreeLibrary(s.module);
    }
    mgr.sources.clear();
    mgr.next = 0;
}

TW_UINT16 fail(Manager& mgr, TW_UINT16 condition) {
    mgr.condition = condition;
    return TWRC_FAILURE;
}

// Runs with mgr.m held. Opening loads each listed module and asks it for its identity, silently
// dropping modules that fail. The application gets Id 1 if it had none, and sources get Ids from 2
// upward in list order.
TW_UINT16 managerTriplet(Manager& mgr, TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_OPENDSM) {
        if (mgr.open) return fail(mgr, TWCC_SEQERROR);
        if (origin && origin->Id == 0) origin->Id = 1;
        TW_UINT32 id = 2;
        for (const std::string& name : sourceModules()) {
            Source s;
            s.module = LoadLibraryA(name.c_str());
            if (!s.module) continue;
            s.entry = procAs<DSENTRYPROC>(s.module, "DS_Entry");
            if (!s.entry || s.entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &s.identity) != TWRC_SUCCESS) {
                FreeLibrary(s.module);
                continue;
            }
            s.identity.Id = id++;
            mgr.sources.push_back(s);
        }
        mgr.open = true;
        mgr.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // Every triplet other than MSG_OPENDSM needs the manager to be open.
    if (!mgr.open) return fail(mgr, TWCC_SEQERROR);
    // Closing is refused while any source is still open.
    if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
        for (const Source& s : mgr.sources)
            if (s.open) return fail(mgr, TWCC_SEQERROR);
        closeAll(mgr);
        mgr.open = false;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        if (!data) return fail(mgr, TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = mgr.condition;
        status->Reserved = 0;
        // Reading the status clears the condition, so each condition is reported once.
        mgr.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        if (!identity) return fail(mgr, TWCC_BADVALUE);
        if (msg == MSG_GETFIRST || msg == MSG_GETNEXT) {
            // MSG_GETFIRST rewinds the cursor, and the cursor persists between calls.
            if (msg == MSG_GETFIRST) mgr.next = 0;
            if (mgr.next >= mgr.sources.size()) return TWRC_ENDOFLIST;
            *identity = mgr.sources[mgr.next++].identity;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS || msg == MSG_CLOSEDS) {
            Source* found = nullptr;
            for (Source& s : mgr.sources) {
                // Matches by Id when one is given, otherwise by product name compared over the
                // TW_STR32 length.
                if ((identity->Id && s.identity.Id == identity->Id) ||
                    (!identity->Id && !std::strncmp(s.identity.ProductName, identity->ProductName, sizeof(TW_STR32)))) {
                    found = &s;
                    break;
                }
            }
            if (!found) return fail(mgr, TWCC_NODS);
            // Opening a source that is already open, or closing one that is closed, is a sequence
            // error.
            if ((msg == MSG_OPENDS) == found->open) return fail(mgr, TWCC_SEQERROR);
            TW_UINT16 rc = found->entry(origin, dg, dat, msg, identity);
            if (rc != TWRC_SUCCESS) return fail(mgr, TWCC_OPERATIONERROR);
            found->open = msg == MSG_OPENDS;
            // On open, the caller's identity receives the manager's copy, including the Id that
            // later calls pass as dest.
            if (found->open) *identity = found->identity;
            return TWRC_SUCCESS;
        }
    }
    return fail(mgr, TWCC_BADPROTOCOL);
}

}  // namespace

// A null dest addresses the manager itself. Otherwise dest->Id must match an open source.
TWAIN_EXPORT TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF data) {
    Manager& mgr = manager();
    DSENTRYPROC entry = nullptr;
    {
        std::lock_guard<std::mutex> lk(mgr.m);
        if (!dest) return managerTriplet(mgr, origin, dg, dat, msg, data);
        for (const Source& s : mgr.sources)
            if (s.open && s.identity.Id == dest->Id) entry = s.entry;
        if (!entry) return fail(mgr, TWCC_BADDEST);
    }
    // The source is called without the manager's lock: it may pump messages.
    return entry(origin, dg, dat, msg, data);
}
