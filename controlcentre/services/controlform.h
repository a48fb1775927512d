// The Control Form processor: the layout read from and saved to
// "FormLayout.cf" beside the program. Printing, recognition and the jobs
// of a scanned form build on it.
#pragma once

#include <string>

#include "controlcentre/services/formlayout.h"
#include "platform/base/wintypes.h"

class CControlForm {
public:
    CControlForm() = default;
    virtual ~CControlForm() = default;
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

    CFormLayout& Layout() { return layout_; }
    const std::string& Path() const { return path_; }

private:
    CFormLayout layout_;
    std::string path_;
    bool loaded_ = false;
    HGLOBAL scannedImage_ = 0;  // the scanned form's picture
    HDC coverDc_ = 0;           // the cover page being drawn
};
