// The gallery's camera: draws a window to a PNG file of the gallery's
// folder, looks it over (inspect.h) and keeps the shot. Dialogs drawn while
// their program runs are remembered by template, so the template walk
// afterwards draws only those no program showed.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/inspect.h"

namespace gallery {

// "Align Cartridges..." as "align-cartridges": a file name's part.
std::string slug(const std::string& text);

class Camera {
public:
    explicit Camera(std::string folder) : folder_(std::move(folder)) {}

    // Draws `window` to "<program>-<name>-<caption slug>.png" and records it.
    void shoot(HWND window, const std::string& program, const std::string& name, const std::string& caption,
               const InspectOptions& options = {});
    // The same for a dialog made from the program's template `id`.
    void shootDialog(HWND window, const std::string& program, int id,
                     const InspectOptions& options = {});
    // Every page of a running property sheet, reached by a click on its tab
    // as a user reaches it; `pages` are the pages' templates in tab order.
    // A tab that cannot be seen or does not bring its page is a finding.
    void shootSheet(HWND sheet, const std::string& program, const std::vector<int>& pages,
                    const InspectOptions& options = {});
    // Every message box the program raises from now on is drawn before it
    // is answered (by a later step, or with its default answer).
    void watchMessageBoxes(const std::string& program);
    // Each dialog of these templates, shown as a modal by the program, is
    // drawn once and then left to its default answer (Cancel).
    void watchDialogs(const std::string& program, const std::vector<int>& ids);

    void markDrawn(const std::string& program, int id) { templates_.insert({program, id}); }
    bool drawn(const std::string& program, int id) const { return templates_.count({program, id}) != 0; }
    std::vector<Shot>& shots() { return shots_; }

private:
    std::string folder_;
    std::vector<Shot> shots_;
    std::set<std::pair<std::string, int>> templates_;
    std::set<std::string> files_;
    std::set<HWND> windowsDrawn_;
    int boxes_ = 0;
};

}  // namespace gallery
