// A QEMF spool file read a page at a time gives the pages the whole stream
// splits into, and both refuse a stream whose pages do not hold together.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "outside/k3print/stream_pages.h"
#include "tests/support/testroot.h"

namespace {

void put32(std::vector<uint8_t>& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(v >> (8 * i)));
}
void record(std::vector<uint8_t>& s, uint32_t type, const std::vector<uint8_t>& data) {
    put32(s, type);
    put32(s, uint32_t(8 + data.size()));
    s.insert(s.end(), data.begin(), data.end());
}

// Three pages: the first and third bring settings, the second keeps them.
std::vector<uint8_t> threePages(std::vector<uint32_t>& starts) {
    std::vector<uint8_t> s{'Q', 'E', 'M', 'F'};
    for (int page = 0; page < 3; ++page) {
        starts.push_back(uint32_t(s.size()));
        if (page != 1) record(s, 105, std::vector<uint8_t>(348, uint8_t(0x40 + page)));
        record(s, 20 + page, std::vector<uint8_t>(4 + 8 * page, uint8_t(page)));
    }
    const uint32_t indexSize = 16 + 3 * 4;
    put32(s, 14);
    put32(s, indexSize);
    s.push_back(3), s.push_back(0), s.push_back(4), s.push_back(0);
    for (uint32_t start : starts) put32(s, start);
    put32(s, indexSize);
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
    }
}
