#pragma once
#include "foundation/TableExport.h"

#include <QList>
#include <QString>

class GridModel;
class QTableView;
class QWidget;

// Handing a grid's rows on: the visible columns in the order they are shown, the rows in the order
// the grid shows them.
QList<int> ShownColumns(const QTableView *view);
Table GridTable(const QTableView *view, const GridModel *model, const QList<int> &rows, const QString &name);

// The rows with the column titles as tab-separated text on the clipboard, as a spreadsheet pastes it.
void CopyRowsToClipboard(const QTableView *view, const GridModel *model, const QList<int> &rows);

// Asks for a file (through the file dialog seam) and writes every row into it: an Excel workbook or
// CSV, by the file's type. name suggests the file's name and names the sheet. False when cancelled.
bool ExportGrid(QWidget *parent, const QTableView *view, const GridModel *model, const QString &name);
