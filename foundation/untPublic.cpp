/*
 * Holds the process-wide settings record SysSet and the settings-file object it reads from.
 * InitPublic first takes over a settings file from the system directory (on Windows only), then
 * opens the user's file and fills SysSet through LoadSettings. FinalizePublic undoes all of this.
 * SaveLoginIds writes through settingsIni, so it works only between InitPublic and FinalizePublic.
 */
#include "foundation/untPublic.h"

#include "BuildConfig.h"
#include "foundation/SettingsIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TSysSet SysSet;
std::unique_ptr<SettingsIni> settingsIniOwner;
SettingsIni *settingsIni = nullptr;

QString SettingsFileName(const QString &exeFileName)
{
    QString name = exeFileName;
    // Only the first "exe" is replaced, case-sensitively: "qen.exe" has it at 4, and replacing 3
    // characters there gives "qen.tmp".
    const int at = name.indexOf(QLatin1String("exe"));
    if (at < 0) return name + QLatin1String(".tmp"); // "qen" keeps "qen.tmp", as "qen.exe" would
    return name.replace(at, 3, QLatin1String("tmp"));
}

namespace {
QString ProgramSettingsName()
{
    // Without an application object there is no executable path, so the name falls back to "qen".
    QString exeName = QCoreApplication::instance()
                          ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                          : QStringLiteral("qen");
    if (exeName.isEmpty()) exeName = QStringLiteral("qen");
    return SettingsFileName(exeName);
}

QString WithSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
} // namespace

QString SettingsFilePath()
{
    return UserSettingsDirPath() + ProgramSettingsName();
}

QString SystemSettingsFilePath()
{
    return SystemDirPath() + ProgramSettingsName();
}

QString SystemDirPath()
{
#ifdef Q_OS_WIN
    wchar_t buffer[128] = {};
    // The system directory is kept only when the call succeeded and fitted the buffer. A result of
    // 0, or one of 128 or more, leaves the text empty, and the path becomes a single backslash.
    const UINT length = GetSystemDirectoryW(buffer, 128);
    QString dir = length > 0 && length < 128 ? QString::fromWCharArray(buffer, int(length)) : QString();
    if (!dir.endsWith(QLatin1Char('\\'))) dir += QLatin1Char('\\');
    return dir;
#else
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
#endif
}

QString UserSettingsDirPath()
{
#ifdef Q_OS_WIN
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
#else
    return SystemDirPath();
#endif
}

bool AdoptSettingsFile(const QString &from, const QString &to)
{
    // The function never overwrites an existing user file, and it refuses a source that is missing
    // or not a regular file.
    if (QFileInfo::exists(to) || !QFileInfo(from).isFile()) return false;
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) return false;
    // Copied beside and renamed, so a copy cut short never stands as the user's file.
    const QString part = to + QStringLiteral(".part");
    // Removes any leftover ".part" from an earlier interrupted run, which would otherwise make the
    // copy fail.
    QFile::remove(part);
    if (!QFile::copy(from, part)) return false;
    // The copy keeps the original's read-only attribute; the user's file must be writable.
    QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner | QFile::WriteUser);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

void InitPublic()
{
#ifdef Q_OS_WIN
    // The result is ignored: a failed or skipped takeover just leaves the user's file as it was.
    AdoptSettingsFile(SystemSettingsFilePath(), SettingsFilePath());
#endif
    settingsIniOwner = std::make_unique<SettingsIni>(SettingsFilePath());
    // Set before LoadSettings runs, so the remembered shop and user numbers are read from the
    // file.
    settingsIni = settingsIniOwner.get();
    LoadSettings();
}

void FinalizePublic()
{
    // Cleared before the owner is destroyed, so the global never points at a deleted object.
    settingsIni = nullptr;
    settingsIniOwner.reset();
    SysSet = TSysSet();
}

void LoadSettings()
{
    SysSet.AppTitle = QString::fromUtf8(QEN_APP_TITLE);
    SysSet.CompanyName = QString::fromUtf8(QEN_COMPANY_NAME);
    SysSet.DbServer = QString::fromUtf8(QEN_DB_SERVER);
    SysSet.DbPort = QString::fromUtf8(QEN_DB_PORT);
    SysSet.DbName = QString::fromUtf8(QEN_DB_NAME);
    SysSet.DbUser = QString::fromUtf8(QEN_DB_USER);
    SysSet.DbPassword = QString::fromUtf8(QEN_DB_PASSWORD);
    // Without a settings object, ShopNo and UserNo keep whatever values they held before.
    if (settingsIni) {
        SysSet.ShopNo = settingsIni->ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString());
        SysSet.UserNo = settingsIni->ReadString(QStringLiteral("Set"), QStringLiteral("UserNo"), QString());
    }
    if (QCoreApplication::instance()) QCoreApplication::setApplicationName(SysSet.AppTitle);
}

void SaveLoginIds()
{
    settingsIni->WriteString(QStringLiteral("Set"), QStringLiteral("ShopNo"), SysSet.ShopNo);
    settingsIni->WriteString(QStringLiteral("Set"), QStringLiteral("UserNo"), SysSet.UserNo);
}
