// File types and save formats of the scans: the Scan To "FileType" and the
// formats a scanned page is saved in.
#pragma once

namespace tvn {

constexpr int FILETYPE_BMP = 0;
constexpr int FILETYPE_JPG = 1;
constexpr int FILETYPE_TIF = 2;
// FILETYPE_TXT (3) and FILETYPE_RTF (4): ocrclient.h.

constexpr int IMAGE_FORMAT_BMP = 0;
constexpr int IMAGE_FORMAT_TIFF = 1;
constexpr int IMAGE_FORMAT_JPEG = 2;

// Scan To destinations.
constexpr int SCANTO_FOLDER = 1;
constexpr int SCANTO_EMAIL = 2;
constexpr int SCANTO_LAST_APPLICATION = 14;

// The Scan To job's answer when its e-mail could not be sent (the mail
// client has told the user); a cancelled dialog is not a failure.
constexpr int SCANTO_MAIL_NOT_SENT = 20;
// A scanned page could not be saved in the user folder (no such folder, a
// file in its place, a full disk): its half-written file is removed, the
// scan stops, and the pages saved before it stay in the folder.
constexpr int SCANTO_NOT_SAVED = 21;
// The program of the Scan To menu entry could not be started; the pages
// stay in the user folder.
constexpr int SCANTO_PROGRAM_NOT_STARTED = 22;

// The pages one scan takes at most.
constexpr int kScanPageLimit = 42;

}  // namespace tvn
