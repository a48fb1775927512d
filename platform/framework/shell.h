// The notification-area icon, WinHelp, PlaySound, the file and folder
// choosers and string tables: all recorded for tests, none blocking.
//
// The tray host keeps the icon of each (window, id) with its tip and
// callback message, counts every call and can be switched off (every call
// then fails, as with no notification area). framework::tray::click posts
// the callback a user's mouse action makes: (id, mouse message).
#pragma once

#include <string>
#include <vector>

#include "platform/base/maxpath.h"
#include "platform/framework/script.h"

// ---- Notification-area icon ----
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    UINT uTimeout;
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
};
static_assert(sizeof(NOTIFYICONDATAA) == 488);

BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data);

namespace framework::tray {
struct Icon {
    HWND hwnd = 0;
    UINT id = 0;
    HICON icon = 0;
    std::string tip;
    UINT callbackMessage = 0;
};
std::vector<Icon> icons();
// Calls made (also failed ones), by NIM_ code.
int calls(DWORD message);
void setAvailable(bool available);
void reset();
// Posts the icon's callback message with (id, mouseMessage); false when there is no such icon.
bool click(HWND hwnd, UINT id, UINT mouseMessage);
}  // namespace framework::tray

// ---- Help ----
constexpr UINT HELP_CONTEXT = 0x1;
constexpr UINT HELP_QUIT = 0x2;
constexpr UINT HELP_CONTENTS = 0x3;
constexpr UINT HELP_CONTEXTPOPUP = 0x8;
constexpr UINT HELP_CONTEXTMENU = 0xA;
constexpr UINT HELP_FINDER = 0xB;
constexpr UINT HELP_WM_HELP = 0xC;
// HELP_CONTEXTMENU and HELP_WM_HELP take `data` as a list of (control id,
// topic) pairs ending with a 0 id.
BOOL WinHelpA(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data);

// ---- Sound ----
constexpr DWORD SND_SYNC = 0x0;
constexpr DWORD SND_ASYNC = 0x1;
constexpr DWORD SND_NODEFAULT = 0x2;
constexpr DWORD SND_LOOP = 0x8;
constexpr DWORD SND_PURGE = 0x40;
constexpr DWORD SND_FILENAME = 0x20000;
// Recorded, never played (a null name stops: recorded as "").
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);

namespace framework {
struct HelpRecord {
    HWND hwnd = 0;
    std::string file;
    UINT command = 0;
    ULONG_PTR data = 0;
    std::vector<std::pair<DWORD, DWORD>> pairs;  // control id -> topic
};
struct SoundRecord {
    std::string name;
    DWORD flags = 0;
};
std::vector<HelpRecord> helpCalls();
std::vector<SoundRecord> soundsPlayed();
void clearShellRecords();
}  // namespace framework

// ---- File and folder choosers (answered by the script) ----
constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of texts, each ending with a 0, the list with two
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;  // in: the initial name; out: the chosen path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
};
// TRUE with the script's path; FALSE when cancelled (CommDlgExtendedError 0)
// or when the path does not fit (FNERR_BUFFERTOOSMALL).
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
DWORD CommDlgExtendedError();

struct ItemIdList;
using LPITEMIDLIST = ItemIdList*;
using PCIDLIST_ABSOLUTE = const ItemIdList*;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
struct BROWSEINFOA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH characters
    LPCSTR lpszTitle;
    UINT ulFlags;
    void* lpfn;
    LPARAM lParam;
    int iImage;
};
// The script's folder as an item list (free with CoTaskMemFree or ILFree), or null when cancelled.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path);  // path of MAX_PATH characters
void ILFree(LPITEMIDLIST list);
void CoTaskMemFree(void* block);

// ---- Special folders ----
constexpr int CSIDL_PERSONAL = 0x0005;    // the user's documents folder
constexpr int CSIDL_MYPICTURES = 0x0027;  // the user's picture folder
// The path (at most MAX_PATH characters, no trailing '\') of one of the
// user's special folders. The machine's settings "PersonalFolder" and
// "MyPicturesFolder" name them; a folder the machine does not name is one the
// shell cannot give (FALSE, empty path), as on systems whose shell has none.
// With `create` a named folder that does not exist yet is made.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// ---- String tables ----
// Copies string `id` of the module (at most size-1 characters); 0 and an
// empty buffer when there is none.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
namespace framework {
void registerString(HINSTANCE module, UINT id, const std::string& text);
std::string loadString(HINSTANCE module, UINT id);
}  // namespace framework
