// Process and thread identity, and whether a process is still alive.
//
//   DWORD pid = GetCurrentProcessId();            // the host pid
//   DWORD tid = GetCurrentThreadId();             // the host thread id (machine-wide unique)
//   uint64_t start = ipc::processStartTime(pid);  // 0 when the process is gone
//   bool live = ipc::processAlive(pid, start);    // false for a dead, zombie or reused pid
//
// Shared tables keep (pid, start time) pairs so an entry of a crashed
// process is seen as dead even when its pid has been given to a new one.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

namespace ipc {

// The start time of a process in clock ticks since boot (0: no such
// process, or it has ended and is only waiting to be reaped).
uint64_t processStartTime(DWORD pid);
// True while the process runs; startTime 0 skips the pid-reuse check.
bool processAlive(DWORD pid, uint64_t startTime);
// This process's start time (cached).
uint64_t selfStartTime();

}  // namespace ipc
