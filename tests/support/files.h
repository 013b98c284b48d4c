// Files for tests: written, read back and listed, and the descriptors this
// process keeps on them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// Writes data as the whole file; gives it the permissions when they are
// named, and leaves the ones it was made with otherwise.
void WriteFile(const QString& path, const QByteArray& data, std::optional<QFile::Permissions> permissions = std::nullopt);

// The whole file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);

// The folder's entries, hidden ones, links and special files included,
// sorted by name.
QStringList EntriesOf(const QString& folder);

// Descriptors of this process on files whose path starts with prefix.
int DescriptorsOn(const QString& prefix);
