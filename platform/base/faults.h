// Fault injection over the stand-ins' file, registry and device work, the
// way engine/faults.h does it for guarded engine calls: every such call is
// a fault point, the points are counted, and the Nth point from now fails
// as the platform would fail it (the caller sets the platform's error code
// and answers failure, having done none of the work).
//
// The points and the failure each answers:
//   Create   a file or folder created or opened for writing (CreateFile,
//            CreateDirectory, CopyFile's target, a stand-in's own file)
//                                                 -> ERROR_ACCESS_DENIED
//   Write    bytes written to a file              -> ERROR_DISK_FULL
//   Rename   a file moved or renamed into place   -> ERROR_ACCESS_DENIED
//   Close    a written file closed (CloseHandle, a stand-in's own file):
//            the handle is gone, the data may not be -> ERROR_DISK_FULL
//   Registry a registry write (set, create, delete) -> ERROR_ACCESS_DENIED
//   Device   an open, write or read on the device wire -> ERROR_GEN_FAILURE
//            (an open answers ERROR_FILE_NOT_FOUND, as for a device gone)
//
// A loop over a road: take reached() before and after one clean run; the
// difference is the road's number of fault points. Then run it again with
// failAt(n) for n = 1, 2, ... that many, failAt(0) after each.
//
// Another process is switched by its environment, read when it starts:
//   K3820_FAULT=<n>[+|!][:<kind>,<kind>...]  kinds: create write rename close
//                                            registry device (default all)
//     "+": every later point of those kinds fails too (a full disk);
//     "!": the nth point ends the process at once (SIGKILL, before the
//          point's work), as a user ending it or the power failing would:
//          no exit step runs, whatever it had made stays as it was.
//   K3820_FAULT_LOG=<host path>  the process appends "fault <kind> <what>"
//                                when the fault fires ("killed <kind>
//                                <what>" for "!"), and "points <count>"
//                                when it exits normally
// Both are removed from the environment once read, so the processes it
// starts do not inherit them.
#pragma once

namespace faults {

enum Kind : unsigned {
    Create = 1u << 0,
    Write = 1u << 1,
    Rename = 1u << 2,
    Close = 1u << 3,
    Registry = 1u << 4,
    Device = 1u << 5,
};
constexpr unsigned kAllKinds = Create | Write | Rename | Close | Registry | Device;

// The nth fault point from now (1 = the next one) of the given kinds fails;
// with andAfter every later point of those kinds fails too (a full disk).
// failAt(0) lifts the fault.
void failAt(unsigned nth, unsigned kinds = kAllKinds, bool andAfter = false);

// Fault points of the given kinds reached since the process started.
unsigned long reached(unsigned kinds = kAllKinds);

// How many points have failed since the last failAt.
unsigned long failures();

// Called at each fault point: counts it and answers true when this call
// must fail. `what` names the call for the fault log ("WriteFile").
bool hit(Kind kind, const char* what);

// The kind's name as K3820_FAULT spells it ("write").
const char* kindName(Kind kind);

}  // namespace faults
