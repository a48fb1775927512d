// Splits a whole QEMF stream into its pages by the page index at its end,
// each with the settings record that opens it (or the previous page's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StreamPage {
    uint32_t offset;             // first record after the page's settings records
    uint32_t size;
    const uint8_t* devmode;      // the page's settings when they changed, else nullptr
};

bool splitStreamPages(const std::vector<uint8_t>& stream, std::vector<StreamPage>& pages);
