// PC copy printed on the installed K3820 printer: the print stream that
// leaves the printer's port is decoded back into sheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controlcentre/services/mfpservices.h"
#include "platform/gdi/gdi.h"
#include "platform/imaging/dib.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace {

// SetUp installs the K3820 printer (an empty string from the installer means no error) and routes
// printer DCs to the spooler. A printed job therefore ends up as bytes in the USB001 port file,
// and TearDown undoes both connections.
class CopyPrint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(install::installK3820({}), "");
        printlink::connectPrinterDcsToSpooler();
        std::filesystem::create_directories(root.path() / "c" / "pics");
    }
    void TearDown() override {
        printlink::disconnect();
        registry::closeConnection();
    }
    // A page scanned at 75 dpi: white with a black bar `band` bands down.
    std::string writePage(const std::string& name, int band, int width = 300, int height = 400) {
        imaging::Picture p;
        p.width = width;
        p.height = height;
        p.xDpi = p.yDpi = 75;
        p.pixels.assign(size_t(width) * size_t(height), 255);
        // The y < height test keeps a large band inside a short page.
        for (int y = 20 * band; y < 20 * band + 10 && y < height; ++y)
            for (int x = 10; x < 60; ++x) p.pixels[size_t(y) * size_t(width) + size_t(x)] = 0;
        const std::string path = "c:\\pics\\" + name;
        EXPECT_TRUE(imaging::savePicture(p, path, imaging::Format::Bmp, 0, 8));
        return path;
    }
    // Decodes the whole port file, so it covers every job printed since the file was last removed.
    cmdstream::Stream printed() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        return cmdstream::decode(bytes);
    }
    TestRoot root;
    CMFPServices services;
};

TEST_F(CopyPrint, LastPageFirstPrintsThePagesBackwards) {
    const std::vector<std::string> pages = {writePage("a.bmp", 1), writePage("b.bmp", 3), writePage("c.bmp", 5)};
    EXPECT_EQ(services.PrintCopy(pages, 1, 3, 1.0f, false), 0);
    cmdstream::Stream forward = printed();
    ASSERT_TRUE(forward.ok) << forward.error;
    ASSERT_EQ(forward.sheets.size(), 3u);
    std::vector<uint32_t> marks;
    // The y of each sheet's first swath tells the pages apart. Pages with lower bars should give
    // larger y, so forward order rises.
    for (const auto& s : forward.sheets) marks.push_back(s.swaths.empty() ? 0 : s.swaths.front().y);
    EXPECT_LT(marks[0], marks[1]);
    EXPECT_LT(marks[1], marks[2]);
    // Removed so that the second decode sees only the second job.
    std::filesystem::remove(spooler::portFilePath(u"USB001"));
    EXPECT_EQ(services.PrintCopy(pages, 1, 3, 1.0f, true), 0);
    cmdstream::Stream backward = printed();
    ASSERT_EQ(backward.sheets.size(), 3u);
    std::vector<uint32_t> reversed;
    for (const auto& s : backward.sheets) reversed.push_back(s.swaths.empty() ? 0 : s.swaths.front().y);
    // Printing last page first yields the same sheets in exactly reverse order.
    EXPECT_EQ(reversed, (std::vector<uint32_t>{marks[2], marks[1], marks[0]}));
}

// A copy prints every page or none: a page that cannot be read (damaged,
// cut short, missing), first, between or last, in either order, takes the
// whole copy back and says so; so does a copy of no page at all.
TEST_F(CopyPrint, APageThatCannotBeReadTakesTheCopyBack) {
    // One file is text with a .jpg name, and the other is a BMP cut off after its two-byte "BM"
    // signature.
    std::ofstream(root.path() / "c" / "pics" / "bad.jpg") << "not a picture";
    std::ofstream(root.path() / "c" / "pics" / "cut.bmp") << "BM";
    const std::string a = writePage("a.bmp", 1), b = writePage("b.bmp", 3);
    const std::string bad = "c:\\pics\\bad.jpg", cut = "c:\\pics\\cut.bmp", missing = "c:\\pics\\missing.bmp";
    struct Case {
        const char* what;
        std::vector<std::string> pages;
        bool lastPageFirst;
        int result;
    } cases[] = {
        {"no page", {}, false, tvn::COPY_NO_PAGE},
        {"a damaged page first", {bad, a, b}, false, tvn::COPY_PAGE_UNREADABLE},
        {"a page of 2 bytes between", {a, cut, b}, false, tvn::COPY_PAGE_UNREADABLE},
        {"a missing page last", {a, b, missing}, false, tvn::COPY_PAGE_UNREADABLE},
        {"a missing page last, printed first", {a, b, missing}, true, tvn::COPY_PAGE_UNREADABLE},
        {"a damaged page first, printed last", {bad, a, b}, true, tvn::COPY_PAGE_UNREADABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Besides the result code, no port file may exist at all. Not one sheet of a refused copy
        // reaches the printer.
        EXPECT_EQ(services.PrintCopy(c.pages, 1, 0, 1.0f, c.lastPageFirst), c.result);
        EXPECT_FALSE(std::filesystem::exists(spooler::portFilePath(u"USB001")));
    }
    // Good pages still print afterwards, so the refusals left no state behind.
    EXPECT_EQ(services.PrintCopy({a, b}, 1, 0, 1.0f, false), 0);
    EXPECT_EQ(printed().sheets.size(), 2u);
}

TEST_F(CopyPrint, CopyThatDoesNotPrintSaysSo) {
    const std::vector<std::string> pages = {writePage("a.bmp", 2)};
    // A spooler without room for the job's spool file: no document.
    const auto spool = root.path() / "spool";
    std::filesystem::remove_all(spool);
    // A plain file where the spool folder should be leaves the job no room for its spool file.
    std::ofstream(spool) << "not a folder";
    EXPECT_EQ(services.PrintCopy(pages, 1, 0, 1.0f, false), tvn::COPY_NOT_PRINTED);
    std::filesystem::remove(spool);
    EXPECT_FALSE(std::filesystem::exists(spooler::portFilePath(u"USB001")));
    EXPECT_EQ(services.PrintCopy(pages, 1, 0, 1.0f, false), 0);
    EXPECT_EQ(printed().sheets.size(), 1u);
    // Without the printer nothing can print.
    HANDLE printer = 0;
    // Full access is needed to delete the printer through the spooler. Without it, PrintCopy must
    // answer COPY_NO_PRINTER.
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(u"Torvane K3820", &printer, &admin));
    ASSERT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    EXPECT_EQ(services.PrintCopy(pages, 1, 0, 1.0f, false), tvn::COPY_NO_PRINTER);
}

}  // namespace
