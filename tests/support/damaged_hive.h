// A registry hive whose key index has lost a key, made from a sound one.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <string>

// The first row of `PRAGMA integrity_check` of the database, or "" when it
// cannot be run.
inline std::string IntegrityCheck(const QString& path)
{
    std::string result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return result;
}

// Changes one letter of every copy of the folded key name `fold` inside the
// root page of the keys' unique index, so that those keys' rows have no index
// entry left while every page stays well formed: the file opens, a lookup
// through the index no longer finds the keys, and integrity_check reports
// rows missing from the index. Each key of that name should be the only
// subkey of its parent, so that the index stays in order. False when the
// name is not on that page.
inline bool DamageKeyIndex(const QString& path, const QByteArray& fold)
{
    sqlite3* db = nullptr;
    qint64 pageSize = 0;
    qint64 root = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'keys'", -1,
                               &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            root = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    if (pageSize <= 0 || root <= 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qint64 page = (root - 1) * pageSize;
    const QByteArray rootPage = bytes.mid(page, pageSize);
    qsizetype at = rootPage.indexOf(fold);
    if (at < 0)
        return false;
    for (; at >= 0; at = rootPage.indexOf(fold, at + 1)) {
        // Lower case: the index compares bytes, so the entry no longer matches.
        char& last = bytes[page + at + fold.size() - 1];
        last = char(last | 0x20);
    }
    return file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}
