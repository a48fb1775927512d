// The W forms of message boxes and choosers (texts converted to and from
// the framework's UTF-8), and the checks a file chooser makes of the
// chosen name against the machine's files before it lets the choice go:
// OFN_FILEMUSTEXIST (an open chooser; the default extension is tried too),
// OFN_PATHMUSTEXIST, OFN_OVERWRITEPROMPT (a save chooser asks). A refused
// choice shows the platform's message box (recorded and answered by the
// script like any) and the chooser stays for the script's next answer;
// with none it is cancelled.
#pragma once

#include "platform/framework/msgbox.h"
#include "platform/framework/shell.h"

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
};
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;  // MAX_PATH characters
    LPCWSTR lpszTitle;
    UINT ulFlags;
    void* lpfn;
    LPARAM lParam;
    int iImage;
};
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);

namespace framework::detail {
// True when the chooser refuses `path` (after telling the user); the path
// may gain the default extension.
bool refuseChoice(const OPENFILENAMEA& ofn, bool save, std::string& path);
}  // namespace framework::detail
