/*
 * Writes, reads and lists test files through QFile and QDir, and counts this process's descriptors
 * by reading the target of each /proc/self/fd link, so that count needs Linux.
 */
#include "support/files.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

void WriteFile(const QString& path, const QByteArray& data, std::optional<QFile::Permissions> permissions)
{
    QFile file(path);
    // ASSERT_TRUE returns from this void function on failure, so a file that cannot be opened gets
    // neither data nor permissions.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
    file.close();
    if (permissions) {
        ASSERT_TRUE(file.setPermissions(*permissions)) << path.toStdString();
    }
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList EntriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

int DescriptorsOn(const QString& prefix)
{
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget().startsWith(prefix) ? 1 : 0;
    return n;
}
