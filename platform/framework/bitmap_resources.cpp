// Raw and bitmap resources per module, loading bitmaps, module file names.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unistd.h>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/resources.h"

namespace {

// Error codes FindResourceA sets when a lookup fails.
constexpr DWORD kResourceTypeNotFound = 1813;
constexpr DWORD kResourceNameNotFound = 1814;
// Resource handles are handed out counting up from this value, one per newly registered key.
constexpr HRSRC kFirstResource = 0x62000001;

// One registered resource; bytes is shared so that registering again can swap in new data while
// the handle stays the same.
struct Resource {
    HINSTANCE module;
    int type;
    int id;
    std::shared_ptr<std::vector<BYTE>> bytes;
};

// Registry shared by every function here and guarded by m: byKey maps (module, type, id) to a
// handle and byHandle maps it back, both filled together by registerResource; files holds names
// given by registerModuleFile.
struct Resources {
    std::mutex m;
    std::map<std::tuple<HINSTANCE, int, int>, HRSRC> byKey;
    std::map<HRSRC, Resource> byHandle;
    HRSRC next = kFirstResource;
    std::map<HMODULE, std::string> files;
};
// A function-local static, so the registry is built on first use.
Resources& resources() {
    static Resources r;
    return r;
}

// Writes the low byte first: v = 40 with 4 bytes appends 0x28, 0, 0, 0.
void putLe(std::vector<BYTE>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Builds the 40-byte BITMAPINFOHEADER of an uncompressed DIB whose positive height makes it
// bottom-up; the fields add to 4 + 4 + 4 + 2 + 2 + 6 × 4 = 40 bytes.
std::vector<BYTE> dibHeader(int width, int height, int bpp, size_t colours) {
    std::vector<BYTE> d;
    putLe(d, 40, 4);
    putLe(d, static_cast<uint32_t>(width), 4);
    putLe(d, static_cast<uint32_t>(height), 4);
    putLe(d, 1, 2);
    putLe(d, static_cast<uint32_t>(bpp), 2);
    putLe(d, 0, 4);  // BI_RGB
    // Rows are padded to whole 4-byte words: width 5 at 24 bits is (120 + 31) / 32 * 4 = 16 bytes.
    size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32 * 4;
    putLe(d, static_cast<uint32_t>(stride * static_cast<size_t>(height)), 4);
    putLe(d, 3780, 4);  // 96 dots an inch
    putLe(d, 3780, 4);
    putLe(d, static_cast<uint32_t>(colours), 4);
    putLe(d, 0, 4);
    return d;
}

}  // namespace

namespace framework::gdi {

// Gives the number of an integer resource, the decimal value of a "#nnn" name, and -1 for anything
// else, such as a plain text name or a lone "#"; "#12" gives 12.
int resourceIdOf(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (name[0] != '#') return -1;
    int v = 0;
    for (const char* p = name + 1; *p; ++p) {
        // Any non-digit ends with -1, as does a value that has passed 0xFFFF before the next
        // digit.
        if (*p < '0' || *p > '9' || v > 0xFFFF) return -1;
        v = v * 10 + (*p - '0');
    }
    return name[1] ? v : -1;
}

// Returns how many bytes of a registered resource remain from p to its end, or SIZE_MAX when p
// lies in none of them: with 100 bytes and p 30 bytes in, it gives 70. The scan covers every
// resource under the lock.
size_t knownExtent(const void* p) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    const BYTE* b = static_cast<const BYTE*>(p);
    for (auto& [h, res] : r.byHandle) {
        const BYTE* begin = res.bytes->data();
        if (b >= begin && b < begin + res.bytes->size()) return static_cast<size_t>(begin + res.bytes->size() - b);
    }
    return SIZE_MAX;
}

}  // namespace framework::gdi

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Name and type both go through resourceIdOf, so every text name becomes -1.
    int id = framework::gdi::resourceIdOf(name), kind = framework::gdi::resourceIdOf(type);
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    auto it = r.byKey.find({module, kind, id});
    if (it == r.byKey.end()) {
        // A type that is not a number reports the type as missing; any other miss reports the
        // name.
        SetLastError(kind < 0 ? kResourceTypeNotFound : kResourceNameNotFound);
        return 0;
    }
    return it->second;
}

// The data handle is the resource's own: the bytes live until the resource
// is registered again with other bytes.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    return r.byHandle.count(resource) ? static_cast<HGLOBAL>(resource) : 0;
}

LPVOID LockResource(HGLOBAL data) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    auto it = r.byHandle.find(static_cast<HRSRC>(data));
    // A handle not in the registry, including the 0 from a failed LoadResource, gives nullptr.
    return it == r.byHandle.end() ? nullptr : it->second.bytes->data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    auto it = r.byHandle.find(resource);
    return it == r.byHandle.end() ? 0 : static_cast<DWORD>(it->second.bytes->size());
}

// The registry keeps every resource, so nothing is freed and the result is FALSE.
BOOL FreeResource(HGLOBAL) { return FALSE; }

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    // RT_BITMAP resolves to type 2 through resourceIdOf, the type registerBitmap uses.
    HRSRC res = FindResourceA(module, name, RT_BITMAP);
    if (!res) return 0;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
    auto pixels = framework::gdi::decodePackedDib(data, SizeofResource(module, res));
    if (!pixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return framework::gdi::addObject(framework::gdi::Bitmap{pixels, 32});
}

// Picks the name in order: one given by registerModuleFile; for a non-null module its moduleName,
// put under the system directory when it has no backslash; for a null module the running program's
// own file name as an .exe in the system directory.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::string path;
    {
        auto& r = resources();
        std::lock_guard<std::mutex> hold(r.m);
        if (auto it = r.files.find(module); it != r.files.end()) path = it->second;
    }
    if (path.empty() && module) {
        std::string name = moduleName(module);
        if (name.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = name.find('\\') != std::string::npos ? name : machine::systemDirectory() + "\\" + name;
    }
    if (path.empty()) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink does not terminate its output, so the length n bounds the copy; on failure the
        // name falls back to "program".
        std::string base = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("program");
        // Keeps the part after the last '/': /usr/bin/game gives game, so the path becomes the
        // system directory, a backslash and game.exe; with no '/', npos + 1 wraps to 0 and the
        // whole text stays.
        base = base.substr(base.find_last_of('/') + 1);
        path = machine::systemDirectory() + "\\" + base + ".exe";
    }
    // A null or zero-sized buffer returns 0 without setting an error.
    if (!buffer || size == 0) return 0;
    // A path exactly as long as the buffer is cut too, since the terminator needs room: size 8 and
    // a 12-character path copy 7 characters and a zero, then return 8.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    // On success the count leaves out the terminator.
    return static_cast<DWORD>(path.size());
}

namespace framework {

void registerResource(HINSTANCE module, int type, int id, std::vector<BYTE> bytes) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    if (auto it = r.byKey.find({module, type, id}); it != r.byKey.end()) {
        // Registered again: the resource keeps its handle and takes the new
        // bytes in place of the old, as a module loaded anew would. The same
        // bytes again change nothing, so what LockResource handed out stays.
        Resource& known = r.byHandle.at(it->second);
        if (*known.bytes != bytes) known.bytes = std::make_shared<std::vector<BYTE>>(std::move(bytes));
        return;
    }
    // New key: the next handle is taken and both maps are filled so that each leads to the other.
    auto data = std::make_shared<std::vector<BYTE>>(std::move(bytes));
    HRSRC h = r.next++;
    r.byHandle[h] = Resource{module, type, id, data};
    r.byKey[{module, type, id}] = h;
}

// Type 2 is what RT_BITMAP resolves to, so LoadBitmapA finds bitmaps registered here.
void registerBitmap(HINSTANCE module, int id, std::vector<BYTE> packedDib) { registerResource(module, 2, id, std::move(packedDib)); }

// Packs top-down, row-major pixels into a 24-bit packed DIB, header then rows; it returns empty
// for a non-positive size or too few pixels.
std::vector<BYTE> makeDib(int width, int height, const std::vector<uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
    std::vector<BYTE> d = dibHeader(width, height, 24, 0);
    size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // A DIB with positive height stores its bottom row first, so rows are written from height - 1
    // up to 0.
    for (int y = height - 1; y >= 0; --y) {
        size_t start = d.size();
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // The low byte goes first, and a 24-bit DIB reads it as blue, so 0xFF0000 comes out
            // red.
            d.push_back(static_cast<BYTE>(p));
            d.push_back(static_cast<BYTE>(p >> 8));
            d.push_back(static_cast<BYTE>(p >> 16));
        }
        // Pads the row with zeros to the stride dibHeader assumed: width 5 is 15 bytes padded to
        // 16.
        d.resize(start + stride, 0);
    }
    return d;
}

// Like makeDib for 8-bit pixels that index table; the table must hold 1 to 256 colours and follows
// the header at 4 bytes each, its fourth byte 0.
std::vector<BYTE> makeDib8(int width, int height, const std::vector<uint32_t>& table, const std::vector<BYTE>& indices) {
    if (width <= 0 || height <= 0 || table.empty() || table.size() > 256 ||
        indices.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    std::vector<BYTE> d = dibHeader(width, height, 8, table.size());
    for (uint32_t c : table) {
        d.push_back(static_cast<BYTE>(c));
        d.push_back(static_cast<BYTE>(c >> 8));
        d.push_back(static_cast<BYTE>(c >> 16));
        d.push_back(0);
    }
    // One byte per pixel, padded to 4: width 5 gives 8 bytes a row.
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    for (int y = height - 1; y >= 0; --y) {
        size_t start = d.size();
        for (int x = 0; x < width; ++x) d.push_back(indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
        d.resize(start + stride, 0);
    }
    return d;
}

// Replaces any earlier name for module; GetModuleFileNameA prefers it over every other source.
void registerModuleFile(HMODULE module, const std::string& windowsPath) {
    auto& r = resources();
    std::lock_guard<std::mutex> hold(r.m);
    r.files[module] = windowsPath;
}

}  // namespace framework
