/*
 * Helpers for the platform's 16-bit and 8-bit strings: null-safe lengths, bounded copies that
 * terminate the destination whenever it has room, ASCII-only case folding and comparison, and
 * conversion between UTF-16 and UTF-8. Case rules touch only A to Z, so other letters compare by
 * code unit. Both converters replace malformed input with U+FFFD instead of failing.
 */
#include "platform/base/wstr.h"

size_t wcsLength(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Stops at cap even without a terminator, so a buffer with no null is never read past cap.
size_t wcsLengthBounded(const WCHAR* s, size_t cap) {
    if (!s) return 0;
    size_t n = 0;
    while (n < cap && s[n]) ++n;
    return n;
}

namespace {

// The bounded copy of both character widths.
template <typename Char>
size_t copyBounded(Char* dst, size_t cap, const Char* src) {
    if (!dst || cap == 0) return 0;
    size_t n = 0;
    if (src) {
        // n + 1 < cap keeps one slot for the null: cap 4 with "hello" copies "hel" and returns 3.
        while (n + 1 < cap && src[n]) {
            dst[n] = src[n];
            ++n;
        }
    }
    // A null src still writes an empty string and returns 0.
    dst[n] = 0;
    return n;
}

}  // namespace

size_t wcsCopyBounded(WCHAR* dst, size_t cap, const WCHAR* src) { return copyBounded(dst, cap, src); }

size_t strCopyBounded(char* dst, size_t cap, const char* src) { return copyBounded(dst, cap, src); }

namespace {
template <typename C>
C foldChar(C c) {
    // Only ASCII A to Z fold, so "É" and "é" stay different.
    return (c >= 'A' && c <= 'Z') ? C(c - 'A' + 'a') : c;
}
}  // namespace

int wcsCompareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = foldChar(a[i]), y = foldChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one string is a prefix of the other, the shorter sorts first: "ab" comes before "abc".
    return a.size() < b.size() ? -1 : 1;
}

bool wcsEqualNoCase(std::u16string_view a, std::u16string_view b) { return wcsCompareNoCase(a, b) == 0; }

bool strEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldChar(a[i]) != foldChar(b[i])) return false;
    return true;
}

bool wcsContains(std::u16string_view hay, std::u16string_view needle) {
    return hay.find(needle) != std::u16string_view::npos;
}

std::string toUtf8(std::u16string_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t cp = w[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x1F600, which is written as four bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string toUtf8(const WCHAR* w) { return w ? toUtf8(std::u16string_view(w, wcsLength(w))) : std::string(); }

std::u16string toWide(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A lead byte whose sequence runs past the end, a stray continuation byte, or a bad
            // follow byte each counts as one byte of U+FFFD, and decoding restarts at the next
            // byte.
            if (i + len > s.size()) {
                len = 1;
            } else {
                // 0x3F >> (len - 1) keeps the lead byte's payload bits: 5 for two bytes, 4 for
                // three, 3 for four.
                cp = c & (0x3F >> (len - 1));
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    unsigned char d = static_cast<unsigned char>(s[i + k]);
                    if ((d & 0xC0) != 0x80) ok = false;
                    cp = (cp << 6) | (d & 0x3F);
                }
                if (!ok) {
                    cp = 0xFFFD;
                    len = 1;
                }
            }
        }
        i += len;
        // Code points from 0x10000 up are split back into a surrogate pair, the inverse of the
        // join in toUtf8.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = foldChar(c);
    return out;
}

std::u16string asciiLower(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = foldChar(c);
    return out;
}
