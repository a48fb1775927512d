// Simple MAPI as the mail system offers it: the message, recipient and
// file records and the two calls MAPISendMail and MAPISendDocuments of
// "MAPI32.DLL" (loaded by name). Our mail system writes each message it
// sends as a standard MIME file (RFC 5322 headers, multipart/mixed with
// base64 attachments) into the outbox folder "outbox" of the machine root.
//
// The addressing dialog (MAPI_DIALOG) is the user's: what the user does
// is the machine setting "MailDialog" ("send" by default, "cancel" to
// cancel it) and the address the user adds when the message has none,
// "MailDialogTo" ("user@example.com" by default).
#pragma once

#include "platform/base/wintypes.h"

using LHANDLE = uintptr_t;
using FLAGS = ULONG;

constexpr ULONG MAPI_ORIG = 0;
constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;

constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
constexpr FLAGS MAPI_NEW_SESSION = 0x00000002;
constexpr FLAGS MAPI_DIALOG = 0x00000008;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_LOGIN_FAILURE = 3;
constexpr ULONG MAPI_E_DISK_FULL = 4;
constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
constexpr ULONG MAPI_E_NO_RECIPIENTS = 21;

struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};

struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};

struct MapiMessage {
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    FLAGS flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
};

using MAPISendMailFn = ULONG (*)(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);
using MAPISendDocumentsFn = ULONG (*)(ULONG_PTR uiParam, LPSTR delimiters, LPSTR paths, LPSTR names, ULONG reserved);

#define MAPI_EXPORT extern "C" __attribute__((visibility("default")))
MAPI_EXPORT ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);
MAPI_EXPORT ULONG MAPISendDocuments(ULONG_PTR uiParam, LPSTR delimiters, LPSTR paths, LPSTR names, ULONG reserved);
