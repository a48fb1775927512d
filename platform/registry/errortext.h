// The platform's system message texts (FormatMessage with
// FORMAT_MESSAGE_FROM_SYSTEM) for the error codes the registry, security
// and file calls answer.
#pragma once

#include "platform/base/wintypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD LANG_USER_DEFAULT = 0x0400;

// Writes the text (terminated, cut to size - 1) and answers its length;
// 0 with ERROR_MR_MID_NOT_FOUND for a code without a text. Only
// FORMAT_MESSAGE_FROM_SYSTEM is served.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
