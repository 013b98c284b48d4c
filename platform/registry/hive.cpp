#include "platform/registry/hive.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for any number of processes queueing for a short write.
constexpr int kBusyTimeoutMs = 30000;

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

}  // namespace

namespace registry_detail {

std::string Utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

std::string Fold(const QString& name)
{
    QString upper = name;
    for (QChar& ch : upper)
        ch = ch.toUpper();
    return Utf8(upper);
}

Hive::~Hive()
{
    if (m_inTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

LSTATUS Hive::Open(const std::string& path, bool mayWrite, bool changes)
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

LSTATUS Hive::Commit()
{
    m_inTransaction = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return ERROR_SUCCESS;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return Failure();
}

LSTATUS Hive::CheckKey(sqlite3_int64 id)
{
    if (id == 0)
        return ERROR_SUCCESS;
    Statement st(m_db, "SELECT 1 FROM keys WHERE id = ?");
    const int rc = st.Bind(1, id).Step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Failure();
}

LSTATUS Hive::Resolve(sqlite3_int64 parent, const QString& subKey, bool create, sqlite3_int64* id, bool* created)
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

// Deferred for readers; writers take the write lock at once, so that two
// writers never both hold a read lock and wait on each other.
LSTATUS Hive::Begin()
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
bool Hive::Intact()
{
    Statement st(m_db, "PRAGMA integrity_check(1)");
    if (st.Step() != SQLITE_ROW)
        return false;
    const auto* result = reinterpret_cast<const char*>(st.Text(0));
    return result && std::strcmp(result, "ok") == 0;
}

int Hive::SchemaVersion()
{
    Statement st(m_db, "PRAGMA user_version");
    return st.Step() == SQLITE_ROW ? int(st.Int(0)) : -1;
}

LSTATUS Hive::EnsureSchema()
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
        static const char* const kSchema = "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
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

}  // namespace registry_detail
