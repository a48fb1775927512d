// The Control Form layout file: load and save round trips through the
// machine's files, the exact bytes of the format, form IDs issued only
// when something changed, the labels file by language, and damaged files
// (cut short, impossible counts, unknown types) refused without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/formarchive.h"
#include "controlcentre/services/programpath.h"
#include "platform/base/machine.h"
#include "tests/support/testroot.h"

using namespace tvn;

namespace {

// Each test gets a fresh TestRoot and the program path C:\TVN\tvnk3820.exe, so the layout file
// lands at C:\TVN\FormLayout.cf, which is folder()/FormLayout.cf on the host. Load and Save are
// then checked against the bytes on the disk.
class ControlFormFile : public ::testing::Test {
protected:
    void SetUp() override {
        tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
        std::filesystem::create_directories(folder());
    }
    void TearDown() override {
        tvn::setProgramPath("");
        // LabelsByLanguageThenPrimaryThenEnglish sets UserLanguage to 0c07. Clearing it keeps the
        // next test on the -0409 labels file that an empty setting gives.
        machine::setSetting("UserLanguage", "");
    }
    std::filesystem::path folder() { return root.path() / "c" / "TVN"; }
    std::filesystem::path layoutFile() { return folder() / "FormLayout.cf"; }
    std::vector<uint8_t> bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void putText(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    // An empty layout file: loads as an empty layout.
    void startEmpty(CControlForm& form) {
        // An empty file is enough for Load to succeed, while a missing file makes it fail.
        put(layoutFile(), {});
        ASSERT_TRUE(form.Load());
    }
    // A small design with a check box group, a text and the corner marks.
    void design(CFormLayout& l) {
        // Five records in this order: the text, two FR_COPIES with values 1 and 2, the box and the
        // landmark. First/Next read them back in this order. Only the three non-empty labels reach
        // the labels file.
        CFormRecord* t = l.AddRecord(FR_TEXT, {100, 200, 3000, 400}, "Control Form", 0);
        t->labelWidth = 12;
        t->font.Weight = 700;
        l.AddRecord(FR_COPIES, {500, 1000, 700, 1200}, "1", 1);
        l.AddRecord(FR_COPIES, {800, 1000, 1000, 1200}, "2", 2);
        CFormRecord* box = l.AddRecord(FR_BOX, {0, 0, 8000, 10500}, "", 3);
        box->penStyle = 2;
        l.AddRecord(FR_LANDMARK, {250, 250, 8250, 10750}, "", 1);
    }
    // Splits each value into four bytes, low byte first. For example, 301 (0x12D) becomes 2D 01 00
    // 00.
    static std::vector<uint8_t> le(std::initializer_list<int32_t> values) {
        std::vector<uint8_t> out;
        for (int32_t v : values)
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return out;
    }

    TestRoot root;
};

TEST_F(ControlFormFile, MissingFileFailsEmptyFileLoads) {
    CControlForm form;
    EXPECT_FALSE(form.Load());
    // Save refuses when nothing was loaded, and it creates no file.
    EXPECT_FALSE(form.Save());  // not loaded
    EXPECT_FALSE(std::filesystem::exists(layoutFile()));
    startEmpty(form);
    EXPECT_EQ(form.Path(), "C:\\TVN\\FormLayout.cf");
    EXPECT_TRUE(form.Layout().Records().empty());
}

TEST_F(ControlFormFile, LayoutWithoutListsHasTheExactBytesAndNoFormIds) {
    CControlForm form;
    startEmpty(form);
    form.Layout().AddRecord(FR_FAXTO, {1, 2, 3, 4}, "", 7);
    ASSERT_TRUE(form.Save());
    // The patch table below puts the record count at offset 4 and the type at 12, followed by the
    // rectangle. So this single record runs from offset 8 to 104, which is 96 bytes.
    std::vector<uint8_t> expected = le({301, 1, 0, FR_FAXTO, 1, 2, 3, 4, 0});
    FormFont f = defaultFormFont();
    const uint8_t* fp = reinterpret_cast<const uint8_t*>(&f);
    // The font block is 60 bytes. The test expects 110 and four zeros in the first 20 bytes, then
    // bytes 20 to 60 of defaultFormFont exactly as they lie in memory.
    std::vector<uint8_t> font = le({110, 0, 0, 0, 0});
    font.insert(font.end(), fp + 20, fp + 60);
    expected.insert(expected.end(), font.begin(), font.end());
    // The record's value 7 closes the record. Zero counts follow for the lists and snapshots,
    // since none was added.
    for (auto v : le({7, 0, 0, /*to lists*/ 0, 1, /*from lists*/ 0, 0, /*snapshots*/ 0, /*L*/ 0}))
        expected.push_back(v);
    EXPECT_EQ(bytes(layoutFile()), expected);
    // With no list or snapshot, the save has nothing to identify, so no form ID is issued.
    EXPECT_EQ(form.Layout().LastFormId(), 0);
    // No labels: an empty labels file for the user's language.
    EXPECT_EQ(bytes(folder() / "FormLayout.cf-0409"), std::vector<uint8_t>{});
    // A successful save leaves no .new mirror behind.
    EXPECT_FALSE(std::filesystem::exists(folder() / "FormLayout.cf.new"));
}

TEST_F(ControlFormFile, RoundTripKeepsRecordsListsSnapshotsAndIssuesOneFormId) {
    {
        CControlForm form;
        startEmpty(form);
        CFormLayout& l = form.Layout();
        design(l);
        l.AddToList({{3, "Office"}, {61, "Both"}});
        l.AddFromList({{12, "Home"}});
        FormSettings s;
        s.contrast = 4;
        s.collate = 1;
        l.AddSnapshot(s);
        ASSERT_TRUE(form.Save());
        // The first save with lists and a snapshot issues form ID 1.
        EXPECT_EQ(l.LastFormId(), 1);
        // Printing again with the same choices issues no new form ID.
        l.AddToList({{3, "OFFICE"}, {61, "both"}});
        l.AddFromList({{12, "Home"}});
        l.AddSnapshot(s);
        EXPECT_FALSE(l.Changed());
        ASSERT_TRUE(form.Save());
        EXPECT_EQ(l.LastFormId(), 1);
    }
    // There is one CRLF-ended line per non-empty label, in record order. The box's empty label
    // takes no line.
    EXPECT_EQ(bytes(folder() / "FormLayout.cf-0409"),
              (std::vector<uint8_t>{'C', 'o', 'n', 't', 'r', 'o', 'l', ' ', 'F', 'o', 'r', 'm', '\r', '\n', '1', '\r',
                                    '\n', '2', '\r', '\n'}));
    CControlForm form;
    ASSERT_TRUE(form.Load());
    CFormLayout& l = form.Layout();
    ASSERT_EQ(l.Records().size(), 5u);
    const CFormRecord* t = l.First();
    EXPECT_EQ(t->type, FR_TEXT);
    EXPECT_EQ(t->label, "Control Form");
    EXPECT_EQ(t->labelWidth, 12);
    EXPECT_EQ(t->font.Weight, 700);
    EXPECT_STREQ(t->font.FaceName, "Arial");
    EXPECT_EQ(t->rect.right, 3000);
    EXPECT_EQ(l.Next()->label, "1");
    ASSERT_EQ(l.RecordsOf(FR_COPIES).size(), 2u);
    EXPECT_EQ(l.RecordsOf(FR_COPIES)[1]->value, 2);
    EXPECT_EQ(l.RecordsOf(FR_BOX)[0]->penStyle, 2);
    EXPECT_EQ(l.RecordsOf(FR_BOX)[0]->label, "");
    EXPECT_EQ(l.LastFormId(), 1);
    FormFaxList to;
    // GetToList returns 0 and fills the list for an issued form ID. For ID 2, not yet issued, it
    // returns 2, as shown at 329.
    ASSERT_EQ(l.GetToList(to, 1), 0);
    EXPECT_EQ(to, (FormFaxList{{3, "Office"}, {61, "Both"}}));
    EXPECT_EQ(to[1].name, "Both");
    FormFaxList from;
    // -1 is accepted and here yields the list of form 1, the only form.
    ASSERT_EQ(l.GetFromList(from, -1), 0);
    EXPECT_EQ(from[0].speedNumber, 12);
    EXPECT_EQ(l.GetToList(to, 2), 2);  // no such form
    EXPECT_EQ(l.GetSnapshot(1).contrast, 4);
    EXPECT_EQ(l.GetSnapshot(1).collate, 1);
    // An unknown snapshot number reads as default FormSettings.
    EXPECT_EQ(l.GetSnapshot(9), FormSettings{});

    // A changed list: a second form ID; the first form still reads its own.
    l.AddToList({{3, "Office"}});
    ASSERT_TRUE(form.Save());
    CControlForm again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Layout().LastFormId(), 2);
    ASSERT_EQ(again.Layout().GetToList(to, 1), 0);
    EXPECT_EQ(to.size(), 2u);
    ASSERT_EQ(again.Layout().GetToList(to, 2), 0);
    EXPECT_EQ(to.size(), 1u);
    EXPECT_EQ(again.Layout().FormIds().at(2).snapshot, 1);
}

TEST_F(ControlFormFile, LabelsByLanguageThenPrimaryThenEnglish) {
    {
        CControlForm form;
        startEmpty(form);
        design(form.Layout());
        ASSERT_TRUE(form.Save());
    }
    // Removed so that each case below controls the only labels file present.
    std::filesystem::remove(folder() / "FormLayout.cf-0409");
    machine::setSetting("UserLanguage", "0c07");
    const struct {
        const char* file;  // the one labels file present
        const char* first;
    } cases[] = {{"FormLayout.cf-0c07", "Steuerformular"}, {"FormLayout.cf-0007", "Formular"},
                 {"FormLayout.cf-0409", "Control Form"}, {nullptr, "Missing!"}};
    for (const auto& c : cases) {
        for (const char* n : {"FormLayout.cf-0c07", "FormLayout.cf-0007", "FormLayout.cf-0409"})
            std::filesystem::remove(folder() / n);
        if (c.file) putText(folder() / c.file, std::string(c.first) + "\r\n1\r\n2\r\n");
        CControlForm form;
        ASSERT_TRUE(form.Load());
        EXPECT_EQ(form.Layout().First()->label, c.first) << (c.file ? c.file : "none");
        // The box had no label line, so it stays empty whichever file is used.
        EXPECT_EQ(form.Layout().RecordsOf(FR_BOX)[0]->label, "");
    }
}

TEST_F(ControlFormFile, FaxEntryNamesEndAtTheLineFeed) {
    CControlForm form;
    startEmpty(form);
    form.Layout().AddToList({{5, "Plain name"}, {6, "Two\nlines"}});
    ASSERT_TRUE(form.Save());
    CControlForm back;
    ASSERT_TRUE(back.Load());
    FormFaxList to;
    ASSERT_EQ(back.Layout().GetToList(to, -1), 0);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].name, "Plain name");
    // The line feed inside the name comes back as a space, so the two-line name cannot spill into
    // the next entry.
    EXPECT_EQ(to[1].name, "Two lines");
}

TEST_F(ControlFormFile, DamagedFilesAreRefusedAndChangeNothing) {
    {
        CControlForm form;
        startEmpty(form);
        design(form.Layout());
        form.Layout().AddToList({{3, "Office"}});
        form.Layout().AddSnapshot(FormSettings{});
        ASSERT_TRUE(form.Save());
    }
    const std::vector<uint8_t> good = bytes(layoutFile());
    CControlForm form;
    ASSERT_TRUE(form.Load());
    // Cut short at every length.
    for (size_t n = 1; n < good.size(); ++n) {
        put(layoutFile(), std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        EXPECT_FALSE(form.Load()) << n;
    }
    // Failed loads keep the layout loaded before them.
    EXPECT_EQ(form.Layout().Records().size(), 5u);  // the loaded layout stays
    // Counts larger than the file, an unknown record type, a first record
    // (type at 12, then left, top, right, bottom) off the 8.5 by 14 inch page.
    const struct {
        size_t offset;
        int32_t value;
    } patches[] = {{4, 0x7FFFFFFF}, {4, -1},       {12, 22},   {12, -3},         {8 + 5 * 96 + 4, 100000000},
                   {16, INT32_MAX}, {20, INT32_MIN}, {24, -1}, {28, 14001},      {16, 8501}};
    for (const auto& p : patches) {
        std::vector<uint8_t> bad = good;
        // Writes the patch value little-endian over the four bytes at the offset.
        for (int i = 0; i < 4; ++i) bad[p.offset + size_t(i)] = uint8_t(uint32_t(p.value) >> (8 * i));
        put(layoutFile(), bad);
        EXPECT_FALSE(form.Load()) << p.offset;
    }
    // A form-ID table that claims more forms than the file holds.
    std::vector<uint8_t> bad = good;
    // The count sits 12 bytes before the final four-byte field. Setting its two low bytes to 0xFF
    // raises it to at least 65535.
    size_t last = bad.size() - 4 - 12;
    bad[last] = 0xFF;
    bad[last + 1] = 0xFF;
    put(layoutFile(), bad);
    EXPECT_FALSE(form.Load());
    // The good bytes load again, which shows that each earlier refusal came from its patch.
    put(layoutFile(), good);
    EXPECT_TRUE(form.Load());
}

TEST_F(ControlFormFile, FailedSaveLeavesTheOldFile) {
    CControlForm form;
    startEmpty(form);
    design(form.Layout());
    ASSERT_TRUE(form.Save());
    const std::vector<uint8_t> before = bytes(layoutFile());
    // A folder with the mirror's name blocks the .new file that the save writes first. The old
    // layout file is therefore never touched.
    std::filesystem::create_directories(folder() / "FormLayout.cf.new");  // the mirror cannot be made
    form.Layout().AddRecord(FR_LINE, {0, 0, 10, 10}, "", 1);
    form.Layout().AddSnapshot(FormSettings{});
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(bytes(layoutFile()), before);
    // The form ID the failed save would have issued is not taken.
    EXPECT_EQ(form.Layout().LastFormId(), 0);
    EXPECT_TRUE(form.Layout().Changed());
    std::filesystem::remove(folder() / "FormLayout.cf.new");
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(form.Layout().LastFormId(), 1);
    EXPECT_FALSE(form.Layout().Changed());
}

TEST_F(ControlFormFile, MarkedRecords) {
    CControlForm form;
    startEmpty(form);
    design(form.Layout());
    CFormLayout& l = form.Layout();
    // With no record of the type marked, the default 9 comes back. Otherwise the marked record's
    // value is returned.
    EXPECT_EQ(form.GetMarkedValue(FR_COPIES, 9), 9);
    l.RecordsOf(FR_COPIES)[1]->marked = true;
    EXPECT_EQ(form.GetMarkedValue(FR_COPIES, 9), 2);
    EXPECT_EQ(l.FindMarked(FR_COPIES), l.RecordsOf(FR_COPIES)[1]);
    // Given a start record, the search continues after it. The only marked record is that start,
    // so nullptr comes back.
    EXPECT_EQ(l.FindMarked(FR_COPIES, l.RecordsOf(FR_COPIES)[1]), nullptr);
    EXPECT_STREQ(formRecordTypeName(FR_LANDMARK), "LANDMARK");
    EXPECT_TRUE(isCheckBoxType(FR_COLLATE));
    EXPECT_FALSE(isCheckBoxType(FR_BARCODE));
}

}  // namespace
