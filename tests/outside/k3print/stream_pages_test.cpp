// A QEMF spool file read a page at a time gives the pages the whole stream
// splits into, and both refuse a stream whose pages do not hold together.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "formats/qemf_records.h"
#include "outside/k3print/stream_pages.h"
#include "tests/support/testroot.h"

namespace {

void record(std::vector<uint8_t>& s, uint32_t type, const std::vector<uint8_t>& data) {
    appendU32(s, type);
    appendU32(s, uint32_t(kQemrHeaderSize + data.size()));
    s.insert(s.end(), data.begin(), data.end());
}

// Three pages: the first and third bring settings, the second keeps them;
// each then holds one drawing record of its own size.
std::vector<uint8_t> threePages(std::vector<uint32_t>& starts) {
    namespace px = qemf::pageindex;
    constexpr uint32_t kDrawing[3] = {EMR_SETROP2, EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN};
    std::vector<uint8_t> s(std::begin(kQemfMagic), std::end(kQemfMagic));
    for (int page = 0; page < 3; ++page) {
        starts.push_back(uint32_t(s.size()));
        if (page != 1) record(s, QEMR_DEVMODE, std::vector<uint8_t>(kDriverDevmodeSize, uint8_t(0x40 + page)));
        record(s, kDrawing[page], std::vector<uint8_t>(4 + 8 * page, uint8_t(page)));
    }
    constexpr uint16_t kStride = 4;  // entries of the page start alone
    const uint32_t indexSize = px::kFixedSize + 3 * kStride;
    appendU32(s, QEMR_PAGEINDEX);
    appendU32(s, indexSize);
    appendU16(s, 3);
    appendU16(s, kStride);
    for (uint32_t start : starts) appendU32(s, start);
    appendU32(s, indexSize);
    return s;
}

std::string written(const TestRoot& root, const char* name, const std::vector<uint8_t>& s) {
    std::string path = (root.path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    return path;
}

}  // namespace

TEST(StreamPages, AFileReadPageByPageGivesTheWholeStreamsPages) {
    TestRoot root;
    std::vector<uint32_t> starts;
    const std::vector<uint8_t> s = threePages(starts);
    std::vector<StreamPage> pages;
    ASSERT_TRUE(splitStreamPages(s, pages));
    ASSERT_EQ(pages.size(), 3u);
    StreamFile file;
    ASSERT_TRUE(file.open(written(root, "good.qemf", s)));
    ASSERT_EQ(file.pageCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> records;
        const uint8_t* devmode = nullptr;
        ASSERT_TRUE(file.readPage(i, records, devmode)) << i;
        EXPECT_EQ(records, std::vector<uint8_t>(s.begin() + pages[i].offset, s.begin() + pages[i].offset + pages[i].size));
        ASSERT_EQ(devmode != nullptr, pages[i].devmode != nullptr) << i;
        if (devmode) {
            EXPECT_EQ(std::vector<uint8_t>(devmode, devmode + 348),
                      std::vector<uint8_t>(pages[i].devmode, pages[i].devmode + 348));
        }
    }

    // Broken streams: a first page without settings, a settings record of
    // the wrong size, an index that points past itself, a cut file.
    std::vector<std::vector<uint8_t>> broken;
    {
        std::vector<uint8_t> b = s;
        b[starts[0]] = 99;
        broken.push_back(b);
    }
    {
        std::vector<uint8_t> b = s;
        b[starts[2] + 4] = 0x60;
        broken.push_back(b);
    }
    {
        std::vector<uint8_t> b = s;
        b.at(b.size() - 8 + 1) = 0x7F;  // the last page starts past the index
        broken.push_back(b);
    }
    broken.push_back(std::vector<uint8_t>(s.begin(), s.end() - 5));
    for (size_t k = 0; k < broken.size(); ++k) {
        EXPECT_FALSE(splitStreamPages(broken[k], pages)) << k;
        EXPECT_FALSE(file.open(written(root, "broken.qemf", broken[k]))) << k;
        EXPECT_EQ(file.pageCount(), 0u) << k;  // nothing of a refused file is left to read
    }
}
