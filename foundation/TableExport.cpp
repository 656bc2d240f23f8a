/*
 * Turns a Table into delimited text, a CSV file or an Excel workbook. DelimitedText quotes cells
 * through Cell and Line; WriteCsv prefixes a UTF-8 byte-order mark and saves through SaveWhole, so
 * a failed write leaves any earlier file as it was. WriteXlsx builds one sheet with the xlsxwriter
 * library, which puts the file on disk only when the workbook is closed. Every failure is thrown
 * as an ExportError naming the absolute path.
 */
#include "foundation/TableExport.h"

#include "foundation/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <xlsxwriter.h>

namespace {

// With separator ',': a"b becomes "a""b", x,y becomes "x,y", and plain text is returned as it is.
QString Cell(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Line(const QStringList &cells, QChar separator)
{
    QStringList out;
    for (const QString &cell : cells)
        out << Cell(cell, separator);
    return out.join(separator);
}

ExportError WriteFailed(const QString &path, const QString &reason)
{
    return ExportError(QStringLiteral("无法写入文件 %1：%2").arg(QFileInfo(path).absoluteFilePath(), reason));
}

// Excel refuses sheet names longer than 31 characters or holding any of []:*?/\.
QString SheetName(const QString &name)
{
    QString sheet;
    for (QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c)) sheet += c;
    // Characters are dropped before the cut, so a 40-character name with two colons keeps its
    // first 31 remaining characters.
    sheet = sheet.left(31);
    // A name made only of refused characters, or an empty one, still gives the sheet a name.
    return sheet.isEmpty() ? QStringLiteral("Sheet1") : sheet;
}

} // namespace

QString DelimitedText(const Table &table, QChar separator, const QString &lineEnd)
{
    QString text = Line(table.titles, separator) + lineEnd;
    for (const QList<TableCell> &row : table.rows) {
        QStringList cells;
        for (const TableCell &cell : row)
            cells << cell.text;
        text += Line(cells, separator) + lineEnd;
    }
    return text;
}

void WriteCsv(const QString &path, const Table &table)
{
    QSaveFile file(path);
    const QByteArray data =
        QByteArray("\xEF\xBB\xBF") + DelimitedText(table, QLatin1Char(','), QStringLiteral("\r\n")).toUtf8();
    if (!SaveWhole(file, data)) throw WriteFailed(path, file.errorString());
}

void WriteXlsx(const QString &path, const Table &table)
{
    // The library writes the whole file when the workbook is closed; until then nothing is on disk. It
    // takes a UTF-8 name on every platform (built so for Windows by scripts/windows-deps).
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    if (!book) throw WriteFailed(path, QStringLiteral("无法创建工作簿"));
    lxw_worksheet *sheet = workbook_add_worksheet(book, SheetName(table.name).toUtf8().constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);

    // Titles fill row 0 in bold; a width of 0 or a missing one leaves the column at Excel's
    // default.
    for (int c = 0; c < table.titles.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.titles[c].toUtf8().constData(), bold);
        // Excel measures widths in characters of its default font, about 7 pixels each plus 5.
        if (c < table.widths.size() && table.widths[c] > 0)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                 std::max(1.0, (table.widths[c] - 5) / 7.0), nullptr);
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        const QList<TableCell> &row = table.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            // Data rows start at 1, below the titles.
            const auto rowNo = lxw_row_t(r + 1);
            // A number is written as a number even when text is also set; a cell with neither is
            // left blank.
            if (row[c].number)
                worksheet_write_number(sheet, rowNo, lxw_col_t(c), *row[c].number, nullptr);
            else if (!row[c].text.isEmpty())
                worksheet_write_string(sheet, rowNo, lxw_col_t(c), row[c].text.toUtf8().constData(), nullptr);
        }
    }
    // Freezes the row above row 1, keeping the titles in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    // The whole file is written here and the workbook freed, on success or failure, so book is not
    // used afterwards.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) throw WriteFailed(path, QString::fromUtf8(lxw_strerror(result)));
}
