// The gallery of the suite's dialogs: every picture is drawn and none shows
// a caption or text cut off, controls over each other or an empty picture;
// every message box a user can meet is among them, none shows a debug
// prefix or a host path, and the boxes of the roads that go wrong speak in
// whole sentences; and the inspection
// finds each of those faults in a dialog made to have them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/framework/dialog.h"
#include "platform/framework/picture.h"
#include "platform/framework/script.h"
#include "platform/framework/system.h"
#include "tests/support/boxvoice.h"
#include "tests/support/testroot.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/inspect.h"

namespace {

// Boxes a user meets on the roads that go wrong, which the gallery must
// draw: the program, the box's title and words of its text.
struct ExpectedBox {
    const char* program;
    const char* caption;
    const char* words;
};

const ExpectedBox kExpectedBoxes[] = {
    {"statuswindow", "Settings Cannot Be Saved", "cannot save them, because the system registry cannot be written"},
    {"statuswindow", "Settings Not Available", "because the system registry is damaged"},
    {"controlcentre", "Torvane K3820 Settings", "No pages were found in the input tray."},
    {"controlcentre", "Torvane K3820 Settings", "Send Mail failed to send message."},
    {"controlcentre", "Torvane K3820 Settings",
     "The Copy operation failed. A scanned page could not be read, so no page was printed."},
    {"controlcentre", "Torvane K3820 Settings",
     "The Fax operation failed. A scanned page could not be read, so nothing was sent."},
    {"controlcentre", "Torvane K3820 Settings", "settings cannot be saved, because the system registry cannot be"},
    {"controlcentre", "Torvane K3820 Settings", "settings cannot be read, because the system registry is damaged"},
};

// One program's windows a case, each on a machine of its own, so that the
// cases run side by side.
class GalleryOf : public ::testing::TestWithParam<std::string> {};

TEST_P(GalleryOf, EveryDialogIsDrawnWithNothingCutOffOrOverlapping) {
    TestRoot root;
    framework::script().reset();
    std::string folder = (root.path() / "gallery").string();
    std::vector<gallery::Shot> shots = gallery::drawGallery(folder, {GetParam()});
    EXPECT_FALSE(shots.empty());
    for (const gallery::Shot& s : shots) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / s.file)) << s.file;
        EXPECT_FALSE(s.fromTemplate) << s.file << ": no road of its program shows it";
        for (const std::string& f : s.findings) ADD_FAILURE() << s.file << ": " << f;
        if (!s.text.empty()) {
            EXPECT_TRUE(showsNoDebugLine(s.text, root.path())) << s.file;
        }
    }
    for (const ExpectedBox& box : kExpectedBoxes) {
        if (GetParam() != box.program) continue;
        const gallery::Shot* drawn = nullptr;
        for (const gallery::Shot& s : shots)
            if (s.caption == box.caption && s.text.find(box.words) != std::string::npos) drawn = &s;
        if (!drawn) {
            ADD_FAILURE() << "no box \"" << box.caption << "\" saying \"" << box.words << "\"";
            continue;
        }
        EXPECT_TRUE(speaksToAPerson(drawn->text, root.path())) << drawn->file;
    }
    framework::script().reset();
}

INSTANTIATE_TEST_SUITE_P(Programs, GalleryOf, ::testing::ValuesIn(gallery::galleryPrograms()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Gallery, InspectionFindsCutTextOverlapsAndEmptyPictures) {
    TestRoot root;
    InitCommonControls();
    framework::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.caption = "A caption far longer than the little dialog it is the title of";
    t.cx = 200;
    t.cy = 100;
    t.items = {{"Static", "A label far too long for the little static it is in", 10, SS_LEFT, 0, 5, 5, 40, 8},
               {"Edit", "", 11, 0, 0, 5, 20, 60, 12},
               {"Button", "Go", 12, BS_PUSHBUTTON, 0, 50, 22, 50, 14},
               {"Button", "Frame", 13, BS_GROUPBOX, 0, 0, 0, 200, 100},
               {"Static", "#9001", 14, SS_ICON, 0, 120, 40, 20, 20}};
    // An icon registered without a picture: the static has an image that shows nothing.
    constexpr HINSTANCE kModule = 0x5300;
    framework::registerIcon(kModule, 9001);
    HWND h = CreateDialogIndirectParamA(kModule, &t, 0, nullptr, 0);
    ASSERT_NE(h, 0u);
    ShowWindow(h, SW_SHOW);
    framework::drawWindow(h);
    std::vector<std::string> found = gallery::inspect(h);
    auto has = [&](const std::string& part) {
        for (const std::string& f : found)
            if (f.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("text cut off: Static 10"));
    EXPECT_TRUE(has("overlap: Edit 11 \"\" and Button 12"));
    EXPECT_TRUE(has("picture draws nothing: Static 14"));
    EXPECT_TRUE(has("caption cut off: \"A caption far longer"));
    EXPECT_EQ(found.size(), 4u) << "the group box frames the others";
    EXPECT_TRUE(gallery::inspect(h, {{{11, 12}}}).size() == 3u) << "an overlap the dialog means is left alone";
    DestroyWindow(h);
}

}  // namespace
