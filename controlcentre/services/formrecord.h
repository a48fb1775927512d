// One record of the Control Form's design: a check box, a drawing, an ID
// bar, the note area or the corner marks, with its rectangle in
// thousandths of an inch from the page's top-left corner (y downward).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

class CFormLayout;
class FormArchive;
class LabelsFile;

namespace tvn {

enum FormRecordType : int32_t {
    FR_NONE = 0,
    FR_COPY = 1,
    FR_SCAN = 2,
    FR_FAX = 3,
    FR_FAXRES = 4,
    FR_SCANMODE = 5,
    FR_CONTRAST = 6,
    FR_COPIES = 7,
    FR_SCALE = 8,
    FR_SCANTO = 9,
    FR_FAXTO = 10,
    FR_LINE = 11,
    FR_TEXT = 12,
    FR_BOX = 13,
    FR_BITMAP = 14,
    FR_FAXCOVER = 15,
    FR_FAXFROM = 16,
    FR_BARCODE = 17,
    FR_SCANFILE = 18,
    FR_FAXNOTE = 19,
    FR_COLLATE = 20,
    FR_LANDMARK = 21,
};
constexpr int kFormRecordTypes = 22;

// The names of the program's type table, index = type.
const char* formRecordTypeName(int type);
// Check boxes: the types 1 to 10, 15, 16, 18 and 20.
bool isCheckBoxType(int type);

// The platform's logical-font record as the layout file keeps it.
struct FormFont {
    int32_t Height;
    int32_t Width;
    int32_t Escapement;
    int32_t Orientation;
    int32_t Weight;
    BYTE Italic;
    BYTE Underline;
    BYTE StrikeOut;
    BYTE CharSet;
    BYTE OutPrecision;
    BYTE ClipPrecision;
    BYTE Quality;
    BYTE PitchAndFamily;
    char FaceName[32];
};
static_assert(sizeof(FormFont) == 60 && offsetof(FormFont, Italic) == 20 && offsetof(FormFont, FaceName) == 28);

// 11 points of "Arial", all else 0.
FormFont defaultFormFont();

struct FormRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The largest page the form is printed on (8.5 by 14 inches), in
// thousandths of an inch: a record read from a layout file lies on it.
constexpr int32_t kFormPageWidth = 8500;
constexpr int32_t kFormPageLength = 14000;
bool onFormPage(const FormRect& r);

}  // namespace tvn

class CFormRecord {
public:
    explicit CFormRecord(CFormLayout* layout = nullptr);

    // One record of the layout file; its label is the next line of the labels file.
    void Serialize(FormArchive& archive, LabelsFile& labels);

    CFormLayout* layout;
    int32_t labelWidth = 0;  // leading characters of the label that fit on one line
    int32_t type = tvn::FR_NONE;
    tvn::FormRect rect;
    std::string label;
    tvn::FormFont font;
    int32_t value = 0;
    int32_t penStyle = 0;
    int darkness = 0;     // percent, set by recognition
    bool marked = false;  // set by recognition
    tvn::FormRect pictureRect;  // picture pixels, set by recognition

    // Drawing on a printer or memory context of `dpi` dots per inch (device
    // pixels, y downward: a record point is drawn at point * dpi / 1000).
    void Draw(HDC dc, int dpi);
    // The check boxes and "BARCODE".
    bool IsCheckBox() const;
    // Whether the box shows the choice of the latest settings snapshot.
    bool IsDefaultChoice() const;
    // "FAXTO" and "FAXFROM": the label is the name at position value of the
    // latest list (empty without such an entry).
    void FillListLabel();
};
