#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class Query;

// One column of a data grid.
struct GridColumn {
    QString field;
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    // Numbers in general format ("%g"-like, no trailing zeros) unless set.
    std::function<QString(const QVariant &)> format;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
};

// A column with its field, title, width and cell alignment (titles centred).
GridColumn MakeColumn(const QString &field, const QString &title, int width,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Colours of one row; invalid colours leave the grid's own.
struct RowColors {
    QColor foreground;
    QColor background;
};

// A read-only table model over a Query's rows, following its changes.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(Query *query, QList<GridColumn> columns, QObject *parent = nullptr);

    Query *GetQuery() const;
    const QList<GridColumn> &Columns() const { return m_columns; }
    GridColumn &Column(int i) { return m_columns[i]; }
    int ColumnOfField(const QString &field) const;

    // Footer texts by column (the grid shows them in a row under the data).
    void SetFooter(int column, const QString &text, Qt::Alignment alignment = Qt::AlignCenter);
    QString Footer(int column) const { return m_footer.value(column).text; }
    Qt::Alignment FooterAlignment(int column) const { return m_footer.value(column).alignment; }

    void SetRowColors(std::function<RowColors(const Query &, int row)> hook)
    {
        m_rowColors = std::move(hook);
    }

    // The text a cell shows.
    QString CellText(int row, int column) const;
    static QString GeneralFormat(const QVariant &value);
    // The cell's value when it is a number (not empty), for a copy that keeps numbers as numbers.
    std::optional<double> CellNumber(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Sorts the rows read, without a new statement: by the values of one column (numbers as
    // numbers, times in time order, text in the Chinese collation with digits read as numbers),
    // stable, the current row staying the same row. Column -1 gives back the order they were read
    // in. Every later load is sorted the same way, its first row current. A query with a pending
    // row is not reordered until it browses again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

signals:
    void FooterChanged();

private:
    // A window's query may go before its grid (a member destroyed before the dialog hides its
    // children): from then on the model has no rows.
    QPointer<Query> m_query;
    QList<GridColumn> m_columns;
    QList<int> m_fieldIndex; // per column, refreshed when the query resets
    struct FooterCell {
        QString text;
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    QMap<int, FooterCell> m_footer;
    std::function<RowColors(const Query &, int)> m_rowColors;
    void RefreshFieldIndex();

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_readOrder; // per row, its place in the order the rows were read (or added)
    int m_nextRead = 0;
    void ResetReadOrder();
    std::vector<int> SortedRows() const;
    void ApplySort();
};
