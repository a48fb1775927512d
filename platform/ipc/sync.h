// Events and mutexes, named (machine-wide) or unnamed (this process), and
// the waits on them, on the machine clock (virtual in tests: a wait with a
// time-out advances virtual time as it polls, like Sleep).
//
//   HANDLE ev = CreateEventA(nullptr, FALSE /*auto-reset*/, FALSE, "AnimTray");
//   if (GetLastError() == ERROR_ALREADY_EXISTS) ...another process made it...
//   SetEvent(ev);
//   switch (WaitForSingleObject(ev, 100)) { case WAIT_OBJECT_0: ...; case WAIT_TIMEOUT: ...; }
//   CloseHandle(ev);
//
//   HANDLE mx = CreateMutexA(nullptr, TRUE, "K3820Setup");   // owned by this thread
//   ReleaseMutex(mx);
//
// Names are case-sensitive; a "Global\" or "Local\" prefix is ignored.
// A mutex whose owner thread or process died is handed to the next waiter
// with WAIT_ABANDONED. Process handles (platform/ipc/process.h) are
// waitable too. A named object lives while any live process holds a handle.
// On the real clock a waiter wakes as soon as an event is set or a mutex
// freed anywhere on the machine (it sleeps on a shared change count), and
// looks again at least every millisecond for what changes unannounced.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/wintypes.h"

constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the waiters present now (we have no queued waiters: for an
// auto-reset event this is SetEvent followed by a reset once a waiter took it
// or at once when none was waiting, i.e. the event ends non-signalled).
BOOL PulseEvent(HANDLE event);

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, LPCSTR name);
HANDLE CreateMutexW(void* attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with
// ERROR_INVALID_HANDLE for a handle that cannot be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// WAIT_OBJECT_0 + i (WAIT_ABANDONED + i) of the first object signalled, or,
// with waitAll, WAIT_OBJECT_0 once all are signalled together.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Every object a wait can be made on.
class WaitableObject : public KernelObject {
public:
    // Takes the object when it is signalled (resetting an auto-reset
    // event, owning a mutex): WAIT_OBJECT_0 or WAIT_ABANDONED; else WAIT_TIMEOUT.
    virtual DWORD tryWait() = 0;
    // Signalled now, without taking it.
    virtual bool isSignalled() = 0;
};

namespace ipc {
// One step of a polling wait: a short real pause, and one millisecond of
// virtual time when the machine clock is virtual.
void waitPause();
bool clockIsVirtual();
}  // namespace ipc
