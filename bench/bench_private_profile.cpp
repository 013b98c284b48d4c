// Reads and writes one entry of private profile files just under the 16 MB
// that the reader takes, and sets time and peak memory beside the file's
// size: one file of short lines, one that is a single long value. Usage:
// bench_private_profile [megabytes]
#include "platform/registry/privateprofile.h"

#include "bench/support/memory.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using bench::ResetPeak;
using bench::StatusKb;

template <typename F>
void Measure(const char* what, qint64 fileBytes, F call)
{
    ResetPeak();
    const long before = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const bool ok = call();
    const qint64 ms = timer.elapsed();
    const long peak = StatusKb("VmHWM") - before;
    std::printf("%-28s %s %6lld ms  peak +%7ld kB  (%.1f x the file)\n", what, ok ? "ok  " : "FAIL", (long long)ms, peak,
                double(peak) * 1024.0 / double(fileBytes));
}

}  // namespace

int main(int argc, char** argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 15;
    const qint64 size = megabytes * 1024 * 1024;
    // A fixed threshold: large blocks always come from mmap and go back when
    // freed, so each call's peak shows apart from the one before.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QTemporaryDir dir;
    if (!dir.isValid() || !ResetPeak()) {
        std::fprintf(stderr, "no temporary folder or no /proc/self/clear_refs\n");
        return 1;
    }
    struct Shape {
        const char* name;
        QByteArray bytes;
    };
    QByteArray lines = "[S]\r\n";
    for (int i = 0; lines.size() < size; ++i)
        lines += "entry" + QByteArray::number(i) + "=some value \xFF " + QByteArray::number(i) + "\r\n";
    lines += "last=1\r\n";
    const QByteArray longValue = "[S]\nlong=" + QByteArray(size, 'x') + "\nlast=1\n";
    const std::vector<Shape> shapes = {{"short lines", lines}, {"one long value", longValue}};

    for (const Shape& shape : shapes) {
        const QString path = dir.filePath("profile.ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(shape.bytes) != shape.bytes.size())
            return 1;
        file.close();
        const std::wstring name = path.toStdWString();
        std::printf("%s, %lld bytes\n", shape.name, (long long)shape.bytes.size());
        Measure("  read the last entry", shape.bytes.size(), [&] {
            wchar_t buffer[16];
            return GetPrivateProfileStringW(L"S", L"last", L"", buffer, 16, name.c_str()) == 1;
        });
        Measure("  read the long value", shape.bytes.size(), [&] {
            std::vector<wchar_t> buffer(4096);
            GetPrivateProfileStringW(L"S", L"long", L"", buffer.data(), 4096, name.c_str());
            return true;
        });
        Measure("  write the last entry", shape.bytes.size(),
                [&] { return WritePrivateProfileStringW(L"S", L"last", L"2", name.c_str()) != FALSE; });
    }
    return 0;
}
