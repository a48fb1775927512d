/*
 * Answers the services' string ids from a fixed in-memory table, and compares names regardless of
 * case; neither function needs the program's resources.
 */
#include "controlcentre/services/strings.h"

#include <cctype>
#include <map>

namespace tvn {

std::string servicesString(UINT id) {
    // Built on the first call and shared by later calls. Several ids share one text, such as the
    // three DisplayName value names.
    static const std::map<UINT, const char*> table = {
        {IDS_BASE_KEY, "Software\\Torvane\\K3820 All-In-One"},
        {IDS_MY_DOCUMENTS, "c:\\My Documents"},
        {IDS_MY_PICTURES, "My Pictures"},
        {IDS_SPEEDSEND_ENTRIES, "SpeedSendEntries"},
        {IDS_SPEEDSEND_GROUPS, "SpeedSendGroups"},
        {IDS_SCANTO_ENTRIES, "ScanToEntries"},
        {IDS_SEND_ALL_ENTRIES, "SEND ALL ENTRIES"},
        {IDS_SPEEDSEND_INDEX, "SpeedSendIndex"},
        {IDS_ENTRY_DISPLAYNAME, "DisplayName"},
        {IDS_EMAIL_ADDRESS, "EmailAddress"},
        {IDS_FAX_NUMBER, "FaxNumber"},
        {IDS_FAX_NO_EMAIL, "FaxNoEmail"},
        {IDS_GROUP_INDEX, "GroupIndex"},
        {IDS_GROUP_DISPLAYNAME, "DisplayName"},
        {IDS_GROUP_MEMBERS, "GroupMembers"},
        {IDS_ENTRY_TYPE, "Type"},
        {IDS_SCANTO_INDEX, "ScanToIndex"},
        {IDS_SCANTO_DISPLAYNAME, "DisplayName"},
        {IDS_APPLICATION, "Application"},
        {IDS_FORM_FILE, "FormLayout.cf"},
        {IDS_PRINTER_NAME, "Torvane K3820"},
        {IDS_FILE_TYPE, "FileType"},
        {IDS_USER_FOLDER, "User Folder"},
        {IDS_EMAIL, "Email"},
        {IDS_CONTROLFORM_TO, "ControlFormTo"},
        {IDS_CONTROLFORM_FROM, "ControlFormFrom"},
        {IDS_PROPERTIES_TITLE_NT, "Torvane K3820 Properties"},
        {IDS_PROPERTIES_TITLE_9X, "Torvane K3820"},
        {IDS_RECORD_PREFIX, "Record"},
        {IDS_SPEEDSEND_ENTRIES_PAGE, "SpeedSendEntries"},
        {IDS_SPEEDSEND_GROUPS_PAGE, "SpeedSendGroups"},
        {IDS_SCANTO_ENTRIES_PAGE, "ScanToEntries"},
    };
    auto it = table.find(id);
    // An unknown id gives an empty string, not an error.
    return it == table.end() ? std::string() : std::string(it->second);
}

// Unequal lengths differ at once. Otherwise each byte goes through unsigned char, because
// std::tolower accepts only unsigned char values or EOF, so bytes above 127 are handled without
// undefined behaviour.
bool sameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace tvn
