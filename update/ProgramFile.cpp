#include "update/ProgramFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

bool Fail(QString *error, const QString &why)
{
    if (error) *error = why;
    return false;
}

fs::path ToPath(const QString &path)
{
    return fs::path(path.toStdU16String());
}

QString Describe(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

// Makes a rename inside the directory durable (POSIX); harmless where not needed.
void SyncDirectoryOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

#ifdef Q_OS_WIN
// Removes a file, or, when it is a program still running (Windows keeps those), renames it out of
// the way to a name RemoveProgramLeftovers clears once that program has ended.
bool DiscardFile(const QString &path, QString *error)
{
    std::error_code ec;
    fs::remove(ToPath(path), ec);
    if (!ec) return true;
    const QString away = QStringLiteral("%1.%2.del").arg(path).arg(QDateTime::currentMSecsSinceEpoch());
    std::error_code renamed;
    fs::rename(ToPath(path), ToPath(away), renamed);
    if (!renamed) return true;
    return Fail(error, QStringLiteral("cannot remove %1: %2").arg(QFileInfo(path).fileName(), Describe(ec)));
}
#else
// The backup holds exactly the current program: a hard link where the file system has them (no
// copy, and the running program's file stays intact), otherwise a copy written beside and renamed.
bool KeepBackup(const QString &programPath, QString *error)
{
    const fs::path program = ToPath(programPath);
    const fs::path backup = ToPath(BackupPath(programPath));
    std::error_code ec;
    fs::remove(backup, ec);
    if (ec) return Fail(error, QStringLiteral("cannot remove the old backup: %1").arg(Describe(ec)));
    fs::create_hard_link(program, backup, ec);
    if (!ec) return true;

    const fs::path copy = ToPath(BackupPath(programPath) + QStringLiteral(".part"));
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(copy, backup, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        return Fail(error, QStringLiteral("cannot keep the previous program: %1").arg(Describe(ec)));
    }
    return true;
}

#endif

} // namespace

QString StagingPath(const QString &programPath)
{
    return programPath + QStringLiteral(".part");
}

QString BackupPath(const QString &programPath)
{
    return programPath + QStringLiteral(".old");
}

bool SyncFile(int fd)
{
#ifdef Q_OS_UNIX
    return ::fsync(fd) == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

bool InstallStagedProgram(const QString &programPath, QString *error)
{
    const QString staged = StagingPath(programPath);
    auto discard = [&](const QString &why) {
        QFile::remove(staged);
        return Fail(error, why);
    };
    if (!QFileInfo::exists(staged)) return Fail(error, QStringLiteral("no staged program"));

    const bool hadProgram = QFileInfo::exists(programPath);
    const QFile::Permissions permissions =
        hadProgram ? QFile::permissions(programPath)
                   : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(staged, permissions))
        return discard(QStringLiteral("cannot set the new program's permissions"));

    std::error_code ec;
#ifdef Q_OS_WIN
    // A running program can be renamed but neither overwritten nor removed: it becomes the backup
    // by a rename, and the staged file takes its name; should that fail, it is put back.
    if (hadProgram) {
        if (!DiscardFile(BackupPath(programPath), error)) {
            QFile::remove(staged);
            return false;
        }
        fs::rename(ToPath(programPath), ToPath(BackupPath(programPath)), ec);
        if (ec) return discard(QStringLiteral("cannot keep the previous program: %1").arg(Describe(ec)));
    }
    fs::rename(ToPath(staged), ToPath(programPath), ec);
    if (ec && hadProgram) {
        std::error_code ignored;
        fs::rename(ToPath(BackupPath(programPath)), ToPath(programPath), ignored);
    }
#else
    if (hadProgram && !KeepBackup(programPath, error)) {
        QFile::remove(staged);
        return false;
    }
    // rename(2) replaces the program in one step; the running process keeps its own file open.
    fs::rename(ToPath(staged), ToPath(programPath), ec);
#endif
    if (ec) return discard(QStringLiteral("cannot replace the program: %1").arg(Describe(ec)));
    SyncDirectoryOf(programPath);
    return true;
}

bool RollbackProgram(const QString &programPath, QString *error)
{
    const QString backup = BackupPath(programPath);
    if (!QFileInfo::exists(backup)) return Fail(error, QStringLiteral("no previous program kept"));

    // Swap through a third name so each step is one rename.
    const QString current = programPath + QStringLiteral(".rollback");
    std::error_code ec;
#ifdef Q_OS_WIN
    // The program may be running: it moves aside by a rename rather than being linked or copied.
    if (!DiscardFile(current, error)) return false;
    fs::rename(ToPath(programPath), ToPath(current), ec);
    if (ec) return Fail(error, QStringLiteral("cannot keep the current program: %1").arg(Describe(ec)));
    fs::rename(ToPath(backup), ToPath(programPath), ec);
    if (ec) {
        std::error_code ignored;
        fs::rename(ToPath(current), ToPath(programPath), ignored);
        return Fail(error, QStringLiteral("cannot restore the previous program: %1").arg(Describe(ec)));
    }
#else
    // The program path is never empty: the current build is linked (or copied) aside first.
    QFile::remove(current);
    fs::create_hard_link(ToPath(programPath), ToPath(current), ec);
    if (ec) fs::copy_file(ToPath(programPath), ToPath(current), fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail(error, QStringLiteral("cannot keep the current program: %1").arg(Describe(ec)));
    fs::rename(ToPath(backup), ToPath(programPath), ec);
    if (ec) {
        QFile::remove(current);
        return Fail(error, QStringLiteral("cannot restore the previous program: %1").arg(Describe(ec)));
    }
#endif
    fs::rename(ToPath(current), ToPath(backup), ec);
    SyncDirectoryOf(programPath);
    return true;
}

int RemoveProgramLeftovers(const QString &programPath)
{
    const QFileInfo program(programPath);
    QDir dir = program.absoluteDir();
    int removed = 0;
    for (const QString &name : dir.entryList({program.fileName() + QStringLiteral(".*.del")}, QDir::Files))
        if (dir.remove(name)) ++removed;
    return removed;
}
