// Pool memory of the formatter: zeroed engine pool blocks under the
// formatter's tag. A failed allocation answers nullptr; a fault raised by
// the pool counts as a failure.
#pragma once

#include <cstddef>

#include "platform/engine/pool.h"

constexpr ULONG kFormatterPoolTag = poolTag('F', 'm', 't', 'r');

void* fcAlloc(size_t bytes);
void fcFree(void* block);
