// Printer data: the values of the printer's "PrinterDriverData" key.
#include "platform/spooler/internal.h"

using namespace spooler::detail;

namespace {

// Opens the printer's data key for a handle; 0 with the error in *error.
HKEY dataKey(HANDLE h, DWORD* error, bool forWrite) {
    // A server handle names no printer and so has no data key; only printer and job handles get
    // past this check.
    auto ph = findHandle(h);
    if (!ph || ph->kind == Kind::Server) {
        *error = ERROR_INVALID_HANDLE;
        return 0;
    }
    // Setting and deleting values need the administer right that the handle was granted at open;
    // reading needs only a valid printer or job handle.
    if (forWrite && !(ph->access & PRINTER_ACCESS_ADMINISTER)) {
        *error = ERROR_ACCESS_DENIED;
        return 0;
    }
    // The printer is looked up again on each call, so a printer deleted after the handle was
    // opened fails here with an invalid-name error.
    PrinterRecord r;
    if (!findPrinter(ph->printer, &r)) {
        *error = ERROR_INVALID_PRINTER_NAME;
        return 0;
    }
    // The caller owns the returned key; each helper below closes it once on every path after this
    // succeeds.
    HKEY key = openKey(spooler::printerKeyPath(r.name) + u"\\PrinterDriverData", true);
    if (!key) *error = ERROR_CANTOPEN;
    return key;
}

template <typename Ch>
DWORD getData(HANDLE h, const Ch* name, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    // The needed size is the only way a caller learns how big a buffer to pass, so a null needed
    // pointer is refused before the key is opened.
    if (!needed) return ERROR_INVALID_PARAMETER;
    DWORD error = 0;
    HKEY key = dataKey(h, &error, false);
    if (!key) return error;
    // This first query passes no buffer, so it learns only the type and the size n. The caller's
    // buffer is untouched unless the value fits: a 40-byte value with size 16 answers needed 40
    // and ERROR_MORE_DATA.
    DWORD t = 0, n = 0;
    LONG rc;
    if constexpr (sizeof(Ch) == 1)
        rc = RegQueryValueExA(key, name, nullptr, &t, nullptr, &n);
    else
        rc = RegQueryValueExW(key, name, nullptr, &t, nullptr, &n);
    if (rc == ERROR_SUCCESS) {
        *needed = n;
        if (type) *type = t;
        // A null data pointer counts as too small whenever the value has bytes, even if size would
        // fit. An empty value (n == 0) succeeds with needed 0 and no second read.
        if (n > size || (!data && n)) {
            rc = static_cast<LONG>(ERROR_MORE_DATA);
        } else if (n) {
            // After the real read, needed is set to the byte count actually returned rather than
            // the size from the first query.
            DWORD got = size;
            if constexpr (sizeof(Ch) == 1)
                rc = RegQueryValueExA(key, name, nullptr, &t, data, &got);
            else
                rc = RegQueryValueExW(key, name, nullptr, &t, data, &got);
            *needed = got;
        }
    }
    closeKey(key);
    return static_cast<DWORD>(rc);
}

template <typename Ch>
DWORD setData(HANDLE h, const Ch* name, DWORD type, const BYTE* data, DWORD size) {
    // A null buffer is accepted only with size 0, which stores an empty value.
    if (!data && size) return ERROR_INVALID_PARAMETER;
    DWORD error = 0;
    HKEY key = dataKey(h, &error, true);
    if (!key) return error;
    LONG rc;
    if constexpr (sizeof(Ch) == 1)
        rc = RegSetValueExA(key, name, 0, type, data, size);
    else
        rc = RegSetValueExW(key, name, 0, type, data, size);
    closeKey(key);
    return static_cast<DWORD>(rc);
}

template <typename Ch>
DWORD deleteData(HANDLE h, const Ch* name) {
    // Deleting needs the same administer right as setting; a value that does not exist returns
    // whatever error RegDeleteValue gives.
    DWORD error = 0;
    HKEY key = dataKey(h, &error, true);
    if (!key) return error;
    LONG rc;
    if constexpr (sizeof(Ch) == 1)
        rc = RegDeleteValueA(key, name);
    else
        rc = RegDeleteValueW(key, name);
    closeKey(key);
    return static_cast<DWORD>(rc);
}

template <typename Ch>
DWORD enumData(HANDLE h, DWORD index, Ch* name, DWORD cbName, DWORD* pcbName, DWORD* type, BYTE* data, DWORD cbData,
               DWORD* pcbData) {
    // Both size outputs must be present, because every outcome below writes to them.
    if (!pcbName || !pcbData) return ERROR_INVALID_PARAMETER;
    DWORD error = 0;
    HKEY key = dataKey(h, &error, false);
    if (!key) return error;
    DWORD rc = ERROR_SUCCESS;
    // When both buffer sizes are zero, the call is only a sizing request. It answers the largest
    // name and data sizes among all values, not the sizes of the value at index.
    if (cbName == 0 && cbData == 0) {
        // The sizing call: the largest name (bytes with terminator) and data.
        DWORD values = 0, maxName = 0, maxData = 0;
        if (sizeof(Ch) == 1)
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr);
        else
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr);
        // The index still ends the listing: with three values, index 3 answers
        // ERROR_NO_MORE_ITEMS. Otherwise the longest name's count excludes its terminator, so one
        // unit is added: a 10-character wide name gives 22 bytes.
        if (index >= values) {
            rc = ERROR_NO_MORE_ITEMS;
        } else {
            *pcbName = (maxName + 1) * sizeof(Ch);
            *pcbData = maxData;
        }
        closeKey(key);
        return rc;
    }
    // cbName is in bytes but RegEnumValue counts characters, so for wide names an odd byte count
    // loses its last byte (21 bytes gives 10 characters).
    DWORD chars = cbName / sizeof(Ch);
    DWORD t = 0, n = cbData;
    LONG r;
    if constexpr (sizeof(Ch) == 1)
        r = RegEnumValueA(key, index, name, &chars, nullptr, &t, data, &n);
    else
        r = RegEnumValueW(key, index, name, &chars, nullptr, &t, data, &n);
    // On success chars excludes the terminator, so the reported name size adds one unit back,
    // matching the sizing call.
    if (r == ERROR_SUCCESS) {
        *pcbName = (chars + 1) * sizeof(Ch);
        *pcbData = n;
        if (type) *type = t;
    } else if (r == static_cast<LONG>(ERROR_MORE_DATA)) {
        // Answer both sizes needed.
        DWORD c2 = 16384, n2 = 0;
        // The name or data did not fit. This scratch read uses a 16384-unit name buffer and no
        // data buffer, only to measure both sizes, and the function still returns ERROR_MORE_DATA.
        std::vector<Ch> big(c2 + 1);
        if constexpr (sizeof(Ch) == 1)
            RegEnumValueA(key, index, big.data(), &c2, nullptr, &t, nullptr, &n2);
        else
            RegEnumValueW(key, index, big.data(), &c2, nullptr, &t, nullptr, &n2);
        *pcbName = (c2 + 1) * sizeof(Ch);
        *pcbData = n2;
    }
    closeKey(key);
    return static_cast<DWORD>(r);
}

}  // namespace

// Each A and W export only picks the character type; all checking happens in the templates above.
DWORD GetPrinterDataW(HANDLE hPrinter, const WCHAR* pValueName, DWORD* pType, BYTE* pData, DWORD nSize,
                      DWORD* pcbNeeded) {
    return getData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}
DWORD GetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD* pType, BYTE* pData, DWORD nSize,
                      DWORD* pcbNeeded) {
    return getData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}
DWORD SetPrinterDataW(HANDLE hPrinter, const WCHAR* pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
    return setData(hPrinter, pValueName, Type, pData, cbData);
}
DWORD SetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
    return setData(hPrinter, pValueName, Type, pData, cbData);
}
DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, WCHAR* pValueName, DWORD cbValueName, DWORD* pcbValueName,
                       DWORD* pType, BYTE* pData, DWORD cbData, DWORD* pcbData) {
    return enumData(hPrinter, dwIndex, pValueName, cbValueName, pcbValueName, pType, pData, cbData, pcbData);
}
DWORD EnumPrinterDataA(HANDLE hPrinter, DWORD dwIndex, char* pValueName, DWORD cbValueName, DWORD* pcbValueName,
                       DWORD* pType, BYTE* pData, DWORD cbData, DWORD* pcbData) {
    return enumData(hPrinter, dwIndex, pValueName, cbValueName, pcbValueName, pType, pData, cbData, pcbData);
}
DWORD DeletePrinterDataW(HANDLE hPrinter, const WCHAR* pValueName) { return deleteData(hPrinter, pValueName); }
DWORD DeletePrinterDataA(HANDLE hPrinter, const char* pValueName) { return deleteData(hPrinter, pValueName); }

namespace spooler {

// True for printer and job handles, false for server handles and unknown ones; this is the same
// test dataKey applies.
bool isPrinterHandle(HANDLE printer) {
    auto ph = detail::findHandle(printer);
    return ph && ph->kind != detail::Kind::Server;
}

// The result is the return code, as for the export, not the thread's last error.
DWORD getPrinterData(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    return GetPrinterDataW(printer, name, type, data, size, needed);
}

}  // namespace spooler
