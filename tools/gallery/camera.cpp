/*
 * Draws windows to PNG files in the camera's folder and records a Shot for each, holding what
 * inspect() found. Every picture goes through shoot(): it builds a file name from program, name
 * and caption slug, makes it unique through files_, writes the picture and appends the shot, so
 * callers can amend shots_.back() right after. Dialog and sheet shots mark their template in
 * templates_, which drawn() answers. The watch methods register script steps whose matchers skip
 * windows already in windowsDrawn_.
 */
#include "tools/gallery/camera.h"

#include <filesystem>

#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/script.h"
#include "platform/framework/tab.h"
#include "platform/framework/ui.h"

namespace gallery {

// Keeps ASCII letters and digits, lowercased, and turns each run of other characters into one
// hyphen, with none at the start or end; "Align Cartridges..." gives "align-cartridges". Text with
// no letter or digit gives an empty string. The cut to 40 characters comes after the trim, so it
// can leave a hyphen at the end.
std::string slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.substr(0, 40);
}

void Camera::shoot(HWND window, const std::string& program, const std::string& name, const std::string& caption,
                   const InspectOptions& options) {
    std::string tail = slug(caption);
    // An empty slug leaves the name as "<program>-<name>" with no trailing hyphen.
    std::string stem = program + "-" + name + (tail.empty() ? "" : "-" + tail);
    // A window drawn again in another state gets a number of its own.
    std::string file = stem + ".png";
    // insert fails for a name already taken, so the second shot of one stem becomes
    // "<stem>-2.png", the third "<stem>-3.png", and so on.
    for (int n = 2; !files_.insert(file).second; ++n) file = stem + "-" + std::to_string(n) + ".png";
    framework::drawWindow(window).writePng((std::filesystem::path(folder_) / file).string());
    // The shot is appended last, so shots_.back() is this shot when shoot returns; shootSheet and
    // the message-box step rely on that.
    shots_.push_back({file, inspect(window, options), false, caption, ""});
}

void Camera::shootDialog(HWND window, const std::string& program, int id,
                         const InspectOptions& options) {
    markDrawn(program, id);
    shoot(window, program, std::to_string(id), framework::ui::text(window), options);
}

void Camera::shootSheet(HWND sheet, const std::string& program, const std::vector<int>& pages,
                        const InspectOptions& options) {
    HWND tab = GetDlgItem(sheet, framework::kTabId);
    // Without a tab control the count is 0 and the loop draws nothing.
    int count = tab ? int(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
    RECT inside{};
    GetClientRect(tab, &inside);
    // Only as many tabs as both the control and pages have are visited.
    for (int i = 0; i < count && i < int(pages.size()); ++i) {
        char title[128] = "";
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        SendMessageA(tab, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
        RECT r{};
        SendMessageA(tab, TCM_GETITEMRECT, WPARAM(i), LPARAM(&r));
        // The tab is clicked as a user would, then the sheet is asked which page is now current;
        // that page is checked after the shot.
        framework::ui::clickTab(tab, i);
        HWND page = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        markDrawn(program, pages[size_t(i)]);
        shoot(sheet, program, std::to_string(pages[size_t(i)]), title, options);
        std::vector<std::string>& findings = shots_.back().findings;
        // A tab whose rectangle reaches past either side of the tab control's client area, or has
        // no width, is reported.
        if (r.left < inside.left || r.right > inside.right || r.right <= r.left)
            findings.push_back("tab " + std::to_string(i) + " \"" + title + "\" lies outside its tab control");
        // The click must have selected tab i and left a visible current page.
        if (!page || int(SendMessageA(tab, TCM_GETCURSEL, 0, 0)) != i || !IsWindowVisible(page))
            findings.push_back("a click on tab " + std::to_string(i) + " \"" + title + "\" does not show its page");
    }
    // A tab count that differs from pages goes on the last shot; a sheet with no tabs got no shot
    // in the loop, so one of the whole sheet is taken first to carry the finding.
    if (count != int(pages.size())) {
        if (count == 0) shoot(sheet, program, "sheet", framework::ui::text(sheet), options);
        shots_.back().findings.push_back("the sheet has " + std::to_string(count) + " tabs, not " +
                                         std::to_string(pages.size()));
    }
}

void Camera::watchMessageBoxes(const std::string& program) {
    // The step is put back after each box; a box already drawn is not
    // matched again, so its loop goes on to its answer.
    framework::script().on(
        framework::ModalKind::MessageBox, [this](const framework::Modal& m) { return !windowsDrawn_.count(m.window); },
        [this, program](framework::Modal& m) {
            // The window is recorded before the shot, so this matcher, registered anew below, does
            // not take the same box again.
            windowsDrawn_.insert(m.window);
            // boxes_ is never reset, so box numbers go on rising across programs.
            shoot(m.window, program, "box" + std::to_string(++boxes_), m.caption);
            shots_.back().text = m.text;
            watchMessageBoxes(program);
        });
}

void Camera::watchDialogs(const std::string& program, const std::vector<int>& ids) {
    // A dialog drawn once is not matched again: the next step of the same
    // template waits for the next dialog.
    for (int id : ids)
        framework::script().on(
            framework::ModalKind::Dialog,
            [this, id](const framework::Modal& m) { return m.templateId == id && !windowsDrawn_.count(m.window); },
            [this, program, id](framework::Modal& m) {
                windowsDrawn_.insert(m.window);
                // shootDialog marks the template drawn, so the template walk afterwards skips it.
                shootDialog(m.window, program, id);
            });
}

}  // namespace gallery
