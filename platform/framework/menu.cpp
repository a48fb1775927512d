// Menus kept per process.
#include "platform/framework/menu.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/framework/script.h"

namespace {

// One entry: its MF_ flags without MF_BYPOSITION, and a command id, or a sub-menu handle when
// MF_POPUP; separators keep no text.
struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU sub = 0;
};
// A menu's items in order; defaultPos is an index into them, or -1 for none.
struct Menu {
    std::vector<Item> items;
    int defaultPos = -1;
    bool popup = false;
};

// Recursive because locked functions call others that lock again, such as GetSystemMenu calling
// AppendMenuA and DestroyMenu calling itself.
std::recursive_mutex g_mutex;
std::map<HMENU, Menu>& menus() {
    // Each table is a function-local static built on first use; every read and change of them
    // happens under g_mutex.
    static std::map<HMENU, Menu> m;
    return m;
}
// Menu templates by module and integer resource id, filled by registerMenu.
std::map<std::pair<HINSTANCE, int>, std::vector<framework::MenuResourceItem>>& resources() {
    static std::map<std::pair<HINSTANCE, int>, std::vector<framework::MenuResourceItem>> m;
    return m;
}
// The system menu handed out for each window.
std::map<HWND, HMENU>& systemMenus() {
    static std::map<HWND, HMENU> m;
    return m;
}
std::vector<framework::PopupRecord>& popups() {
    static std::vector<framework::PopupRecord> v;
    return v;
}
// Handles are counted up from here, one per menu made.
HMENU g_next = 0x7A000000;

// Callers hold g_mutex; the pointer stays valid until that entry is erased.
Menu* find(HMENU h) {
    auto it = menus().find(h);
    return it == menus().end() ? nullptr : &it->second;
}

HMENU make(bool popup) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HMENU h = g_next++;
    // operator[] creates the empty menu under the new handle.
    menus()[h].popup = popup;
    return h;
}

// The item `item` names: by position, or by command searched through sub-menus.
Item* locate(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr, size_t* pos = nullptr) {
    // By position only the menu's own items count: position 3 of a three-item menu is not found.
    Menu* m = find(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (pos) *pos = item;
        return &m->items[item];
    }
    // By command the search is depth-first in item order: a command item matches on its id, a
    // popup is searched inside. owner and pos then name the menu that holds the item, which can be
    // a sub-menu.
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = m;
            if (pos) *pos = i;
            return &it;
        }
        if (it.sub)
            if (Item* found = locate(it.sub, item, flags, owner, pos)) return found;
    }
    return nullptr;
}

Item makeItem(UINT flags, UINT_PTR idOrSub, LPCSTR text) {
    Item it;
    // MF_BYPOSITION only says how a position was meant, so it is not kept.
    it.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) it.sub = static_cast<HMENU>(idOrSub);
    else it.id = static_cast<UINT>(idOrSub);
    if (text && !(flags & MF_SEPARATOR)) it.text = text;
    return it;
}

HMENU build(const std::vector<framework::MenuResourceItem>& items, bool popup) {
    HMENU h = make(popup);
    for (const auto& r : items) {
        // Sub-menus are built first, so their handles exist when appended; an entry with no text
        // and id 0 becomes a separator.
        if (!r.popup.empty()) AppendMenuA(h, MF_POPUP | r.flags, build(r.popup, true), r.text.c_str());
        else if (r.text.empty() && r.id == 0) AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        else AppendMenuA(h, r.flags, r.id, r.text.c_str());
    }
    return h;
}

}  // namespace

HMENU CreateMenu() { return make(false); }
HMENU CreatePopupMenu() { return make(true); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* m = find(menu);
    if (!m) return FALSE;
    // Sub-menu handles are copied out before the erase, which frees m and its items; each sub-menu
    // is then destroyed in turn.
    std::vector<HMENU> subs;
    for (const Item& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    menus().erase(menu);
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return find(menu) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* m = find(menu);
    if (!m) return FALSE;
    m->items.push_back(makeItem(flags, idOrSub, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* owner = nullptr;
    size_t pos = 0;
    // The new item goes before the one named, in whichever menu holds it; a position or command
    // not found appends to `menu` itself.
    if (!locate(menu, position, flags, &owner, &pos)) {
        Menu* m = find(menu);
        if (!m) return FALSE;
        m->items.push_back(makeItem(flags, idOrSub, text));  // past the end: appended
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + static_cast<long>(pos), makeItem(flags, idOrSub, text));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* owner = nullptr;
    size_t pos = 0;
    Item* it = locate(menu, position, flags, &owner, &pos);
    if (!it) return FALSE;
    // The handle is kept before the erase, since the item is gone after it; deleting a popup
    // destroys its sub-menu too.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + static_cast<long>(pos));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Negative, out-of-range and command positions answer 0.
    Item* it = position < 0 ? nullptr : locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return it ? it->sub : 0;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* it = position < 0 ? nullptr : locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
    // A popup or a missing item answers 0xFFFFFFFF.
    if (!it || it->sub) return 0xFFFFFFFFu;
    return it->id;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* m = find(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* it = locate(menu, item, flags);
    if (!it) return 0;
    // With a buffer, at most size - 1 characters are copied and terminated, and the count copied
    // is returned: &Open with size 3 gives &O and 2. Without one, the full length is returned.
    if (buffer && size > 0) {
        size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
        std::copy(it->text.begin(), it->text.begin() + static_cast<long>(n), buffer);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return static_cast<int>(it->text.size());
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* it = locate(menu, item, flags);
    // The stored flags as they were set, 0xFFFFFFFF for a missing item.
    return it ? it->flags : 0xFFFFFFFFu;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* m = find(menu);
    if (!m) return FALSE;
    // 0xFFFFFFFF clears the default.
    if (item == 0xFFFFFFFFu) {
        m->defaultPos = -1;
        return TRUE;
    }
    Menu* owner = nullptr;
    size_t pos = 0;
    // The item must be in this menu itself; one found by command inside a sub-menu is refused.
    if (!locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &pos) || owner != m) return FALSE;
    m->defaultPos = static_cast<int>(pos);
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* m = find(menu);
    if (!m || m->defaultPos < 0) return 0xFFFFFFFFu;
    // By command, the id of the item at the kept position is answered.
    return byPosition ? static_cast<UINT>(m->defaultPos) : m->items[static_cast<size_t>(m->defaultPos)].id;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* it = locate(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    DWORD old = it->flags & MF_CHECKED;
    // Only the MF_CHECKED bit of flags is applied; the earlier checked bit is returned.
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* it = locate(menu, item, flags);
    // -1 for a missing item; otherwise the earlier grayed and disabled bits are returned.
    if (!it) return -1;
    BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
    std::vector<framework::MenuResourceItem> items;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // Only integer resource names are looked up; a string name answers 0.
        if (!IS_INTRESOURCE(name)) return 0;
        auto it = resources().find({module, static_cast<int>(reinterpret_cast<uintptr_t>(name))});
        if (it == resources().end()) return 0;
        // The items are copied and the lock dropped before building.
        items = it->second;
    }
    return build(items, false);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = systemMenus().find(hwnd);
    // revert destroys and forgets the window's system menu and answers 0.
    if (revert) {
        if (it != systemMenus().end()) {
            DestroyMenu(it->second);
            systemMenus().erase(it);
        }
        return 0;
    }
    // An existing one is reused while it is still alive; otherwise a new popup holds one Close
    // command as its default.
    if (it != systemMenus().end() && find(it->second)) return it->second;
    HMENU h = make(true);
    AppendMenuA(h, MF_STRING, SC_CLOSE, "&Close");
    SetMenuDefaultItem(h, SC_CLOSE, FALSE);
    systemMenus()[hwnd] = h;
    return h;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu)) return FALSE;
    // The owner is told before the items are read, so it can still change them.
    if (owner && !(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(menu), 0);
    framework::PopupRecord record;
    record.owner = owner;
    record.x = x;
    record.y = y;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Menu* m = find(menu);
        if (!m) return FALSE;
        // The record keeps the top-level texts and the default position as they were when shown.
        for (const Item& it : m->items) record.items.push_back(it.text);
        record.defaultPosition = m->defaultPos;
    }
    framework::Modal modal;
    modal.kind = framework::ModalKind::PopupMenu;
    modal.owner = owner;
    // The loop runs without g_mutex held until an answer comes; the answer is taken as a command
    // id, 0 meaning none.
    framework::runModalLoop(modal, [&] { return modal.answered; }, [] {});
    UINT chosen = static_cast<UINT>(modal.answer);
    if (chosen) {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Item* it = locate(menu, chosen, MF_BYCOMMAND);
        // A command no longer in the menu, or one grayed or disabled, counts as no choice.
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) chosen = 0;
    }
    record.chosen = chosen;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        popups().push_back(record);
    }
    // With TPM_RETURNCMD the command itself is returned and nothing is posted; otherwise a choice
    // is posted to the owner as WM_COMMAND.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (!chosen) return FALSE;
    if (owner) PostMessageA(owner, WM_COMMAND, chosen, 0);
    return TRUE;
}

namespace framework {

void registerMenu(HINSTANCE module, int id, const std::vector<MenuResourceItem>& items) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A later registration replaces the items for the same module and id.
    resources()[{module, id}] = items;
}

std::vector<PopupRecord> popupsShown() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Returns a copy, so callers read it without the lock.
    return popups();
}

void clearMenuRecords() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Forgets the records of the popups shown so far.
    popups().clear();
}

}  // namespace framework
