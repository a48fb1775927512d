// Splits a QEMF stream into its pages by the page index at its end, each
// with the settings record that opens it (or the previous page's): a whole
// stream in memory, or a spool file read a page at a time. Both check a
// stream by the rules of the page index reader the finishing library uses.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "formats/qemf_pages.h"

struct StreamPage {
    uint32_t offset;             // first record after the page's settings records
    uint32_t size;
    const uint8_t* devmode;      // the page's settings when they changed, else nullptr
};

bool splitStreamPages(const std::vector<uint8_t>& stream, std::vector<StreamPage>& pages);

// A QEMF spool file whose pages are read one at a time, so that memory does
// not grow with the document. Opening reads the index and checks every
// page's settings records, as splitStreamPages does.
class StreamFile {
public:
    // Where a page lies in the stream: its records, and the data of its
    // last settings record (0 when it keeps the previous page's).
    using Page = qemf::IndexedPage;

    // False when the file is not a QEMF stream whose pages hold together.
    bool open(const std::string& path);
    size_t pageCount() const { return pages_.size(); }
    // Page i's records to records and, when the page brings its settings,
    // those to devmode as readSettings gives them; false when the file
    // cannot be read.
    bool readPage(size_t i, std::vector<uint8_t>& records, const uint8_t*& devmode);
    // Page i's own settings record to devmode (pointing into the reader's
    // own copy, valid until the next call), nullptr when the page brings
    // none; false when the file cannot be read.
    bool readSettings(size_t i, const uint8_t*& devmode);

private:
    bool readAt(uint64_t at, uint8_t* out, size_t size);
    std::ifstream in_;
    std::vector<Page> pages_;
    std::vector<uint8_t> settings_;
};
