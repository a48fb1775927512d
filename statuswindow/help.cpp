/*
 * Maps each page's control ids to help-topic numbers and passes that table to WinHelpA when a page
 * gets WM_HELP or WM_CONTEXTMENU. The table is built again on each call and ends with a 0, 0 pair.
 */
#include "statuswindow/help.h"

#include <vector>

#include "platform/framework/controls.h"
#include "platform/framework/shell.h"
#include "statuswindow/program.h"

namespace sw {

namespace {

using Pairs = std::vector<DWORD>;  // control id, topic, ..., 0, 0

// Builds the id/topic pairs for the page as a new vector ending in 0, 0. An unknown page gives
// only the end pair.
Pairs pairsOf(HelpPage page, bool contextMenu) {
    switch (page) {
    case HelpPage::Status: {
        Pairs p{1011, 9, 1027, 2, 1018, 8, 1026, 7, 1023, 7, 1024, 7, 1025, 7, 1021, 7, 1022, 7, 1019, 7};
        // These three controls are added only for the right-button list, so F1 on them finds no
        // pair here.
        if (contextMenu) p.insert(p.end(), {1020, 7, 1028, 7, 1044, 7});
        p.insert(p.end(), {0, 0});
        return p;
    }
    case HelpPage::Cartridge:
        return {1002, 22, 1003, 23, 1004, 24, 1005, 25, 1006, 18, 1039, 11, 1040, 11, 1041, 11, 1042, 11, 0, 0};
    case HelpPage::Options: return {1006, 12, 1007, 13, 1008, 14, 1009, 15, 1010, 20, 1013, 21, 1046, 28, 0, 0};
    }
    return {0, 0};
}

}  // namespace

bool onPageHelp(HelpPage page, UINT message, WPARAM wParam, LPARAM lParam) {
    // For WM_HELP the lParam points to a HELPINFO, and a zero lParam is left unhandled.
    if (message == WM_HELP && lParam) {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        Pairs pairs = pairsOf(page, false);
        WinHelpA(HWND(info->hItemHandle), helpFile().c_str(), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs.data()));
        return true;
    }
    if (message == WM_CONTEXTMENU) {
        Pairs pairs = pairsOf(page, true);
        // For WM_CONTEXTMENU the wParam is the window that was clicked, and help opens for that
        // window.
        WinHelpA(HWND(wParam), helpFile().c_str(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(pairs.data()));
        return true;
    }
    return false;
}

}  // namespace sw
