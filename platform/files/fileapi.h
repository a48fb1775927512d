// Files on the machine's drives: CreateFile/ReadFile/WriteFile and the
// rest, over host files under the machine root (Windows paths are
// translated by machine::hostPath). Device paths ("\\.\NAME" and
// "\\?\...") are handed to the device opener that the device layer
// registers, so one CreateFile serves files and devices alike.
//
// Sharing follows the platform inside one process: a file opened without
// FILE_SHARE_DELETE cannot be deleted while the handle is open, and a
// second open that the first one's share mode does not allow fails with
// ERROR_SHARING_VIOLATION.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/maxpath.h"
#include "platform/base/wintypes.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// An object a handle can read, write and control. Files implement it here;
// the device layer implements it for device paths.
class IoObject : public KernelObject {
public:
    virtual BOOL read(void* buffer, DWORD count, DWORD* done) = 0;
    virtual BOOL write(const void* buffer, DWORD count, DWORD* done) = 0;
    // Device control requests; plain files refuse them.
    virtual BOOL control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
    // Position and size; devices refuse them.
    virtual DWORD seek(LONG distance, LONG* high, DWORD method);
    virtual DWORD size(DWORD* high);
    virtual BOOL flush() { return TRUE; }
};

// The device opener gets the whole device path ("\\.\MeskEcp1") and the
// access and share arguments, and answers an object or nullptr with the
// last error set.
using DeviceOpener = std::function<std::shared_ptr<IoObject>(const std::string& path, DWORD access, DWORD share)>;
void setDeviceOpener(DeviceOpener opener);

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL FlushFileBuffers(HANDLE file);

BOOL DeleteFileA(const char* name);
BOOL DeleteFileW(const WCHAR* name);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists);
BOOL MoveFileA(const char* from, const char* to);
BOOL MoveFileW(const WCHAR* from, const WCHAR* to);
BOOL CreateDirectoryA(const char* name, void* security);
BOOL CreateDirectoryW(const WCHAR* name, void* security);
BOOL RemoveDirectoryA(const char* name);
DWORD GetFileAttributesA(const char* name);
DWORD GetFileAttributesW(const WCHAR* name);

// Temporary directory with a trailing backslash ("C:\TEMP\"); answers the
// length written, or the size needed when the buffer is too small.
DWORD GetTempPathA(DWORD size, char* buffer);
DWORD GetTempPathW(DWORD size, WCHAR* buffer);
// Makes "<dir>\<first three letters of prefix><hex>.TMP", creating the empty
// file when unique is 0; answers the number used, 0 on failure.
UINT GetTempFileNameA(const char* dir, const char* prefix, UINT unique, char* buffer);
UINT GetTempFileNameW(const WCHAR* dir, const WCHAR* prefix, UINT unique, WCHAR* buffer);
