/*
 * Keeps each list's column widths and sort field and order in one INI file, one group per list,
 * with the last export folder under its own key in the same file. No QSettings object is kept:
 * each call opens the file, reads or writes, and lets it go. The path set through
 * SetListStateFilePath applies to every later call.
 */
#include "foundation/ListState.h"

#include "foundation/Log.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// Empty means the default file under the application's config location.
QString overridePath;

const QString WidthsGroup = QStringLiteral("Widths");
const QString SortFieldKey = QStringLiteral("SortField");
const QString SortOrderKey = QStringLiteral("SortOrder");
const QString Descending = QStringLiteral("desc");
const QString ExportFolderKey = QStringLiteral("Export/Folder");

void Sync(QSettings &settings)
{
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcUi).noquote() << "list state not stored in" << settings.fileName();
}

} // namespace

QString ListStateFilePath()
{
    if (!overridePath.isEmpty()) return overridePath;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/lists.ini");
}

void SetListStateFilePath(const QString &path)
{
    overridePath = path;
}

// A width that is not an integer or is not above zero is left out, so "0" or "abc" gives no entry.
// With no sort order stored, the order is ascending.
ListState LoadListState(const QString &list)
{
    QSettings settings(ListStateFilePath(), QSettings::IniFormat);
    ListState state;
    settings.beginGroup(list);
    settings.beginGroup(WidthsGroup);
    for (const QString &field : settings.childKeys()) {
        bool ok = false;
        const int width = settings.value(field).toInt(&ok);
        if (ok && width > 0) state.widths.insert(field, width);
    }
    settings.endGroup();
    state.sortField = settings.value(SortFieldKey).toString();
    // Any stored text other than "desc", including none, reads as ascending.
    state.sortOrder =
        settings.value(SortOrderKey).toString() == Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    return state;
}

void SaveListState(const QString &list, const ListState &state)
{
    QSettings settings(ListStateFilePath(), QSettings::IniFormat);
    settings.beginGroup(list);
    // This also drops widths of fields the new state no longer has.
    settings.remove(QString()); // the list's group only
    for (auto it = state.widths.cbegin(); it != state.widths.cend(); ++it)
        settings.setValue(WidthsGroup + QLatin1Char('/') + it.key(), it.value());
    // The order is stored only with a field. An empty field leaves both keys out, so loading gives
    // an empty field and ascending order.
    if (!state.sortField.isEmpty()) {
        settings.setValue(SortFieldKey, state.sortField);
        settings.setValue(SortOrderKey,
                          state.sortOrder == Qt::DescendingOrder ? Descending : QStringLiteral("asc"));
    }
    settings.endGroup();
    // A failed write only logs a warning; the caller is not told.
    Sync(settings);
}

QString LastExportFolder()
{
    return QSettings(ListStateFilePath(), QSettings::IniFormat).value(ExportFolderKey).toString();
}

void SaveLastExportFolder(const QString &folder)
{
    QSettings settings(ListStateFilePath(), QSettings::IniFormat);
    settings.setValue(ExportFolderKey, folder);
    Sync(settings);
}
