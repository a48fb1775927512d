// Wide (UTF-16) string helpers. WCHAR is char16_t; every bounded copy
// always terminates its destination.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

using wstring16 = std::u16string;

// Length of a terminated wide string (0 for null).
size_t wcsLength(const WCHAR* s);
// Length bounded by cap units (no terminator needed inside the bound).
size_t wcsLengthBounded(const WCHAR* s, size_t cap);

// Copies at most cap-1 units and always terminates (cap 0 writes nothing).
// Returns the number of units copied.
size_t wcsCopyBounded(WCHAR* dst, size_t cap, const WCHAR* src);
size_t strCopyBounded(char* dst, size_t cap, const char* src);

// Case-insensitive comparison (ASCII letters fold; others compare by value).
int wcsCompareNoCase(std::u16string_view a, std::u16string_view b);
bool wcsEqualNoCase(std::u16string_view a, std::u16string_view b);
bool strEqualNoCase(std::string_view a, std::string_view b);
// True when needle occurs in hay (case-sensitive).
bool wcsContains(std::u16string_view hay, std::u16string_view needle);

// UTF-16 <-> UTF-8. Unpaired surrogates become U+FFFD; invalid UTF-8 bytes too.
std::string toUtf8(std::u16string_view w);
std::string toUtf8(const WCHAR* w);
std::u16string toWide(std::string_view s);

// Lower-case ASCII copy (used for path and name folding).
std::string asciiLower(std::string_view s);
std::u16string asciiLower(std::u16string_view s);
