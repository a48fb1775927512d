// The Control Form processor: the layout read from and saved to
// "FormLayout.cf" beside the program. Printing, recognition and the jobs
// of a scanned form build on it.
#pragma once

#include <string>
#include <vector>

#include "controlcentre/services/formlayout.h"
#include "controlcentre/services/formrecognizer.h"
#include "platform/base/wintypes.h"

// Results of CControlForm::Execute that its caller tells apart (the rest
// are listed there).
constexpr int kFormScanFailed = 11;
constexpr int kFormCopyPageUnreadable = 12;
constexpr int kFormFaxPageUnreadable = 13;

class CControlForm {
public:
    CControlForm() = default;
    virtual ~CControlForm();
    CControlForm(const CControlForm&) = delete;
    CControlForm& operator=(const CControlForm&) = delete;

    // Reads the layout file (others may read it meanwhile, not write it);
    // an empty file counts as loaded. Any file or format error gives false
    // and leaves the layout as it was.
    bool Load();
    // Only when loaded: writes the layout beside the file and puts it in the
    // file's place when complete, so a failed save leaves the old file.
    bool Save();
    bool IsLoaded() const { return loaded_; }

    // The value of the first marked record of the type, or the default.
    int GetMarkedValue(int type, int defaultValue) const;

    // Prepares a new form (device settings and Speed Send choices recorded
    // under a new form ID when they changed), then prints the layout on the
    // device's printer. True when the printer opened and the page printed;
    // false, with nothing printed, when the new form ID could not be saved.
    bool PrintNewForm(bool newForm);

    // Scans the form alone as one black-and-white page.
    bool Scan();
    // 0 read, 1 no picture or no landmarks, 3 no valid form ID either way up.
    int Recognize();
    // The form ID from the marked bars; on success the layout's scanned ID.
    bool CheckFormID();
    // Turns the picture by 180 degrees (white fill).
    bool RotateImage();
    // With the "Debug" setting: "c:\Windows\Desktop\Scanned Form.bmp".
    void SaveScannedImage();
    void FreeImage();
    // Takes a picture (a packed 1-bit bitmap in global memory) as scanned.
    void SetImage(HGLOBAL picture);
    HGLOBAL Image() const { return scannedImage_; }
    CFormRecognizer& Recognizer() { return recognizer_; }

    // Runs what the read form marks: 0 done, 3 an entry renamed since the
    // form was printed, 4 no pages, 5 no operation, 6 no Fax From entry,
    // 7 no Fax To entry, 8 the fax failed, 9 the copy failed, 10 the fax
    // was not sent because a group of the user's holds number 69 (the one
    // these faxes use) and no user group number is free to move it to,
    // 11 the scan to its destination failed (a sheet not scanned, a page
    // not saved, the text not recognised, the mail not sent, the menu
    // program not started): nothing is faxed or copied, and the scanned
    // pages stay in the user folder; 12 the copy was not printed because a
    // scanned page could not be read; 13 the fax was not sent because a
    // page could not be read (found before any part of it went out). A fax
    // or copy without a scan answers 8 or 9 for a scan that failed.
    int Execute();
    // 0, 3, 6, 7, 8, 10 or 13. The list of page files is left as given: the cover
    // page, when one is made, goes first only in the list that is sent.
    int ExecuteFax(std::vector<std::string>& files, bool fine, bool cover, int formId);

    // The fax cover page (8.5 by 11 inches at 200 dots per inch, 1 bit):
    // the title, the page count and date, the chosen To entries, the From
    // entry, and the note area cut out of the scanned form; saved as a new
    // temporary JPEG file whose path is `path`. False when it could not be
    // drawn or saved (no file is left then).
    bool DrawCoverPage(std::string& path, const FormFaxList& chosen, const CFormFaxEntry& from, int pageCount);
    // One row (labels in "Arial Black", values in "Arial", on the row's
    // baseline) and one rule of the cover page; nothing outside DrawCoverPage.
    void DrawCoverRow(int row, const std::string& label1, const std::string& value1, const std::string& label2,
                      const std::string& value2);
    void DrawCoverLine(int row);

    CFormLayout& Layout() { return layout_; }
    const std::string& Path() const { return path_; }

private:
    // Whether the device's printer opens and its driver gives document
    // settings (without them a copy prints nothing).
    static bool PrinterOpens();

    CFormLayout layout_;
    CFormRecognizer recognizer_;
    std::string path_;
    bool loaded_ = false;
    HGLOBAL scannedImage_ = 0;  // the scanned form's picture
    HDC coverDc_ = 0;           // the cover page being drawn
};
