// Module resources besides strings, dialogs, menus, icons and cursors:
// bitmaps and raw resources of any type, registered per module and id, and
// version tables compiled into a program or module.
//
//   framework::registerBitmap(module, 500, framework::makeDib(16, 16, pixels));
//   HBITMAP b = LoadBitmapA(module, MAKEINTRESOURCEA(500));
//   HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(500), RT_BITMAP);
//   const void* dib = LockResource(LoadResource(module, r));   // SizeofResource(module, r) bytes
//
//   framework::VersionTable v{{1, 2, 0, 7}, {1, 2, 0, 0}, {{"FileVersion", "1.20.7"}}};
//   framework::registerVersion("tvnk3820.exe", v);
//   DWORD size = GetFileVersionInfoSizeA(path, &handle);  // path's file name "tvnk3820.exe"
//   GetFileVersionInfoA(path, 0, size, block.data());
//   VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length);
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/paint.h"

using HRSRC = uint32_t;
inline LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
inline LPCSTR RT_RCDATA = MAKEINTRESOURCEA(10);
inline LPCSTR RT_VERSION = MAKEINTRESOURCEA(16);

// A name is an id (MAKEINTRESOURCEA) or "#<id>"; 0 when the module has none.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
// A bitmap resource as a bitmap object (0 for a missing or malformed one).
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);

// The file of a module: a path registered for it; a loaded module's name in
// the system folder; for 0, the program's file in the system folder. The
// length copied, the buffer's size when it is too small (truncated, ended).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52 && offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);

// The size of the file's version block (0 with ERROR_RESOURCE_TYPE_NOT_FOUND
// when it has no version table); *handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle);
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD length, LPVOID data);
// "\\" the fixed record; "\\StringFileInfo\\<language>\\<name>" a string
// (length in characters with the terminator); "\\VarFileInfo\\Translation"
// the language and code page words. Names compare without case.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* out, UINT* length);

namespace framework {

// Registers a resource of a module; registering the same module, type and
// id again replaces it (same handle, the new bytes: a pointer LockResource
// gave out for the old bytes ends then, unless the bytes are the same), so
// memory stays flat however often a program registers its resources.
void registerResource(HINSTANCE module, int type, int id, std::vector<BYTE> bytes);
// A packed DIB: BITMAPINFOHEADER, colour table, rows.
void registerBitmap(HINSTANCE module, int id, std::vector<BYTE> packedDib);
// A 24-bit packed DIB (bottom row first, as files keep it) from 0x00RRGGBB
// pixels given top row first.
std::vector<BYTE> makeDib(int width, int height, const std::vector<uint32_t>& pixels);
// The same with 8 bits a pixel over a colour table (0x00RRGGBB entries).
std::vector<BYTE> makeDib8(int width, int height, const std::vector<uint32_t>& table, const std::vector<BYTE>& indices);
void registerModuleFile(HMODULE module, const std::string& windowsPath);

struct VersionTable {
    WORD fileVersion[4] = {1, 0, 0, 0};
    WORD productVersion[4] = {1, 0, 0, 0};
    std::vector<std::pair<std::string, std::string>> strings;  // "FileVersion", "ProductName"...
    std::string language = "040904B0";
};
// The version table of a file, found by its file name without folder (case-insensitive).
void registerVersion(const std::string& fileName, const VersionTable& table);

}  // namespace framework
