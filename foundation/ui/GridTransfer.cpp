/*
 * Turns a table view's rows into a Table of titles, pixel widths and text-and-number cells, taking
 * only the visible columns in their on-screen order. That table then goes to the clipboard as
 * tab-separated text or, after a save dialog, into a CSV or Excel file. The folder used for an
 * export is remembered for the next one.
 */
#include "foundation/ui/GridTransfer.h"

#include "foundation/ListState.h"
#include "foundation/db/GridModel.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/FileDialogs.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <numeric>

namespace {

// Compared by equality with the filter the dialog hands back, so these must be the exact strings
// offered to it.
const QString ExcelFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件(逗号分隔) (*.csv)");

// A name the file systems of both Windows and Linux accept.
QString FileNameOf(const QString &name)
{
    QString file;
    for (QChar c : name)
        file += QStringLiteral("\\/:*?\"<>|").contains(c) || c < QLatin1Char(' ') ? QLatin1Char('_') : c;
    return file.isEmpty() ? QStringLiteral("export") : file;
}

} // namespace

QList<int> ShownColumns(const QTableView *view)
{
    const QHeaderView *header = view->horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // The visual position is mapped to its logical column, so a column the user dragged is
        // exported where it is shown.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) columns << logical;
    }
    return columns;
}

Table GridTable(const QTableView *view, const GridModel *model, const QList<int> &rows, const QString &name)
{
    Table table;
    table.name = name;
    const QList<int> columns = ShownColumns(view);
    for (int c : columns) {
        table.titles << model->Columns()[c].title;
        table.widths << view->columnWidth(c);
    }
    for (int r : rows) {
        QList<TableCell> cells;
        for (int c : columns)
            cells << TableCell{model->CellText(r, c), model->CellNumber(r, c)};
        table.rows << cells;
    }
    return table;
}

void CopyRowsToClipboard(const QTableView *view, const GridModel *model, const QList<int> &rows)
{
    // No name is given because the clipboard text carries no sheet.
    const Table table = GridTable(view, model, rows, {});
    QGuiApplication::clipboard()->setText(DelimitedText(table, QLatin1Char('\t'), QStringLiteral("\n")));
}

bool ExportGrid(QWidget *parent, const QTableView *view, const GridModel *model, const QString &name)
{
    QString folder = LastExportFolder();
    // A remembered folder that no longer exists falls back to the Documents folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder).filePath(
        FileNameOf(name) + QLatin1Char('_') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".xlsx"));
    QString filter;
    QString path =
        AskSaveFileName(parent, QStringLiteral("导出"), suggested, {ExcelFilter, CsvFilter}, &filter);
    if (path.isEmpty()) return false;

    // The file's own type decides; a name without one gets the type of the filter chosen.
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv")) {
        // With the CSV filter, "report.txt" becomes "report.txt.csv"; any other filter gives
        // ".xlsx".
        suffix = filter == CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
        path += QLatin1Char('.') + suffix;
    }
    // Takes every model row, 0 to rowCount() - 1, in the model's order.
    QList<int> rows(model->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    {
        BusyCursor busy;
        const Table table = GridTable(view, model, rows, name);
        if (suffix == QLatin1String("csv"))
            WriteCsv(path, table);
        else
            WriteXlsx(path, table);
    }
    // Reached only after writing, so a cancelled export keeps the previous folder.
    SaveLastExportFolder(QFileInfo(path).absolutePath());
    return true;
}
