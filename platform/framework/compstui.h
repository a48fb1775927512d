// The printing platform's common property-sheet interface, a thin layer
// over framework/propsheet.h:
//
//   CommonPropertySheetUIW(owner, sheetProc, param, &result)
//     sheetProc(info{Reason INIT}, param)            adds pages with
//         info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, &page, 0)
//     sheetProc(info{Reason GET_INFO_HEADER}, &header)  title, flags, icon
//     the sheet runs; a page's CPSFUNC_SET_RESULT reaches
//     sheetProc(info{Reason SET_RESULT}, &setResultInfo)
//     sheetProc(info{Reason DESTROY}, OK pressed)
//
// The answer is CPSUI_OK (1) after OK, CPSUI_CANCEL (0) after Cancel, and
// ERR_CPSUI_GETLASTERROR (-1) when INIT or the header fails or no page was
// added; *result gets info.Result. Pages get their PROPSHEETPAGEW record as
// the lParam of WM_INITDIALOG.
#pragma once

#include "platform/framework/propsheet.h"

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPCWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    ULONG_PTR IconID;
};

struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
};

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;  // an id (MAKEINTRESOURCEW)
    HICON hIcon;
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    void* pfnCallback;
    UINT* pcRefParent;
};

inline LPCWSTR MAKEINTRESOURCEW(int id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))); }

constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x2;
constexpr WORD PSUIHDRF_PROPTITLE = 0x4;
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;
constexpr LONG CPSUI_CANCEL = 0;
constexpr LONG CPSUI_OK = 1;
constexpr LONG ERR_CPSUI_GETLASTERROR = -1;
constexpr ULONG_PTR IDI_CPSUI_PRINTER = 64063;

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI sheetProc, LPARAM lParam, DWORD* result);

namespace framework {
// Test switch: the next `n` page additions succeed, the one after fails (-1: none fails).
void failPageAddAfter(int n);
}  // namespace framework
