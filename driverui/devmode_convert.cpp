// Conversion between devmode versions and the copy to a caller's buffer.
#include <algorithm>
#include <cstring>

#include "driverui/devmode_rules.h"

namespace {

// versionOf treats a record with dmSize 212 as version 0x400.
constexpr WORD kSize0x400 = 212;
// The header fields every side must hold to be converted.
constexpr WORD kMinPublic = offsetof(DEVMODEW, dmFields);

// The size decides first, and dmSpecVersion is used only when the size matches neither known
// value; a null record gives 0, which callers treat as unconvertible.
WORD versionOf(const DEVMODEW* dm) {
    if (!dm) return 0;
    if (dm->dmSize == kSize0x400) return 0x400;
    if (dm->dmSize == kDevmodePublicSize) return 0x401;
    return dm->dmSpecVersion;
}

}  // namespace

int ConvertDevmodeVersion(const DEVMODEW* src, DEVMODEW* dst) {
    WORD vs = versionOf(src), vd = versionOf(dst);
    if (vs == 0 || vd == 0) return -1;
    // Both sides must reach at least dmFields, or the copy below would cut into the header.
    if (src->dmSize < kMinPublic || dst->dmSize < kMinPublic) return -1;
    // The copy overwrites these fields, so dst's own values are saved first and put back after it.
    const WORD keepVersion = dst->dmDriverVersion, keepSize = dst->dmSize, keepExtra = dst->dmDriverExtra;
    size_t pub = std::min(src->dmSize, dst->dmSize);
    // memmove is used because source and destination may overlap.
    std::memmove(dst, src, pub);
    dst->dmDriverVersion = keepVersion;
    dst->dmSize = keepSize;
    dst->dmDriverExtra = keepExtra;
    dst->dmSpecVersion = vd;
    // The private part is read right after src's public part and written right after dst's. A
    // source of 220 + 100 bytes into a destination of 212 + 40 copies 212 + 40 and returns 252.
    size_t priv = std::min(src->dmDriverExtra, keepExtra);
    std::memmove(reinterpret_cast<BYTE*>(dst) + keepSize, reinterpret_cast<const BYTE*>(src) + src->dmSize, priv);
    return int(pub + priv);
}

// With no input, the whole working record is copied out. Otherwise the output header takes the
// smaller of the input's and the working record's sizes, so the conversion never writes more than
// the caller's input allows.
BOOL CopyDevmodeOut(const DriverDevmode* working, const DEVMODEW* input, DEVMODEW* output) {
    if (!working || !output) return FALSE;
    if (!input) {
        std::memmove(output, working, size_t(working->dm.dmSize) + working->dm.dmDriverExtra);
        return TRUE;
    }
    const DEVMODEW& w = working->dm;
    // Read the input's header before writing: input and output may be one record.
    const WORD inSpec = input->dmSpecVersion, inSize = input->dmSize;
    const WORD inVersion = input->dmDriverVersion, inExtra = input->dmDriverExtra;
    // The size and the spec version are taken together from the same record, so the version
    // matches the size the output claims.
    if (inSize < w.dmSize) {
        output->dmSpecVersion = inSpec;
        output->dmSize = inSize;
    } else {
        output->dmSpecVersion = w.dmSpecVersion;
        output->dmSize = w.dmSize;
    }
    if (inExtra < w.dmDriverExtra) {
        output->dmDriverVersion = inVersion;
        output->dmDriverExtra = inExtra;
    } else {
        output->dmDriverVersion = w.dmDriverVersion;
        output->dmDriverExtra = w.dmDriverExtra;
    }
    // Succeeds only when ConvertDevmodeVersion copied at least one byte.
    return ConvertDevmodeVersion(&w, output) > 0 ? TRUE : FALSE;
}
