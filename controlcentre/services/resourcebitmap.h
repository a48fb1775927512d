// A bitmap resource of the program drawn into a printer drawing context:
// the bitmap made for the target from the resource's header, colour table
// and bits, selected into a memory context compatible with the target, so
// that it can be copied (stretched) onto the target.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace tvn {

// The module handle the program's resources are registered under.
constexpr HINSTANCE kProgramModule = 0x4FFF0008;

// The packed bitmap (header, colour table, bits) of the program's bitmap
// resource `id`; empty when there is none.
std::vector<BYTE> programBitmapResource(int id);

}  // namespace tvn

class CResourceBitmap {
public:
    CResourceBitmap() = default;
    ~CResourceBitmap();
    CResourceBitmap(const CResourceBitmap&) = delete;
    CResourceBitmap& operator=(const CResourceBitmap&) = delete;

    // Finds the bitmap resource, makes its bitmap for the target and a
    // memory context holding it. False for a missing or malformed resource
    // (nothing is kept then).
    bool Load(HDC target, int resourceId);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The memory context holding the bitmap (0 before a successful Load).
    HDC MemoryDC() const { return memory_; }

private:
    void release();

    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t bitmap_ = 0;     // the bitmap made from the resource
    HDC memory_ = 0;
    uint32_t oldBitmap_ = 0;  // what the memory context held before
};
