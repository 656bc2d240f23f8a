#pragma once
#include "foundation/db/GridModel.h"

#include <QHash>
#include <QTableView>
#include <QWidget>

class QAction;
class QLabel;
class QTimer;
class Query;

// A read-only data grid over a Query: a row selector that follows the query's current row,
// column widths and visibility from the column definitions, and an optional footer row.
//
// Every list behaves alike for its user: a click on a column title sorts the rows read (ascending,
// descending, then back to the order read); Ctrl+C and the context menu copy the selected rows;
// the context menu exports the list; a cell too narrow for its text shows it whole as a tooltip;
// widths the user sets are kept. Widths and sort order are remembered from one run to the next for
// a grid with an object name inside a form (a window named frm...).
class TDBGrid : public QWidget {
    Q_OBJECT
public:
    TDBGrid(Query *query, QList<GridColumn> columns, QWidget *parent = nullptr);
    ~TDBGrid() override;

    QTableView *View() const { return m_view; }
    GridModel *Model() const { return m_model; }
    void SetFooterVisible(bool visible);
    bool FooterVisible() const;
    void SetColumnVisible(int column, bool visible);
    bool ColumnVisible(int column) const { return !m_view->isColumnHidden(column); }
    // Stretches the columns over the view's width in proportion to their defined widths; a column
    // whose width the user set keeps it, and the others share the rest.
    void SetProportionalWidths(bool on);

    // What the empty grid says in its middle: while its query is closed (before the first load),
    // and when a load found no rows. An empty text says nothing.
    void SetEmptyTexts(const QString &closed, const QString &noRows);
    QLabel *EmptyLabel() const { return m_empty; }

    // The name an export suggests for its file and gives its sheet; the form's title unless set.
    void SetExportName(const QString &name) { m_exportName = name; }

    // The selected rows, or the current one, with the titles on the clipboard.
    void CopyRows();
    // One cell's text on the clipboard.
    void CopyCell(const QModelIndex &index);
    // Every row into a file the user chooses (CSV or Excel).
    void Export();

    // The context menu's entries.
    QAction *actCopy;
    QAction *actCopyCell;
    QAction *actExport;

signals:
    void DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ApplyWidths();
    void HeaderClicked(int column);
    void ShowSortIndicator();
    void UpdateEmptyText();
    void ShowContextMenu(const QPoint &pos);
    QWidget *Form() const;
    QString StateName() const;
    void RestoreState();
    void SaveState();

    Query *m_query;
    GridModel *m_model;
    QTableView *m_view;
    QWidget *m_footer;
    QLabel *m_empty;
    QString m_emptyClosed, m_emptyNoRows;
    QString m_exportName;
    QModelIndex m_menuIndex;
    bool m_proportional = false;
    bool m_applyingWidths = false;
    QHash<int, int> m_userWidths; // by column: widths the user set
    bool m_stateRestored = false;
    QTimer *m_saveTimer;
};
