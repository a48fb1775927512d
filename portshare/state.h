// Portshare's state in each process that loads it: the mappings of the
// shared sections, the port handles and wake-up events this process opened,
// and the machine lock of the tables. One instance, g_portshare; what all
// processes share lives in the sections themselves (tables.h).
#pragma once
#include <mutex>

#include "platform/base/wintypes.h"
#include "platform/ipc/machinelock.h"
#include "portshare/tables.h"

namespace portshare {

struct LibraryState {
    LibraryState();
    // Detaches the sections when the library unloads.
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // The shared sections of the current machine, mapped on first use;
    // attachLock serialises mapping and unmapping.
    std::mutex attachLock;
    PortshareTables* tables = nullptr;
    PortshareFlags* flags = nullptr;
    PortshareGuards* guards = nullptr;
    // Zeroed stand-ins handed out while the sections cannot be mapped, so
    // nothing reads through a null pointer; every export refuses its work
    // then (sectionsMapped), so they stay unused.
    PortshareTables standbyTables{};
    PortshareFlags standbyFlags{};
    PortshareGuards standbyGuards{};

    // The port handles this process opened, per entry; INVALID_HANDLE_VALUE
    // when closed (on a parallel port both hold the one shared handle).
    HANDLE readHandles[kPortEntries];
    HANDLE writeHandles[kPortEntries];

    // This process's wake-up events per entry and kind, made on first use.
    std::mutex wakeLock;
    HANDLE wakeEvents[kPortEntries][kWakeKinds] = {};

    // Serialises the steps that add, resolve or clear port entries, across
    // every process of the machine.
    ipc::MachineLock tableLock{"portshare"};
};

extern LibraryState g_portshare;

}  // namespace portshare
