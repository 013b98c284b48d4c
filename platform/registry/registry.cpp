#include "platform/registry/registry.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

struct HKEY__ {
    std::string db;      // the hive's file; empty for the root, which follows the environment
    sqlite3_int64 id;    // row of the key; 0 is the root
    REGSAM access;
};

namespace {

HKEY__ g_root{std::string(), 0, KEY_READ | KEY_WRITE};

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;

constexpr const char* kDefaultPath = "/var/lib/winreg/HKEY_LOCAL_MACHINE.sqlite";
constexpr const char* kPathVariable = "WINREG_HKLM_DB";
// Long enough for any number of processes queueing for a short write.
constexpr int kBusyTimeoutMs = 30000;

std::mutex g_handlesLock;
std::unordered_set<HKEY__*> g_handles;

std::string HivePath()
{
    const char* path = std::getenv(kPathVariable);
    return path && *path ? std::string(path) : std::string(kDefaultPath);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Root passes every access() test, so a file without any write bit is taken
// as read-only by its mode alone, as a read-only file is on Windows.
bool MayWrite(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
            return false;
        // The rollback journal lives beside the file.
        return ::access(path.c_str(), W_OK) == 0 && ::access(FolderOf(path).c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT)
        return false;
    const std::string folder = FolderOf(path);
    return MakeFolders(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string Utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString Name(const wchar_t* name)
{
    return name ? QString::fromWCharArray(name) : QString();
}

// The registry matches names as upper case, one UTF-16 unit at a time (so
// "ß" stays itself rather than becoming "SS").
std::string Fold(const QString& name)
{
    QString upper = name;
    for (QChar& ch : upper)
        ch = ch.toUpper();
    return Utf8(upper);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    Statement& Bind(int i, sqlite3_int64 v)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& text)
    {
        if (m_stmt)
            sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const BYTE* data, DWORD size)
    {
        // A NULL pointer would bind NULL, not an empty block.
        if (m_stmt)
            size ? sqlite3_bind_blob(m_stmt, i, data, int(size), SQLITE_TRANSIENT) : sqlite3_bind_zeroblob(m_stmt, i, 0);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    const void* Blob(int col) const { return sqlite3_column_blob(m_stmt, col); }
    const unsigned char* Text(int col) const { return sqlite3_column_text(m_stmt, col); }
    int Bytes(int col) const { return sqlite3_column_bytes(m_stmt, col); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One connection for the length of one call, with one transaction in it.
class Hive {
public:
    ~Hive()
    {
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

    // mayWrite: the caller needs the right to write the hive, which is then
    // created when missing. changes: the call will change the hive.
    LSTATUS Open(const std::string& path, bool mayWrite, bool changes)
    {
        m_changes = changes;
        if (mayWrite) {
            if (!MayWrite(path))
                return ERROR_ACCESS_DENIED;
            if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                return ERROR_ACCESS_DENIED;
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            if (EnsureSchema() != ERROR_SUCCESS)
                return ERROR_CANTWRITE;
            if (LSTATUS rc = Begin(); rc != ERROR_SUCCESS)
                return rc;
            return Intact() ? ERROR_SUCCESS : ERROR_CANTWRITE;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return ERROR_FILE_NOT_FOUND;
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return ERROR_CANTREAD;
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        if (Begin() != ERROR_SUCCESS)
            return ERROR_CANTREAD;
        // A file that a writer has only just created has no keys yet; one
        // that is no database at all is damaged.
        const int version = SchemaVersion();
        if (version == 0)
            return ERROR_FILE_NOT_FOUND;
        return version > 0 && Intact() ? ERROR_SUCCESS : ERROR_CANTREAD;
    }

    LSTATUS Commit()
    {
        m_inTransaction = false;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return ERROR_SUCCESS;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return Failure();
    }

    LSTATUS Failure() const { return m_changes ? ERROR_CANTWRITE : ERROR_CANTREAD; }

    // Whether the key row still exists: a handle outlives a deleted key.
    LSTATUS CheckKey(sqlite3_int64 id)
    {
        if (id == 0)
            return ERROR_SUCCESS;
        Statement st(m_db, "SELECT 1 FROM keys WHERE id = ?");
        const int rc = st.Bind(1, id).Step();
        if (rc == SQLITE_ROW)
            return ERROR_SUCCESS;
        return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Failure();
    }

    // Walks a path of names separated by backslashes below a key.
    LSTATUS Resolve(sqlite3_int64 parent, const QString& subKey, bool create, sqlite3_int64* id, bool* created)
    {
        *id = parent;
        if (created)
            *created = false;
        if (subKey.isEmpty())
            return ERROR_SUCCESS;
        for (const QString& name : subKey.split(QLatin1Char('\\'))) {
            if (name.isEmpty())
                return ERROR_INVALID_PARAMETER;
            const std::string fold = Fold(name);
            Statement find(m_db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
            const int rc = find.Bind(1, *id).Bind(2, fold).Step();
            if (rc == SQLITE_ROW) {
                *id = find.Int(0);
                continue;
            }
            if (rc != SQLITE_DONE)
                return Failure();
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            Statement insert(m_db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
            if (insert.Bind(1, *id).Bind(2, Utf8(name)).Bind(3, fold).Step() != SQLITE_DONE)
                return Failure();
            *id = sqlite3_last_insert_rowid(m_db);
            if (created)
                *created = true;
        }
        return ERROR_SUCCESS;
    }

    sqlite3* Db() const { return m_db; }

private:
    // Deferred for readers; writers take the write lock at once, so that two
    // writers never both hold a read lock and wait on each other.
    LSTATUS Begin()
    {
        if (sqlite3_exec(m_db, m_changes ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Failure();
        m_inTransaction = true;
        return ERROR_SUCCESS;
    }

    // A damaged index answers lookups wrongly: a key it has lost would be
    // reported missing and then made a second time. The quick check does not
    // compare indexes with their tables, so the full check runs; the hive is
    // small.
    bool Intact()
    {
        Statement st(m_db, "PRAGMA integrity_check(1)");
        if (st.Step() != SQLITE_ROW)
            return false;
        const auto* result = reinterpret_cast<const char*>(st.Text(0));
        return result && std::strcmp(result, "ok") == 0;
    }

    int SchemaVersion()
    {
        Statement st(m_db, "PRAGMA user_version");
        return st.Step() == SQLITE_ROW ? int(st.Int(0)) : -1;
    }

    LSTATUS EnsureSchema()
    {
        if (SchemaVersion() >= 1)
            return ERROR_SUCCESS;
        // Whoever takes the write lock first creates it; the others find it.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return ERROR_CANTWRITE;
        m_inTransaction = true;
        const int version = SchemaVersion();
        if (version < 0)
            return ERROR_CANTWRITE;
        if (version == 0) {
            static const char* const kSchema =
                "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
                "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
                " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold));"
                "INSERT INTO keys(parent, name, fold) VALUES(0, 'Software', 'SOFTWARE');"
                "PRAGMA user_version = 1;";
            if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
                return ERROR_CANTWRITE;
        }
        return Commit();
    }

    sqlite3* m_db = nullptr;
    bool m_changes = false;
    bool m_inTransaction = false;
};

// A live handle of this process, or NULL.
HKEY__* Lookup(HKEY hKey)
{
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
    if (access && !(key->access & access))
        return ERROR_ACCESS_DENIED;
    LSTATUS rc = hive.Open(PathOf(key), mayWrite, changes);
    if (rc != ERROR_SUCCESS)
        return rc;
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
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    const HKEY__* key = nullptr;
    if (LSTATUS rc = OpenKey(hKey, KEY_QUERY_VALUE, false, false, hive, &key); rc != ERROR_SUCCESS)
        return rc;
    Statement st(hive.Db(), "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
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
    const DWORD room = *lpcbData;
    *lpcbData = size;
    if (room < size)
        return ERROR_MORE_DATA;
    if (size)
        std::memcpy(lpData, st.Blob(1), size);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, const wchar_t* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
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
    Statement children(hive.Db(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    const int step = children.Bind(1, id).Step();
    if (step == SQLITE_ROW)
        return ERROR_ACCESS_DENIED;
    if (step != SQLITE_DONE)
        return ERROR_CANTWRITE;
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
    if (sqlite3_changes(hive.Db()) == 0)
        return ERROR_FILE_NOT_FOUND;
    return hive.Commit();
}

LSTATUS RegCloseKey(HKEY hKey)
{
    if (hKey == &g_root)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_handlesLock);
        if (!g_handles.erase(hKey))
            return ERROR_INVALID_HANDLE;
    }
    delete hKey;
    return ERROR_SUCCESS;
}

int RegOpenHandleCount()
{
    std::lock_guard<std::mutex> lock(g_handlesLock);
    return int(g_handles.size());
}
