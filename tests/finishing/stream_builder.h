// Builds QEMF spool streams by hand for the finishing tests: the magic, a
// job information record, pages with their devmode and page-info records
// and a dummy drawing record, and the page index with its trailing size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPage {
    int devmodes = 0;         // devmode records that open the page
    uint8_t devmodeMark = 0;  // written into byte 0 of each devmode (tells them apart)
    uint32_t contentFlags = 0x10;
    uint8_t colorMatching = 1;
    uint8_t halftone = 3;
};

struct TestJob {
    int16_t copies = 1;
    uint16_t collate = 1;
    uint16_t reverse = 0;
    uint16_t duplex = 1;
    uint16_t sheet = 0;
    int fields = 1;  // per-page fields: 1 to 3
    std::vector<TestPage> pages;
};

class StreamBuilder {
public:
    // The whole stream; pageOffsets receives each page's first record offset.
    static std::vector<uint8_t> build(const TestJob& job, std::vector<uint32_t>* pageOffsets = nullptr);
    static void put32(std::vector<uint8_t>& s, uint32_t v);
    static void put16(std::vector<uint8_t>& s, uint16_t v);
    static void set32(std::vector<uint8_t>& s, size_t at, uint32_t v);
    static uint32_t get32(const uint8_t* p);
};
