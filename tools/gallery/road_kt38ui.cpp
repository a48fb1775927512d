// KT38UI's sheets as the spooler runs them for the printer: the three
// document pages as they open, the Custom Size, Envelope and Web dialogs
// their buttons open (an envelope chosen first, so its button is on), and
// the printer sheet's page.
#include <vector>

#include "driverui/devmode_rules.h"
#include "driverui/sheet_ids.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/script.h"
#include "platform/framework/tab.h"
#include "platform/framework/ui.h"
#include "platform/spooler/spooler.h"
#include "tools/gallery/roads.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "kt38ui";
constexpr int kEnvelopeRow = 12;  // the first envelope of the paper list

HWND page(HWND sheet, int index) {
    framework::ui::clickTab(GetDlgItem(sheet, framework::kTabId), index);
    return HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

void onDocumentSheet(Camera& camera, HWND sheet) {
    camera.shootSheet(sheet, kProgram, {IDD_PAGE_PAPER, IDD_PAGE_COLOR, IDD_PAGE_OPTIONS});
    HWND paper = page(sheet, 0);
    framework::ui::click(GetDlgItem(paper, IDC_CUSTOM));
    framework::ui::selectComboItem(GetDlgItem(paper, IDC_PAPER), kEnvelopeRow);
    camera.shoot(sheet, kProgram, std::to_string(IDD_PAGE_PAPER), "envelope chosen");
    HWND options = page(sheet, 2);
    framework::ui::click(GetDlgItem(options, IDC_ENVELOPE));
    framework::ui::click(GetDlgItem(options, IDC_WEB));
}

void onSheet(Camera& camera, const std::vector<int>* pages, HWND sheet) {
    if (pages) camera.shootSheet(sheet, kProgram, *pages);
    else onDocumentSheet(camera, sheet);
}

}  // namespace

void runDriverSheets(Camera& camera, SimulatedMachine&) {
    framework::script().reset();
    camera.watchMessageBoxes(kProgram);
    camera.watchDialogs(kProgram, {IDD_CUSTOM_SIZE, IDD_ENVELOPE, IDD_WEB});
    static const std::vector<int> kPrinterPages{IDD_PAGE_PRINTER};
    // The document sheets come first, then the printer sheet.
    bool printerSheet = false;
    for (const std::vector<int>* pages : {static_cast<const std::vector<int>*>(nullptr), &kPrinterPages})
        framework::script().on(
            framework::ModalKind::Dialog,
            [pages, &printerSheet](const framework::Modal&) { return printerSheet == (pages != nullptr); },
            [&camera, pages](framework::Modal& m) { onSheet(camera, pages, m.window); });
    const std::u16string name = u"Torvane K3820";
    HANDLE printer = 0;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.c_str(), &printer, &access)) {
        camera.shots().push_back({kProgram, {"the printer cannot be opened"}});
        framework::script().reset();
        return;
    }
    LONG size = DocumentPropertiesW(0, printer, name.c_str(), nullptr, nullptr, 0);
    std::vector<BYTE> devmode(size > 0 ? size_t(size) : sizeof(DEVMODEW));
    DocumentPropertiesW(0, printer, name.c_str(), reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr,
                        DM_PROMPT | DM_COPY);
    printerSheet = true;
    PrinterProperties(0, printer);
    ClosePrinter(printer);
    framework::script().reset();
}

}  // namespace gallery
