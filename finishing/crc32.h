// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value
// 0xFFFFFFFF, result complemented), used to tell page devmodes apart.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32Of(const uint8_t* data, size_t size);
