// What a fuzz target demands of the code besides "no crash". A demand that
// does not hold ends the process with a message, so the fuzzer keeps the
// input as a finding and the corpus replay fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: demand broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
