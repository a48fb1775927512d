/*
 * Defines the record-type name table, the check-box and page rules and the default font, and reads
 * and writes one CFormRecord of a layout file. Storing writes the type, the rectangle, a label
 * flag and a 60-byte little-endian font block, then value, pen style and label width, and hands
 * the label to the separate labels file. Loading reverses that order, throws on an unknown type or
 * an off-page rectangle, and takes the label from the labels file only when the flag was set.
 */
#include "controlcentre/services/formrecord.h"

#include <cstring>

#include "controlcentre/services/formarchive.h"
#include "controlcentre/services/formlayout.h"

namespace tvn {

const char* formRecordTypeName(int type) {
    static const char* const names[kFormRecordTypes] = {
        "",         "COPY",     "SCAN", "FAX",    "FAXRES",  "SCANMODE", "CONTRAST", "COPIES",
        "SCALE",    "SCANTO",   "FAXTO", "LINE",  "TEXT",    "BOX",      "BITMAP",   "FAXCOVER",
        "FAXFROM",  "BARCODE",  "SCANFILE", "FAXNOTE", "COLLATE", "LANDMARK"};
    // Out-of-range types, negative ones included, get the empty name that FR_NONE also has.
    return type >= 0 && type < kFormRecordTypes ? names[type] : "";
}

bool isCheckBoxType(int type) {
    // Types 1 to 10 are one contiguous range, COPY through FAXTO, and the other check-box types
    // are listed one by one.
    return (type >= FR_COPY && type <= FR_FAXTO) || type == FR_FAXCOVER || type == FR_FAXFROM ||
           type == FR_SCANFILE || type == FR_COLLATE;
}

bool onFormPage(const FormRect& r) {
    // The bounds are inclusive, so a rectangle whose right edge is exactly 8500 still lies on the
    // page.
    auto across = [](int32_t x) { return x >= 0 && x <= kFormPageWidth; };
    auto down = [](int32_t y) { return y >= 0 && y <= kFormPageLength; };
    return across(r.left) && across(r.right) && down(r.top) && down(r.bottom);
}

FormFont defaultFormFont() {
    FormFont f;
    // Zeroing first leaves every byte that is not set below at 0, including the rest of the face
    // name and any padding.
    std::memset(&f, 0, sizeof f);
    f.Height = 110;
    std::strcpy(f.FaceName, "Arial");
    return f;
}

}  // namespace tvn

CFormRecord::CFormRecord(CFormLayout* owner) : layout(owner), font(tvn::defaultFormFont()) {}

void CFormRecord::Serialize(FormArchive& ar, LabelsFile& labels) {
    uint8_t font60[sizeof(tvn::FormFont)];
    if (ar.IsStoring()) {
        ar.PutLong(type);
        ar.PutLong(rect.left);
        ar.PutLong(rect.top);
        ar.PutLong(rect.right);
        ar.PutLong(rect.bottom);
        ar.PutLong(label.empty() ? 0 : 1);
        // The font record goes out field by field, little-endian.
        FormArchive f;
        f.PutLong(font.Height);
        f.PutLong(font.Width);
        f.PutLong(font.Escapement);
        f.PutLong(font.Orientation);
        f.PutLong(font.Weight);
        // Italic starts eight consecutive BYTE fields, so these 8 bytes cover Italic through
        // PitchAndFamily at offsets 20 to 27.
        f.PutBytes(&font.Italic, 8);
        f.PutBytes(font.FaceName, sizeof font.FaceName);
        ar.PutBytes(f.Bytes().data(), f.Bytes().size());
        ar.PutLong(value);
        ar.PutLong(penStyle);
        ar.PutLong(labelWidth);
        if (!label.empty()) labels.Add(label);
        return;
    }
    type = ar.GetLong();
    // The check throws before the rest of the record is read, so a bad type stops loading at this
    // record.
    if (type < 0 || type >= tvn::kFormRecordTypes) throw FormArchiveError("a record of an unknown type");
    rect.left = ar.GetLong();
    rect.top = ar.GetLong();
    rect.right = ar.GetLong();
    rect.bottom = ar.GetLong();
    if (!tvn::onFormPage(rect)) throw FormArchiveError("a record outside the page");
    bool hasLabel = ar.GetLong() != 0;
    ar.GetBytes(font60, sizeof font60);
    FormArchive f(std::vector<uint8_t>(font60, font60 + sizeof font60));
    font.Height = f.GetLong();
    font.Width = f.GetLong();
    font.Escapement = f.GetLong();
    font.Orientation = f.GetLong();
    font.Weight = f.GetLong();
    f.GetBytes(&font.Italic, 8);
    f.GetBytes(font.FaceName, sizeof font.FaceName);
    font.FaceName[sizeof font.FaceName - 1] = 0;  // a face name from the file always ends
    value = ar.GetLong();
    penStyle = ar.GetLong();
    labelWidth = ar.GetLong();
    // Labels are taken one after another in record order, so records must be loaded in the order
    // they were stored for each flag to pair with its own line.
    label = hasLabel ? labels.Next() : std::string();
}
