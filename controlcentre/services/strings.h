// The string-table texts that the control centre's services use: registry
// key and value names (the settings pages load the same ids), printer and
// file names. The program's string table holds these texts under the same
// ids; servicesString answers them for code that runs without the table.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace tvn {

constexpr UINT IDS_BASE_KEY = 500;             // "Software\Torvane\K3820 All-In-One"
constexpr UINT IDS_MY_DOCUMENTS = 501;         // "c:\My Documents"
constexpr UINT IDS_MY_PICTURES = 502;          // "My Pictures"
constexpr UINT IDS_SPEEDSEND_ENTRIES = 503;    // "SpeedSendEntries"
constexpr UINT IDS_SPEEDSEND_GROUPS = 504;     // "SpeedSendGroups"
constexpr UINT IDS_SCANTO_ENTRIES = 505;       // "ScanToEntries"
constexpr UINT IDS_SEND_ALL_ENTRIES = 506;     // "SEND ALL ENTRIES"
constexpr UINT IDS_SPEEDSEND_INDEX = 507;
constexpr UINT IDS_ENTRY_DISPLAYNAME = 508;
constexpr UINT IDS_EMAIL_ADDRESS = 509;
constexpr UINT IDS_FAX_NUMBER = 510;
constexpr UINT IDS_FAX_NO_EMAIL = 511;
constexpr UINT IDS_GROUP_INDEX = 512;
constexpr UINT IDS_GROUP_DISPLAYNAME = 513;
constexpr UINT IDS_GROUP_MEMBERS = 514;
constexpr UINT IDS_ENTRY_TYPE = 518;
constexpr UINT IDS_SCANTO_INDEX = 519;
constexpr UINT IDS_SCANTO_DISPLAYNAME = 520;
constexpr UINT IDS_APPLICATION = 521;
constexpr UINT IDS_FORM_FILE = 522;            // "FormLayout.cf"
constexpr UINT IDS_PRINTER_NAME = 523;         // "Torvane K3820"
constexpr UINT IDS_FILE_TYPE = 524;
constexpr UINT IDS_USER_FOLDER = 529;          // "User Folder"
constexpr UINT IDS_EMAIL = 530;                // "Email"
constexpr UINT IDS_CONTROLFORM_TO = 531;
constexpr UINT IDS_CONTROLFORM_FROM = 532;
constexpr UINT IDS_PROPERTIES_TITLE_NT = 535;  // "Torvane K3820 Properties"
constexpr UINT IDS_PROPERTIES_TITLE_9X = 536;  // "Torvane K3820"
constexpr UINT IDS_RECORD_PREFIX = 5532;       // "Record"
constexpr UINT IDS_SPEEDSEND_ENTRIES_PAGE = 5533;
constexpr UINT IDS_SPEEDSEND_GROUPS_PAGE = 5534;
constexpr UINT IDS_SCANTO_ENTRIES_PAGE = 5548;

// The text of one of the ids above ("" for any other id).
std::string servicesString(UINT id);

// Whether two names are the same text apart from the case of ASCII letters.
bool sameTextNoCase(const std::string& a, const std::string& b);

}  // namespace tvn
