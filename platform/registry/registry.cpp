/*
 * Carries out the registry calls over a SQLite hive, using the Hive and Statement helpers. Each
 * call checks its handle and opens the hive through OpenKey, which also tests the access bits and
 * checks that the key still exists. It then runs its statements and ends with Commit, which gives
 * the call's status. Key handles are heap records kept in g_handles under g_handlesLock from
 * NewHandle until RegCloseKey. The root handle g_root is never in that set and is never freed.
 */
#include "platform/registry/registry.h"

#include "platform/registry/hive.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

using namespace registry_detail;

// A handle keeps the hive path it was opened in, so a later change of the environment variable
// leaves its subkeys on their first file. access is the samDesired given at open, which OpenKey
// tests bit by bit.
struct HKEY__ {
    std::string db;    // the hive's file; empty for the root, which follows the environment
    sqlite3_int64 id;  // row of the key; 0 is the root
    REGSAM access;
};

namespace {

// The root grants KEY_READ | KEY_WRITE, which contain all three bits below, so no access check
// ever refuses it.
HKEY__ g_root{std::string(), 0, KEY_READ | KEY_WRITE};

// These are the samDesired bits that OpenKey tests. KEY_READ (0x20019) holds KEY_QUERY_VALUE, and
// KEY_WRITE (0x20006) holds the other two.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;

constexpr const char* kDefaultPath = "/var/lib/winreg/HKEY_LOCAL_MACHINE.sqlite";
constexpr const char* kPathVariable = "WINREG_HKLM_DB";

// Only pointers in this set (or g_root) are accepted, so a closed or unknown handle gives
// ERROR_INVALID_HANDLE before it is ever dereferenced.
std::mutex g_handlesLock;
std::unordered_set<HKEY__*> g_handles;

std::string HivePath()
{
    // An unset or empty variable falls back to the default path.
    const char* path = std::getenv(kPathVariable);
    return path && *path ? std::string(path) : std::string(kDefaultPath);
}

QString Name(const wchar_t* name)
{
    return name ? QString::fromWCharArray(name) : QString();
}

// A live handle of this process, or nullptr.
HKEY__* Lookup(HKEY hKey)
{
    // Checked before taking the lock, because the root is never in the set.
    if (hKey == &g_root)
        return &g_root;
    std::lock_guard<std::mutex> lock(g_handlesLock);
    return g_handles.count(hKey) ? hKey : nullptr;
}

std::string PathOf(const HKEY__* key)
{
    return key->db.empty() ? HivePath() : key->db;
}

// The handle's key, with the hive that holds it open: when the handle is
// live, carries the access asked for (none: no check) and its key still
// exists.
LSTATUS OpenKey(HKEY hKey, REGSAM access, bool mayWrite, bool changes, Hive& hive, const HKEY__** ppKey)
{
    const HKEY__* key = Lookup(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // An access of 0 skips the check: RegOpenKeyExW and RegDeleteKeyW pass 0, so any live handle
    // may open or delete subkeys.
    if (access && !(key->access & access))
        return ERROR_ACCESS_DENIED;
    LSTATUS rc = hive.Open(PathOf(key), mayWrite, changes);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A key deleted since the handle was opened, through this process or another, fails here.
    if ((rc = hive.CheckKey(key->id)) != ERROR_SUCCESS)
        return rc;
    *ppKey = key;
    return ERROR_SUCCESS;
}

HKEY NewHandle(const std::string& db, sqlite3_int64 id, REGSAM access)
{
    auto* key = new HKEY__{db, id, access};
    std::lock_guard<std::mutex> lock(g_handlesLock);
    g_handles.insert(key);
    return key;
}

}  // namespace

HKEY const HKEY_LOCAL_MACHINE = &g_root;

LSTATUS RegOpenKeyExW(HKEY hKey, const wchar_t* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Hive hive;
    const HKEY__* parent = nullptr;
    // The hive opens for writing when samDesired asks for either write bit, so the write right is
    // tested when the key is opened.
    LSTATUS rc = OpenKey(hKey, 0, (samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0, false, hive, &parent);
    if (rc != ERROR_SUCCESS)
        return rc;
    sqlite3_int64 id = 0;
    if ((rc = hive.Resolve(parent->id, Name(lpSubKey), false, &id, nullptr)) != ERROR_SUCCESS)
        return rc;
    if ((rc = hive.Commit()) != ERROR_SUCCESS)
        return rc;
    *phkResult = NewHandle(PathOf(parent), id, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, const wchar_t* lpSubKey, DWORD, wchar_t*, DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    // Only non-volatile keys are supported; any other option is refused.
    if (dwOptions != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    const HKEY__* parent = nullptr;
    LSTATUS rc = OpenKey(hKey, KEY_CREATE_SUB_KEY, true, true, hive, &parent);
    if (rc != ERROR_SUCCESS)
        return rc;
    sqlite3_int64 id = 0;
    bool created = false;
    if ((rc = hive.Resolve(parent->id, Name(lpSubKey), true, &id, &created)) != ERROR_SUCCESS)
        return rc;
    if ((rc = hive.Commit()) != ERROR_SUCCESS)
        return rc;
    *phkResult = NewHandle(PathOf(parent), id, samDesired);
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, const wchar_t* lpValueName, LPDWORD, LPDWORD lpType, BYTE* lpData,
                         LPDWORD lpcbData)
{
    // A size pointer alone asks for the size, but data without a size pointer is refused.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    const HKEY__* key = nullptr;
    if (LSTATUS rc = OpenKey(hKey, KEY_QUERY_VALUE, false, false, hive, &key); rc != ERROR_SUCCESS)
        return rc;
    Statement st(hive.Db(), "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    // The folded name matches the value regardless of the case it was written in.
    const int step = st.Bind(1, key->id).Bind(2, Fold(Name(lpValueName))).Step();
    if (step == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW)
        return ERROR_CANTREAD;
    const DWORD size = DWORD(st.Bytes(1));
    if (lpType)
        *lpType = DWORD(st.Int(0));
    if (!lpData) {
        if (lpcbData)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // Example: a 4-byte REG_DWORD with room 2 sets *lpcbData to 4 and returns ERROR_MORE_DATA,
    // leaving the buffer untouched.
    const DWORD room = *lpcbData;
    *lpcbData = size;
    if (room < size)
        return ERROR_MORE_DATA;
    // An empty value copies nothing and succeeds with size 0.
    if (size)
        std::memcpy(lpData, st.Blob(1), size);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, const wchar_t* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // A null pointer with a size of 0 is allowed and stores an empty value.
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    const HKEY__* key = nullptr;
    if (LSTATUS rc = OpenKey(hKey, KEY_SET_VALUE, true, true, hive, &key); rc != ERROR_SUCCESS)
        return rc;
    const QString name = Name(lpValueName);
    // A value set again keeps the spelling of its name.
    Statement st(hive.Db(),
                 "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
                 " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (st.Bind(1, key->id).Bind(2, Utf8(name)).Bind(3, Fold(name)).Bind(4, dwType).BindBlob(5, lpData, cbData).Step()
        != SQLITE_DONE)
        return ERROR_CANTWRITE;
    return hive.Commit();
}

LSTATUS RegDeleteKeyW(HKEY hKey, const wchar_t* lpSubKey)
{
    const QString subKey = Name(lpSubKey);
    // Deleting the handle's own key through an empty name is not offered.
    if (subKey.isEmpty())
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    const HKEY__* parent = nullptr;
    LSTATUS rc = OpenKey(hKey, 0, true, true, hive, &parent);
    if (rc != ERROR_SUCCESS)
        return rc;
    sqlite3_int64 id = 0;
    if ((rc = hive.Resolve(parent->id, subKey, false, &id, nullptr)) != ERROR_SUCCESS)
        return rc;
    // A single child row is enough to refuse the deletion.
    Statement children(hive.Db(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    const int step = children.Bind(1, id).Step();
    if (step == SQLITE_ROW)
        return ERROR_ACCESS_DENIED;
    if (step != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // The values are removed before the key row, and the call returns without committing if either
    // statement fails.
    Statement values(hive.Db(), "DELETE FROM vals WHERE key = ?");
    Statement key(hive.Db(), "DELETE FROM keys WHERE id = ?");
    if (values.Bind(1, id).Step() != SQLITE_DONE || key.Bind(1, id).Step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    return hive.Commit();
}

LSTATUS RegDeleteValueW(HKEY hKey, const wchar_t* lpValueName)
{
    Hive hive;
    const HKEY__* key = nullptr;
    if (LSTATUS rc = OpenKey(hKey, KEY_SET_VALUE, true, true, hive, &key); rc != ERROR_SUCCESS)
        return rc;
    Statement st(hive.Db(), "DELETE FROM vals WHERE key = ? AND fold = ?");
    if (st.Bind(1, key->id).Bind(2, Fold(Name(lpValueName))).Step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // sqlite3_changes counts the rows removed by the last statement, so 0 means no value had that
    // folded name.
    if (sqlite3_changes(hive.Db()) == 0)
        return ERROR_FILE_NOT_FOUND;
    return hive.Commit();
}

LSTATUS RegCloseKey(HKEY hKey)
{
    // Closing the root does nothing and succeeds.
    if (hKey == &g_root)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_handlesLock);
        // The handle is erased under the lock before it is deleted, so a second close finds
        // nothing and returns ERROR_INVALID_HANDLE instead of freeing it twice.
        if (!g_handles.erase(hKey))
            return ERROR_INVALID_HANDLE;
    }
    delete hKey;
    return ERROR_SUCCESS;
}

int RegOpenHandleCount()
{
    std::lock_guard<std::mutex> lock(g_handlesLock);
    // The root is not in the set, so it is never counted.
    return int(g_handles.size());
}
