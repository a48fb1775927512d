// Templates, controls, strings and help contexts of the property sheets.
#pragma once

#include "platform/base/wintypes.h"

// Templates of the resource library.
constexpr int IDD_PAGE_OPTIONS = 106;    // third document page
constexpr int IDD_PAGE_PAPER = 108;      // first document page
constexpr int IDD_PAGE_COLOR = 109;      // second document page
constexpr int IDD_CUSTOM_SIZE = 111;
constexpr int IDD_WEB = 113;
constexpr int IDD_ENVELOPE = 114;
constexpr int IDD_PAGE_PRINTER = 125;    // the printer sheet's page

// Page titles (strings).
constexpr UINT IDS_TITLE_PAPER = 7;
constexpr UINT IDS_TITLE_COLOR = 8;
constexpr UINT IDS_TITLE_OPTIONS = 19;
constexpr UINT IDS_TITLE_PRINTER = 6;
constexpr UINT IDS_PAGE_TEXT = 41;

// First page.
constexpr int IDC_PAPER = 1006;
constexpr int IDC_MEDIA = 1007;
constexpr int IDC_COPIES = 1027;
constexpr int IDC_COPIES_SPIN = 1028;
constexpr int IDC_COLLATE = 1025;
constexpr int IDC_REVERSE = 1110;
constexpr int IDC_PORTRAIT = 1017;
constexpr int IDC_LANDSCAPE = 1018;
constexpr int IDC_QUALITY = 1086;
constexpr int IDC_QUALITY_PICTURE = 1015;
constexpr int IDC_CUSTOM = 1064;
constexpr int IDC_SUMMARY_PAPER = 1100;
// Second page.
constexpr int IDC_COLOUR = 1048;
constexpr int IDC_MONO = 1049;
constexpr int IDC_MATCH_2 = 1003;
constexpr int IDC_MATCH_1 = 1004;
constexpr int IDC_MATCH_0 = 1005;
constexpr int IDC_HT_AUTO = 1042;
constexpr int IDC_HT_MATRIX = 1036;
constexpr int IDC_HT_DIFFUSION = 1037;
constexpr int IDC_BRIGHTNESS = 1038;
constexpr int IDC_BRIGHTNESS_VALUE = 1050;
constexpr int IDC_CONTRAST = 1040;
constexpr int IDC_CONTRAST_VALUE = 1051;
constexpr int IDC_SUMMARY_COLOR = 1102;
// Third page.
constexpr int IDC_PAGE_PARAM = 1089;
constexpr int IDC_SIMPLEX = 1098;
constexpr int IDC_DUPLEX_LONG = 1099;
constexpr int IDC_DUPLEX_SHORT = 1004;
constexpr int IDC_DUPLEX_SHEET = 1110;
constexpr int IDC_ENVELOPE = 1073;
constexpr int IDC_STATUS_PROGRAM = 1074;
constexpr int IDC_DEFAULTS = 1061;
constexpr int IDC_WEB = 1088;
constexpr int IDC_HELP_1085 = 1085;
constexpr int IDC_HELP_1090 = 1090;
constexpr int IDC_SUMMARY_OPTIONS = 1103;
// Description text and picture fields of every page.
constexpr int IDC_DESCRIPTION = 1104;
constexpr int IDC_PICTURE = 1105;
// Custom-size dialog.
constexpr int IDC_UNIT_INCH = 1095;
constexpr int IDC_UNIT_MM = 1096;
constexpr int IDC_WIDTH = 1067;
constexpr int IDC_HEIGHT = 1068;
constexpr int IDC_WIDTH_SPIN = 1065;
constexpr int IDC_HEIGHT_SPIN = 1066;
constexpr int IDC_WIDTH_LABEL = 1070;
constexpr int IDC_HEIGHT_LABEL = 1071;
// Dialog 113.
constexpr int IDC_WEB_BUTTON = 1227;

constexpr UINT IDS_RESTORE_QUESTION = 1131;
constexpr UINT IDS_RESTORE_CAPTION = 1132;
constexpr UINT IDS_SIZE_CAPTION = 1225;
constexpr UINT IDS_SIZE_RANGE = 1226;

// Registers the templates with the resource library's module (once).
void registerSheetTemplates();
