// The hive's database: SQLite statements, and one connection holding one
// transaction for the length of a registry call. Shared by the registry calls
// only; the program never sees it.
#pragma once

#include "platform/registry/registry.h"

#include <QString>

#include <sqlite3.h>

#include <string>

namespace registry_detail {

std::string Utf8(const QString& s);

// The registry matches names as upper case, one UTF-16 unit at a time (so
// "ß" stays itself rather than becoming "SS").
std::string Fold(const QString& name);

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
        // A null pointer would bind NULL, not an empty block.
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
    ~Hive();

    // mayWrite: the caller needs the right to write the hive, which is then
    // created when missing. changes: the call will change the hive.
    LSTATUS Open(const std::string& path, bool mayWrite, bool changes);
    LSTATUS Commit();

    LSTATUS Failure() const { return m_changes ? ERROR_CANTWRITE : ERROR_CANTREAD; }

    // Whether the key row still exists: a handle outlives a deleted key.
    LSTATUS CheckKey(sqlite3_int64 id);
    // Walks a path of names separated by backslashes below a key.
    LSTATUS Resolve(sqlite3_int64 parent, const QString& subKey, bool create, sqlite3_int64* id, bool* created);

    sqlite3* Db() const { return m_db; }

private:
    LSTATUS Begin();
    bool Intact();
    int SchemaVersion();
    LSTATUS EnsureSchema();

    sqlite3* m_db = nullptr;
    bool m_changes = false;
    bool m_inTransaction = false;
};

}  // namespace registry_detail
