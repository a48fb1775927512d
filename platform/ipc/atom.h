// The global atom table, shared by every process of the machine.
//
//   ATOM a = GlobalAddAtomA("IRIS");          // 0xC000..0xFFFF; adding again counts a reference
//   GlobalFindAtomA("iris") == a;             // names compare without case
//   char buf[256]; GlobalGetAtomNameA(a, buf, sizeof buf);   // "IRIS", as first spelled
//   GlobalDeleteAtom(a);                      // 0 on success; the atom goes with its last reference
//
// "#123" names are integer atoms (1..0xBFFF) and are not stored. Names are
// at most 255 characters. ipc::registerAtom gives a permanent entry, as the
// window layer's RegisterWindowMessage needs.
#pragma once

#include "platform/base/wintypes.h"

using ATOM = WORD;

ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalAddAtomW(LPCWSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
ATOM GlobalFindAtomW(LPCWSTR name);
// Returns 0 on success, the atom itself on failure.
ATOM GlobalDeleteAtom(ATOM atom);
// Characters copied (without terminator), 0 on failure.
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);

namespace ipc {
// A permanent string atom (never deleted); 0 for an empty or too long name.
ATOM registerAtom(const WCHAR* name);
}  // namespace ipc
