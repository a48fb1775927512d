// Checks of chosen file names, and the W forms of boxes and choosers.
#include "platform/framework/choosers.h"

#include <filesystem>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"

namespace {

// A drive prefix such as "C:" or a leading slash or backslash counts as rooted; "docs\\a.txt" does
// not.
bool rooted(const std::string& p) {
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// Everything before the last separator: "C:\\a\\b.txt" gives "C:\\a", "C:\\b.txt" gives "C:", and
// a bare name gives an empty text.
std::string folderOf(const std::string& p) {
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

bool existsInMachine(const std::string& windowsPath, bool folder) {
    // A path with no host form counts as missing; the error_code overloads keep filesystem errors
    // from throwing.
    auto host = machine::hostPath(windowsPath);
    std::error_code ec;
    if (!host) return false;
    return folder ? std::filesystem::is_directory(*host, ec) : std::filesystem::is_regular_file(*host, ec);
}

std::u16string wideOf(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// A W text of at most cap units (with its terminator) into a buffer.
void putWide(LPWSTR out, DWORD cap, const std::string& s) {
    if (!out || cap == 0) return;
    std::u16string w = toWide(s);
    // One unit is kept for the terminator: cap 4 and "hello" give "hel".
    size_t n = std::min<size_t>(w.size(), cap - 1);
    std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = u'\0';
}

std::string filterOf(LPCWSTR filter) {
    // Pairs of texts each ending with a 0, the list with two (at most 64 texts).
    std::string out;
    if (!filter) return out;
    const WCHAR* p = filter;
    for (int i = 0; i < 64 && *p; ++i) {
        size_t n = wcsLengthBounded(p, 1024);
        out += toUtf8(std::u16string_view(p, n));
        out += '\0';
        // A text that reached the 1024-unit bound ends the scan, since its end was not found.
        if (n == 1024) break;
        p += n + 1;
    }
    // This zero after the last text's own zero gives the double terminator.
    out += '\0';
    return out;
}

BOOL chooseWide(OPENFILENAMEW* w, bool save) {
    // Without a usable file buffer the narrow call gets null, and its result is returned.
    if (!w || !w->lpstrFile || w->nMaxFile == 0) return save ? GetSaveFileNameA(nullptr) : GetOpenFileNameA(nullptr);
    std::string initial = toUtf8(std::u16string_view(w->lpstrFile, wcsLengthBounded(w->lpstrFile, w->nMaxFile)));
    // Each UTF-16 unit becomes at most 3 UTF-8 bytes, so nMaxFile 260 gives 781 bytes with the
    // terminator; the zeroed vector keeps the copied initial name terminated.
    std::vector<char> file(static_cast<size_t>(w->nMaxFile) * 3 + 1, '\0');
    std::copy(initial.begin(), initial.end(), file.begin());
    std::vector<char> title(static_cast<size_t>(w->nMaxFileTitle) * 3 + 1, '\0');
    // These strings must live until the narrow call returns, since a holds pointers into them; an
    // absent W field stays null instead of becoming an empty text.
    std::string filter = filterOf(w->lpstrFilter), dir = toUtf8(wideOf(w->lpstrInitialDir)),
                caption = toUtf8(wideOf(w->lpstrTitle)), ext = toUtf8(wideOf(w->lpstrDefExt));
    OPENFILENAMEA a{};
    a.lStructSize = sizeof a;
    a.hwndOwner = w->hwndOwner;
    a.hInstance = w->hInstance;
    a.lpstrFilter = w->lpstrFilter ? filter.c_str() : nullptr;
    a.nFilterIndex = w->nFilterIndex;
    a.lpstrFile = file.data();
    a.nMaxFile = static_cast<DWORD>(file.size());
    a.lpstrFileTitle = w->lpstrFileTitle ? title.data() : nullptr;
    a.nMaxFileTitle = static_cast<DWORD>(title.size());
    a.lpstrInitialDir = w->lpstrInitialDir ? dir.c_str() : nullptr;
    a.lpstrTitle = w->lpstrTitle ? caption.c_str() : nullptr;
    a.Flags = w->Flags;
    a.lpstrDefExt = w->lpstrDefExt ? ext.c_str() : nullptr;
    BOOL ok = save ? GetSaveFileNameA(&a) : GetOpenFileNameA(&a);
    if (!ok) return FALSE;
    std::u16string chosen = toWide(a.lpstrFile);
    // A choice too long for the caller's buffer with its terminator fails and leaves the buffer as
    // it was.
    if (chosen.size() + 1 > w->nMaxFile) return FALSE;
    putWide(w->lpstrFile, w->nMaxFile, a.lpstrFile);
    if (w->lpstrFileTitle) putWide(w->lpstrFileTitle, w->nMaxFileTitle, title.data());
    size_t slash = chosen.find_last_of(u"\\/");
    size_t name = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = chosen.find_last_of(u'.');
    w->nFileOffset = static_cast<WORD>(name);
    // Offsets count UTF-16 units of the chosen path: "C:\\d\\a.txt" gives nFileOffset 5 and
    // nFileExtension 7; with no dot after the last separator the extension offset is the path's
    // length.
    w->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < name ? chosen.size() : dot + 1);
    return TRUE;
}

}  // namespace

namespace framework::detail {

// Returns true when the chosen path is refused, after telling the user why or after the user
// declines to overwrite; it may instead append the default extension to path and accept it.
bool refuseChoice(const OPENFILENAMEA& ofn, bool save, std::string& path) {
    std::string full = path;
    // A relative name is checked against the initial folder, or the current one when none is
    // given.
    if (!rooted(full)) {
        std::string base = ofn.lpstrInitialDir && *ofn.lpstrInitialDir ? ofn.lpstrInitialDir : machine::currentDirectory();
        full = base + (base.empty() || base.back() == '\\' ? "" : "\\") + full;
    }
    const char* title = ofn.lpstrTitle && *ofn.lpstrTitle ? ofn.lpstrTitle : (save ? "Save As" : "Open");
    bool fileMust = !save && (ofn.Flags & OFN_FILEMUSTEXIST);
    bool pathMust = fileMust || (ofn.Flags & OFN_PATHMUSTEXIST);
    std::string folder = folderOf(full);
    // An empty folder or a bare drive such as "C:" is not checked.
    if (pathMust && !folder.empty() && !(folder.size() == 2 && folder[1] == ':') && !existsInMachine(folder, true)) {
        MessageBoxA(ofn.hwndOwner, (path + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(), title,
                    MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    if (fileMust && !existsInMachine(full, false)) {
        size_t name = full.find_last_of("\\/");
        // The dot search starts at the last separator, so a dot in a folder name does not count.
        bool hasExt = full.find('.', name == std::string::npos ? 0 : name) != std::string::npos;
        // With "report" missing, "report.txt" present and default extension "txt", path becomes
        // "report.txt" and is accepted.
        if (!hasExt && ofn.lpstrDefExt && *ofn.lpstrDefExt && existsInMachine(full + "." + ofn.lpstrDefExt, false)) {
            path += std::string(".") + ofn.lpstrDefExt;
            return false;
        }
        MessageBoxA(ofn.hwndOwner, (path + "\nFile not found.\nPlease verify the correct file name was given.").c_str(), title,
                    MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    // The overwrite question is asked only when saving; any answer but Yes refuses.
    if (save && (ofn.Flags & OFN_OVERWRITEPROMPT) && existsInMachine(full, false))
        return MessageBoxA(ofn.hwndOwner, (path + " already exists.\nDo you want to replace it?").c_str(), title,
                           MB_YESNO | MB_ICONEXCLAMATION) != IDYES;
    return false;
}

}  // namespace framework::detail

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::string t = toUtf8(wideOf(text)), c = toUtf8(wideOf(caption));
    // A null caption stays null, while a null text becomes an empty one.
    return MessageBoxA(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return chooseWide(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return chooseWide(ofn, true); }

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
    if (!info) return nullptr;
    // Sized for the UTF-8 bytes of a MAX_PATH display name; the name is copied back cut to
    // MAX_PATH units.
    char shown[MAX_PATH * 3] = "";
    std::string title = toUtf8(wideOf(info->lpszTitle));
    // Root, flags, callback and its lParam pass through unchanged, and the image field starts at
    // 0.
    BROWSEINFOA a{info->hwndOwner, info->pidlRoot, shown, info->lpszTitle ? title.c_str() : nullptr, info->ulFlags, info->lpfn,
                  info->lParam, 0};
    LPITEMIDLIST list = SHBrowseForFolderA(&a);
    if (list && info->pszDisplayName) putWide(info->pszDisplayName, MAX_PATH, shown);
    return list;
}

// path is taken to hold MAX_PATH units; a failed lookup leaves it empty.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
    if (!path) return FALSE;
    char narrow[MAX_PATH * 3];
    if (!SHGetPathFromIDListA(list, narrow)) {
        path[0] = u'\0';
        return FALSE;
    }
    putWide(path, MAX_PATH, narrow);
    return TRUE;
}
