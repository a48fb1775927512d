/*
 * Decodes printer data bytes as little-endian UTF-16 up to the first zero unit; a lone trailing
 * byte is ignored.
 */
#include <vector>

#include "driverui/printer_info.h"

std::u16string textFromData(const std::vector<BYTE>& data) {
    std::u16string w;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        w.push_back(c);
    }
    return w;
}
