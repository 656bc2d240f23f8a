#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// What the fuzz targets share: a file of this process's own to hand a reader, and a way to stop on a
// broken property that libFuzzer reports as a crash, with the input saved.
namespace Fuzz {

inline QString ScratchFile(const char *name)
{
    const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/qen-fuzz-%2-%3").arg(dir).arg(getpid()).arg(QLatin1String(name));
}

inline void WriteFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) std::abort();
}

[[noreturn]] inline void Broken(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "broken property: %s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace Fuzz
