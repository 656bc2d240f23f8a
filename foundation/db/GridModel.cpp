/*
 * Shows a Query's rows as a read-only Qt table: each column keeps the position of its field in the
 * query, and every cell is read from the query when a view asks for it. The model follows the
 * query's Reset, RowChanged, RowInserted and RowRemoved signals with the matching model
 * notifications. Sorting never runs a new statement: SortedRows builds a permutation of the rows,
 * the query is told to Reorder itself, and persistent indexes move with their rows. m_readOrder
 * keeps each row's place in the order it was read, so column -1 can restore that order after any
 * number of sorts.
 */
#include "foundation/db/GridModel.h"

#include "foundation/db/Query.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

GridColumn MakeColumn(const QString &field, const QString &title, int width, Qt::Alignment alignment)
{
    GridColumn column;
    column.field = field;
    column.title = title;
    column.width = width;
    column.alignment = alignment;
    return column;
}

GridModel::GridModel(Query *query, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    RefreshFieldIndex();
    ResetReadOrder();
    // A reset may bring a new statement whose fields sit in other positions, so the field index
    // and the read order are rebuilt inside the reset. A chosen sort is then applied to the fresh
    // rows, and MoveTo(0) makes the first sorted row current.
    connect(query, &Query::Reset, this, [this] {
        beginResetModel();
        RefreshFieldIndex();
        ResetReadOrder();
        endResetModel();
        if (m_sortColumn >= 0 && m_query->RecordCount() > 1) {
            ApplySort();
            m_query->MoveTo(0);
        }
    });
    connect(query, &Query::RowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    connect(query, &Query::RowInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        // An added row takes the next read number, so restoring read order puts it after every row
        // read before it. For example, with rows read as 0,1,2 and an insert at row 1, m_readOrder
        // becomes [0,3,1,2]. The position is clamped to the vector's end.
        m_readOrder.insert(m_readOrder.begin() + std::min<qsizetype>(row, m_readOrder.size()), m_nextRead++);
        endInsertRows();
    });
    connect(query, &Query::RowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        // A row outside the tracked range changes nothing here, but the begin/end pair is still
        // emitted.
        if (row >= 0 && row < int(m_readOrder.size())) m_readOrder.erase(m_readOrder.begin() + row);
        endRemoveRows();
    });
}

void GridModel::RefreshFieldIndex()
{
    m_fieldIndex.clear();
    // Field positions are looked up once per column, in column order, so m_fieldIndex[i] always
    // belongs to m_columns[i].
    for (const GridColumn &c : m_columns)
        m_fieldIndex << m_query->FieldIndex(c.field);
}

int GridModel::ColumnOfField(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void GridModel::SetFooter(int column, const QString &text, Qt::Alignment alignment)
{
    // A column has at most one footer, and setting it again replaces the text and alignment.
    m_footer[column] = {text, alignment};
    emit FooterChanged();
}

QString GridModel::GeneralFormat(const QVariant &value)
{
    if (value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers below 10^15 (quantities, most prices) print as their integer; the general
        // formatter takes several times as long, which a redraw of a full grid notices.
        if (std::abs(d) < 1e15 && d == std::trunc(d) && !(d == 0 && std::signbit(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return value.toString();
    }
}

QString GridModel::CellText(int row, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const QVariant v = m_query->Value(row, m_fieldIndex.value(column, -1));
    const GridColumn &c = m_columns[column];
    return c.format ? c.format(v) : GeneralFormat(v);
}

Query *GridModel::GetQuery() const
{
    return m_query;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // m_query is a QPointer, so it reads null once the query is destroyed, and the model then
    // reports no rows.
    return parent.isValid() || !m_query ? 0 : m_query->RecordCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].alignment);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
        // The hook runs again for each role and each cell. Only a valid colour overrides the
        // view's own colour.
        if (m_rowColors) {
            const RowColors colors = m_rowColors(*m_query, index.row());
            const QColor &c = role == Qt::ForegroundRole ? colors.foreground : colors.background;
            if (c.isValid()) return c;
        }
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns[section].title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_columns[section].titleAlignment);
    return {};
}

void GridModel::ResetReadOrder()
{
    // Identity order: row i is taken to have been read i-th.
    m_readOrder.resize(m_query->RecordCount());
    std::iota(m_readOrder.begin(), m_readOrder.end(), 0);
    m_nextRead = int(m_readOrder.size());
}

namespace {

bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool IsTime(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

// The text order people expect of a Chinese list: pinyin order for Chinese, ASCII case ignored,
// runs of digits compared by their value ("A9" before "A10").
const QCollator &ListCollator()
{
    // The collator is built once, on first use, and is shared by every later sort.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

} // namespace

std::optional<double> GridModel::CellNumber(int row, int column) const
{
    const QVariant v = m_query->Value(row, m_fieldIndex.value(column, -1));
    // Only values whose type is numeric count; a number held as text gives nullopt.
    if (v.isNull() || !IsNumber(v)) return std::nullopt;
    return v.toDouble();
}

std::vector<int> GridModel::SortedRows() const
{
    const int count = m_query->RecordCount();
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    // With no sort column the rows go back to read order. For example, m_readOrder [2,0,1] yields
    // rows [1,2,0].
    if (m_sortColumn < 0 || m_sortColumn >= m_columns.size()) {
        std::stable_sort(rows.begin(), rows.end(),
                         [this](int a, int b) { return m_readOrder[a] < m_readOrder[b]; });
        return rows;
    }

    // The column's kind decides the comparison for all its rows, so the order is a strict one
    // even where values of different kinds meet. Empty values come first.
    const int field = m_fieldIndex.value(m_sortColumn, -1);
    // A column counts as numbers only if every non-null value is numeric, and likewise for times.
    // An all-empty column leaves both flags true, gets all-nullopt keys, and the stable sort keeps
    // its order.
    bool numbers = true, times = true;
    for (int r = 0; r < count; ++r) {
        const QVariant v = m_query->Value(r, field);
        if (v.isNull()) continue;
        numbers = numbers && IsNumber(v);
        times = times && IsTime(v);
    }
    std::function<bool(int, int)> less;
    if (numbers || times) {
        // Keys are computed once per row instead of once per comparison.
        std::vector<std::optional<double>> keys(count);
        for (int r = 0; r < count; ++r) {
            const QVariant v = m_query->Value(r, field);
            if (v.isNull()) continue;
            keys[r] = numbers ? v.toDouble() : double(v.toDateTime().toMSecsSinceEpoch());
        }
        // An empty optional compares below any value, so empty cells lead in ascending order and
        // trail in descending order.
        less = [keys = std::move(keys)](int a, int b) { return keys[a] < keys[b]; }; // nullopt first
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(count);
        for (int r = 0; r < count; ++r)
            keys.push_back(ListCollator().sortKey(CellText(r, m_sortColumn)));
        less = [keys = std::move(keys)](int a, int b) { return keys[a].compare(keys[b]) < 0; };
    }
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&less](int a, int b) { return less(b, a); });
    return rows;
}

void GridModel::ApplySort()
{
    // Only a browsing query with at least two rows is reordered. Otherwise nothing moves until the
    // next reset re-sorts.
    if (m_query->GetState() != Query::State::Browse || m_query->RecordCount() < 2) return;
    const std::vector<int> order = SortedRows();
    // newRow is the inverse permutation: order[i] is the old row that lands at position i. For
    // example, order [2,0,1] gives newRow [1,2,0].
    std::vector<int> newRow(order.size());
    for (int i = 0; i < int(order.size()); ++i)
        newRow[order[i]] = i;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // If the query refuses to reorder, layoutChanged still closes the layoutAboutToBeChanged
    // already emitted, and nothing has moved.
    if (!m_query->Reorder(order)) {
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    std::vector<int> readOrder(order.size());
    for (int i = 0; i < int(order.size()); ++i)
        readOrder[i] = m_readOrder[order[i]];
    m_readOrder = std::move(readOrder);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before)
        after << this->index(newRow[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column falls back to -1, which is read order.
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    ApplySort();
}
