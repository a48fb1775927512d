// The per-process handle table for kernel objects (files, devices, events,
// mutexes, processes, sections...). Every kind of object derives from
// KernelObject; CloseHandle closes any of them. Handle values are small
// multiples of 4 from 0x100 upward, never 0 or INVALID_HANDLE_VALUE, and
// never in the ranges of window or module handles.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called by CloseHandle when its handle held the last reference: lets go
    // of what the object holds and answers FALSE, the last error set, when
    // that failed (a file whose data did not all reach the disk).
    virtual BOOL close() { return TRUE; }
};

// Registers an object and returns its new handle (0 on exhaustion).
HANDLE handleInsert(std::shared_ptr<KernelObject> object);
// The object of a handle, or nullptr (the table keeps its own reference).
std::shared_ptr<KernelObject> handleLookup(HANDLE handle);

template <typename T>
std::shared_ptr<T> handleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(handleLookup(handle));
}

// Drops the handle; the object dies when the last reference goes.
// FALSE with ERROR_INVALID_HANDLE for an unknown handle, and FALSE with
// the object's error when its close failed (the handle is gone either way).
BOOL CloseHandle(HANDLE handle);
// Number of open handles (for leak checks in tests).
size_t openHandleCount();
