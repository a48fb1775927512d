/*
 * The string resources: kStringCount pairs of id and terminated text.
 */
#pragma once

#include <cstdint>

struct StringResource {
    uint32_t id;
    const char* text;
};

extern const StringResource kStrings[];
extern const unsigned kStringCount;
