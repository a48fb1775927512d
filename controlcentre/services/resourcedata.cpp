// The program's bitmap resources as bytes, for the drawing code of the
// printer graphics system (which cannot see the window system's resources).
#include "controlcentre/services/resourcebitmap.h"
#include "platform/framework/resources.h"

namespace tvn {

std::vector<BYTE> programBitmapResource(int id) {
    if (id < 1 || id > 0xFFFF) return {};
    const LPCSTR name = MAKEINTRESOURCEA(id);
    const HRSRC found = FindResourceA(kProgramModule, name, RT_BITMAP);
    if (!found) return {};
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(kProgramModule, found)));
    const DWORD size = SizeofResource(kProgramModule, found);
    if (!bytes || size == 0) return {};
    return std::vector<BYTE>(bytes, bytes + size);
}

}  // namespace tvn
