#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A list as it is handed on: to the clipboard, a CSV file or an Excel workbook.
struct TableCell {
    QString text;                 // as the list shows it
    std::optional<double> number; // set for a number, which a workbook keeps as a number
};

struct Table {
    QString name;       // the workbook's sheet
    QStringList titles; // one per column
    QList<int> widths;  // per column, in pixels as the list shows it (may be empty)
    QList<QList<TableCell>> rows;
};

// A file that could not be written; the text names it and says why.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The titles and the rows as lines of cells divided by separator, as spreadsheets read them: a cell
// holding the separator, a quote or a line break is put in quotes, its quotes doubled.
QString DelimitedText(const Table &table, QChar separator, const QString &lineEnd);

// UTF-8 with a byte-order mark and CR LF line ends, which spreadsheet programs on Chinese Windows
// open without asking for the encoding.
void WriteCsv(const QString &path, const Table &table);

// One sheet: bold titles kept in view, numbers as numbers, column widths as in the list.
void WriteXlsx(const QString &path, const Table &table);
