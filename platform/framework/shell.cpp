// Tray host, help and sound records, choosers and string tables.
#include "platform/framework/shell.h"
#include "platform/framework/choosers.h"
#include "platform/base/machine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace {

// One mutex guards every table in this file: the tray state, the help and sound records, the
// string table and the set of live item lists. std::mutex is not recursive, so loadString and the
// tray post run outside any held lock.
std::mutex g_mutex;

// Icons are keyed by (window, id), so two windows may use the same id. calls counts every message
// code received, including failed and unknown ones. When available is false, every call fails
// after it has been counted.
struct TrayState {
    std::map<std::pair<HWND, UINT>, framework::tray::Icon> icons;
    std::map<DWORD, int> calls;
    bool available = true;
};
// These tables are function-local statics, built on first use, so no other file's static
// initialisation can reach them before they exist.
TrayState& trayHost() {
    static TrayState t;
    return t;
}
std::vector<framework::HelpRecord>& helps() {
    static std::vector<framework::HelpRecord> v;
    return v;
}
std::vector<framework::SoundRecord>& sounds() {
    static std::vector<framework::SoundRecord> v;
    return v;
}
std::map<std::pair<HINSTANCE, UINT>, std::string>& strings() {
    static std::map<std::pair<HINSTANCE, UINT>, std::string> m;
    return m;
}
// Holds the addresses of the ItemIdList objects handed out by SHBrowseForFolderA. CoTaskMemFree
// and SHGetPathFromIDListA use it to tell those lists from any other pointer.
std::set<const void*>& lists() {
    static std::set<const void*> s;
    return s;
}
// Set by chooseFile and read back by CommDlgExtendedError.
DWORD g_dialogError = 0;

// Stops at the first NUL or after cap characters, so a buffer with no terminator still gives a
// string. "abc" with cap 2 gives "ab".
std::string boundedText(const CHAR* s, size_t cap) {
    size_t n = 0;
    while (n < cap && s[n]) ++n;
    return std::string(s, n);
}

}  // namespace

// The address of this object is the item list handed out; it holds only the chosen folder's path.
struct ItemIdList {
    std::string path;
};

BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TrayState& t = trayHost();
    // The count is taken before any check, so refused calls and unknown codes still show in
    // calls().
    ++t.calls[message];
    // The struct must reach at least up to dwState, which covers hWnd through szTip. A smaller
    // cbSize, a null pointer or a switched-off host fails.
    if (!t.available || !data || data->cbSize < offsetof(NOTIFYICONDATAA, dwState)) return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto it = t.icons.find(key);
    // Copies only the fields whose NIF_ flag is set. A NIM_MODIFY with just NIF_TIP therefore
    // leaves the icon and the callback as they were.
    auto fill = [&](framework::tray::Icon& icon) {
        if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
        if (data->uFlags & NIF_TIP) icon.tip = boundedText(data->szTip, sizeof data->szTip);
        if (data->uFlags & NIF_MESSAGE) icon.callbackMessage = data->uCallbackMessage;
    };
    switch (message) {
    case NIM_ADD: {
        // Adding an existing (window, id) fails instead of replacing it, and the window must
        // exist.
        if (it != t.icons.end() || !IsWindow(data->hWnd)) return FALSE;
        framework::tray::Icon icon;
        icon.hwnd = data->hWnd;
        icon.id = data->uID;
        fill(icon);
        t.icons[key] = icon;
        return TRUE;
    }
    case NIM_MODIFY:
        if (it == t.icons.end()) return FALSE;
        fill(it->second);
        return TRUE;
    case NIM_DELETE:
        if (it == t.icons.end()) return FALSE;
        t.icons.erase(it);
        return TRUE;
    default: return FALSE;
    }
}

namespace framework::tray {

std::vector<Icon> icons() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Icon> v;
    for (auto& [k, icon] : trayHost().icons) v.push_back(icon);
    return v;
}

int calls(DWORD message) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = trayHost().calls.find(message);
    return it == trayHost().calls.end() ? 0 : it->second;
}

void setAvailable(bool available) {
    std::lock_guard<std::mutex> lock(g_mutex);
    trayHost().available = available;
}

void reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    trayHost() = TrayState{};
}

// The callback is read under the lock, and the lock is released before PostMessageA. An icon whose
// callback is still 0 (never given NIF_MESSAGE) returns false without posting.
bool click(HWND hwnd, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = trayHost().icons.find({hwnd, id});
        if (it == trayHost().icons.end() || !it->second.callbackMessage) return false;
        callback = it->second.callbackMessage;
    }
    return PostMessageA(hwnd, callback, id, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

}  // namespace framework::tray

BOOL WinHelpA(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data) {
    framework::HelpRecord r;
    r.hwnd = hwnd;
    r.file = file ? file : "";
    r.command = command;
    r.data = data;
    // Reads the caller's (id, topic) list up to the first 0 id, which is not recorded, and reads
    // at most 512 pairs. {101, 5, 102, 6, 0} records (101,5) and (102,6).
    if ((command == HELP_CONTEXTMENU || command == HELP_WM_HELP) && data) {
        const auto* p = reinterpret_cast<const DWORD*>(data);
        for (int i = 0; i < 512 && p[0]; ++i, p += 2) r.pairs.emplace_back(p[0], p[1]);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    helps().push_back(std::move(r));
    return TRUE;
}

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    sounds().push_back({sound ? sound : "", flags});
    return TRUE;
}

namespace framework {

// Returns a copy taken under the lock, so later calls do not change what the caller holds.
std::vector<HelpRecord> helpCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return helps();
}

std::vector<SoundRecord> soundsPlayed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return sounds();
}

void clearShellRecords() {
    std::lock_guard<std::mutex> lock(g_mutex);
    helps().clear();
    sounds().clear();
}

}  // namespace framework

namespace {

// Clears the error first, so a cancel reports 0. A null struct, a null name buffer or a zero size
// fails at once.
BOOL chooseFile(OPENFILENAMEA* ofn, framework::ModalKind kind) {
    g_dialogError = 0;
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_dialogError = 0xFFFF;  // CDERR_DIALOGFAILURE
        return FALSE;
    }
    framework::Modal m;
    m.kind = kind;
    m.owner = ofn->hwndOwner;
    m.text = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    m.caption = boundedText(ofn->lpstrFile, ofn->nMaxFile);  // the initial name
    m.flags = ofn->Flags;
    // A choice the dialog refuses (a missing file or folder, a file not to be
    // replaced) keeps the dialog open for the next answer.
    do {
        m.answered = false;
        m.path.clear();
        // Each pass runs the modal loop until the script answers. No answer, or an empty path, is
        // a cancel, and the result is FALSE with error 0.
        framework::runModalLoop(m, [&] { return m.answered; }, [] {});
        if (!m.answered || m.path.empty()) return FALSE;
    } while (framework::detail::refuseChoice(*ofn, kind == framework::ModalKind::FileSave, m.path));
    // The buffer needs room for the path and its terminator: a 10-character path needs nMaxFile of
    // at least 11.
    if (m.path.size() + 1 > ofn->nMaxFile) {
        g_dialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, m.path.c_str(), m.path.size() + 1);
    // For "C:\d\a.txt" the last slash is at 4, so nFileOffset = 5, and the dot is at 6, so
    // nFileExtension = 7. With no dot, or a dot only before the name, nFileExtension points at the
    // terminating NUL.
    size_t slash = m.path.find_last_of("\\/");
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = m.path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(name);
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < name ? m.path.size() : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        std::string title = m.path.substr(name);
        // The title is cut to nMaxFileTitle - 1 characters and is always terminated.
        size_t n = std::min(title.size(), static_cast<size_t>(ofn->nMaxFileTitle - 1));
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return chooseFile(ofn, framework::ModalKind::FileOpen); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return chooseFile(ofn, framework::ModalKind::FileSave); }
DWORD CommDlgExtendedError() { return g_dialogError; }

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
    if (!info) return nullptr;
    framework::Modal m;
    m.kind = framework::ModalKind::Folder;
    m.owner = info->hwndOwner;
    m.text = info->lpszTitle ? info->lpszTitle : "";
    m.flags = info->ulFlags;
    framework::runModalLoop(m, [&] { return m.answered; }, [] {});
    // Paths of MAX_PATH characters or more are refused. Any list handed out can then be copied
    // into the MAX_PATH buffer that SHGetPathFromIDListA takes.
    if (!m.answered || m.path.empty() || m.path.size() >= MAX_PATH) return nullptr;
    if (info->pszDisplayName) {
        size_t slash = m.path.find_last_of("\\/");
        // The display name is the last path component, or the whole path when it has no separator.
        std::string shown = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
        std::memcpy(info->pszDisplayName, shown.c_str(), shown.size() + 1);
    }
    // Registered in lists() so that CoTaskMemFree deletes it as an ItemIdList and
    // SHGetPathFromIDListA accepts it.
    auto* list = new ItemIdList{m.path};
    std::lock_guard<std::mutex> lock(g_mutex);
    lists().insert(list);
    return list;
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path) {
    if (!path) return FALSE;
    // The path is emptied first, so every failure after this point leaves "". Only a list found in
    // lists() is read.
    path[0] = '\0';
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!list || !lists().count(list)) return FALSE;
    }
    std::memcpy(path, list->path.c_str(), list->path.size() + 1);
    return TRUE;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    if (!path) return FALSE;
    path[0] = '\0';
    // Only these two CSIDL values are mapped. Any other fails with an empty path.
    const char* key = csidl == CSIDL_PERSONAL ? "PersonalFolder" : csidl == CSIDL_MYPICTURES ? "MyPicturesFolder" : nullptr;
    if (!key) return FALSE;
    std::string folder = machine::setting(key, "");
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.empty() || folder.size() >= MAX_PATH) return FALSE;
    auto host = machine::hostPath(std::string_view(folder));
    if (!host) return FALSE;
    std::error_code ec;
    if (create) std::filesystem::create_directories(*host, ec);  // each missing level, as the shell does
    // Errors from create_directories are ignored. The folder counts only if it is a directory
    // afterwards. Without create, the folder's existence is not checked.
    if (create && !std::filesystem::is_directory(*host, ec)) return FALSE;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}

void ILFree(LPITEMIDLIST list) { CoTaskMemFree(list); }

// A registered item list is deleted as an ItemIdList. Any other non-null block goes to std::free
// after the lock is released.
void CoTaskMemFree(void* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = lists().find(block);
        if (it != lists().end()) {
            lists().erase(it);
            delete static_cast<ItemIdList*>(block);
            return;
        }
    }
    std::free(block);
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string s = framework::loadString(module, id);
    // Copies at most size - 1 characters and returns the count. With size 4, "Hello" gives "Hel"
    // and 3; a missing string gives 0 and "".
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

namespace framework {

// Registering the same (module, id) again replaces the earlier text.
void registerString(HINSTANCE module, UINT id, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    strings()[{module, id}] = text;
}

std::string loadString(HINSTANCE module, UINT id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = strings().find({module, id});
    return it == strings().end() ? std::string() : it->second;
}

}  // namespace framework
