// Stand-ins for the outside programs: shell scripts written into a temporary
// folder that the test names as the executable's folder. Each stub records
// its arguments, NUL-separated, in "<name>.args" beside it.
#pragma once

#include "platform/core/files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class StubProgramFolder {
public:
    StubProgramFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        EXPECT_FALSE(m_dir.path().contains('\''));
        AfxSetModuleFolderOverride(CString(m_dir.path()));
    }
    ~StubProgramFolder() { AfxSetModuleFolderOverride(CString()); }
    StubProgramFolder(const StubProgramFolder&) = delete;
    StubProgramFolder& operator=(const StubProgramFolder&) = delete;

    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // Writes an executable stub; `body` is shell code run after the record
    // is written, with the arguments in "$@".
    void Write(const QString& name, const QString& body = QString()) const
    {
        const QString record = FilePath(name + ".args");
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "rec='%1'\n"
                                   ": > \"$rec.part\"\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$rec.part\"; done\n"
                                   "for a in \"$@\"; do readlink -fz -- \"$a\" >> \"$rec.resolved.part\" || printf '\\0' >> \"$rec.resolved.part\"; done\n"
                                   "mv \"$rec.resolved.part\" \"$rec.resolved\" 2>/dev/null\n"
                                   "mv \"$rec.part\" \"$rec\"\n")
                                   .arg(record)
                               + body + "\n";
        QFile file(FilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool WasRun(const QString& name) const { return QFile::exists(FilePath(name + ".args")); }

    // The arguments the stub received, argv[0] left out.
    QStringList Arguments(const QString& name) const { return Record(name + ".args"); }
    // What each argument reached as a path, as the stub saw it: links and
    // open-file paths followed; empty where nothing was there to follow.
    QStringList Resolved(const QString& name) const { return Record(name + ".args.resolved"); }
    // Forgets an earlier run's record.
    void Forget(const QString& name) const
    {
        QFile::remove(FilePath(name + ".args"));
        QFile::remove(FilePath(name + ".args.resolved"));
    }

private:
    QStringList Record(const QString& fileName) const
    {
        QFile file(FilePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        QStringList arguments;
        qsizetype start = 0;
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i] == '\0') {
                arguments << CString::FromLocal8Bit(data.mid(start, i - start).toStdString()).q();
                start = i + 1;
            }
        }
        return arguments;
    }

    QTemporaryDir m_dir;
};
