/*
 * Query keeps a statement's whole result in memory with a current row, and lets one row at a time
 * be edited and written back to a single table. Open and ExecSQL turn the ":Name" text into
 * positional form and look up each value by lower-cased name before running it on the Connection.
 * Edit or Append snapshots the row into m_original and clears m_set, SetField marks the columns it
 * changes, and Post builds an INSERT or an UPDATE from just those columns. Cancel and Delete undo
 * or remove the row, and every change is announced through the signals so bound views can follow.
 * SetUpdateTable must be called before Post or Delete.
 */
#include "foundation/db/Query.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/db/Statement.h"

namespace {

// Every parameter is stored and looked up through this, so ":Name" and ":NAME" address the same
// entry.
QString LowerName(const QString &name)
{
    return name.toLower();
}

} // namespace

Query::Query(Connection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

QString Query::EngineText() const
{
    const QString text = StatementText();
    // Only Open and ExecSQL go through this; ExecWrite passes the text it builds straight to
    // ToPositional without this step.
    return m_connection->IsEmbedded() ? Statement::AdaptForEmbedded(text) : text;
}

void Query::SetParam(const QString &name, const QString &value)
{
    m_params.insert(LowerName(name), value);
}

void Query::SetParamBool(const QString &name, bool value)
{
    m_params.insert(LowerName(name), QVariant(value));
}

QVariant Query::Param(const QString &name) const
{
    return m_params.value(LowerName(name));
}

QVariant Query::BindValue(const QVariant &v)
{
    // A null QString becomes a non-null empty one, so text binds as '' rather than SQL NULL; other
    // types, including null non-text values, pass unchanged.
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QString(QLatin1String("")); // an empty text, never NULL
    return v;
}

QVariantList Query::ParamValues(const QStringList &names) const
{
    // Values come out in the order of names, so the i-th value binds the i-th positional mark; a
    // name with no value throws before anything is run.
    QVariantList values;
    for (const QString &name : names) {
        const QString key = LowerName(name);
        if (!m_params.contains(key)) throw DbError(QStringLiteral("参数 %1 未赋值").arg(name));
        values << BindValue(m_params.value(key));
    }
    return values;
}

void Query::Run(const QString &text, const QVariantList &values, bool readRows)
{
    // Without rows, only the affected count is taken, and the fields and rows already held are
    // left as they were.
    if (!readRows) {
        m_rowsAffected = m_connection->Run(text, values);
        return;
    }
    ResultRows result;
    m_rowsAffected = m_connection->Run(text, values, &result);
    m_fields = std::move(result.fields);
    m_rows = std::move(result.rows);
}

void Query::Open()
{
    // Closing first means a statement that throws leaves the query Inactive and empty, not showing
    // the previous result.
    Close();
    const Statement::Positional p = Statement::ToPositional(EngineText());
    Run(p.text, ParamValues(p.names), true);
    Opened();
}

void Query::OpenRows(ResultRows rows)
{
    Close();
    // No statement ran through the query here, so there is no affected count to report.
    m_rowsAffected = -1;
    m_fields = std::move(rows.fields);
    m_rows = std::move(rows.rows);
    Opened();
}

void Query::Opened()
{
    // An empty result gives current -1 and Eof true; Reset is emitted before CurrentChanged.
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    m_state = State::Browse;
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(m_current);
}

void Query::ExecSQL()
{
    const Statement::Positional p = Statement::ToPositional(EngineText());
    Run(p.text, ParamValues(p.names), false);
}

void Query::Close()
{
    // Signals go out only if the query was open, so closing twice is silent; a pending edit is
    // dropped without being posted.
    const bool wasActive = Active();
    m_rows.clear();
    m_fields.clear();
    m_current = -1;
    m_eof = true;
    m_state = State::Inactive;
    m_original.clear();
    m_set.clear();
    if (wasActive) {
        emit Reset();
        emit StateChanged();
        emit CurrentChanged(-1);
    }
}

void Query::First()
{
    // MoveTo returns early when the row is already current, leaving Eof as it was, so Eof is set
    // here: after Next ran past the only row, First sets Eof back to false.
    MoveTo(0);
    m_eof = m_rows.empty();
}

void Query::Next()
{
    // At the last row current stays put and only Eof turns true, so a "First; while !Eof … Next"
    // loop visits each row once.
    if (m_current + 1 < RecordCount())
        MoveTo(m_current + 1);
    else
        m_eof = true;
}

void Query::MoveTo(int row)
{
    if (m_rows.empty()) return;
    // Out-of-range rows are clamped: with 5 rows, MoveTo(9) goes to row 4 and MoveTo(-2) goes to
    // row 0.
    row = std::clamp(row, 0, RecordCount() - 1);
    if (row == m_current) return;
    // If this Post throws, the current row does not move.
    if (m_state == State::Edit || m_state == State::Insert)
        Post(); // leaving a pending row stores it, as a data-bound list does
    m_current = row;
    m_eof = false;
    emit CurrentChanged(m_current);
}

int Query::FieldIndex(const QString &name) const
{
    // With duplicate column names, the first match wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int Query::RequireField(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0) throw DbError(QStringLiteral("字段 %1 不存在").arg(name));
    return i;
}

QVariant Query::FieldValue(const QString &name) const
{
    // The name is checked before the current row, so an unknown field throws even on an empty
    // result; a known field with no current row reads as null.
    const int i = RequireField(name);
    if (m_current < 0) return {};
    return m_rows[m_current][i];
}

QString Query::FieldText(const QString &name) const
{
    const QVariant v = FieldValue(name);
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

bool Query::FieldBool(const QString &name) const
{
    // Any nonzero number counts as true, and a bool true converts to 1.
    return FieldValue(name).toInt() != 0;
}

int Query::FieldInt(const QString &name) const
{
    return FieldValue(name).toInt();
}

double Query::FieldFloat(const QString &name) const
{
    return FieldValue(name).toDouble();
}

QVariant Query::Value(int row, int column) const
{
    // Out-of-range cells read as null rather than throwing.
    if (row < 0 || row >= RecordCount() || column < 0 || column >= m_fields.size()) return {};
    return m_rows[row][column];
}

bool Query::Reorder(const std::vector<int> &order)
{
    if (m_state != State::Browse || order.size() != m_rows.size()) return false;
    // The whole order is checked to be a permutation before anything moves, so a false return
    // leaves the rows untouched. For example, order {2,0,1} with current 0 gives [old2, old0,
    // old1], and current becomes 1.
    std::vector<bool> seen(order.size(), false);
    for (int from : order) {
        if (from < 0 || from >= int(seen.size()) || seen[from]) return false;
        seen[from] = true;
    }
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    int current = -1;
    for (int i = 0; i < int(order.size()); ++i) {
        rows.push_back(std::move(m_rows[order[i]]));
        if (order[i] == m_current) current = i;
    }
    m_rows = std::move(rows);
    m_current = current;
    return true;
}

void Query::SetUpdateTable(const QString &table, const QStringList &keyFields)
{
    m_table = table;
    m_keys = keyFields;
}

void Query::SetState(State s)
{
    if (m_state == s) return;
    m_state = s;
    emit StateChanged();
}

void Query::Edit()
{
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (m_state == State::Inactive || m_current < 0) throw DbError(QStringLiteral("没有可编辑的记录"));
    // The snapshot is what Post compares against and what Cancel restores; calling Edit again
    // while editing keeps the first snapshot.
    m_original = m_rows[m_current];
    m_set.assign(m_fields.size(), false);
    SetState(State::Edit);
}

void Query::Append()
{
    if (m_state == State::Inactive) throw DbError(QStringLiteral("数据集未打开"));
    // A pending row is posted first, so a failed Post stops the append.
    if (m_state == State::Edit || m_state == State::Insert) Post();
    m_rows.push_back(Row(m_fields.size()));
    m_current = RecordCount() - 1;
    m_eof = false;
    // The new row's original is all nulls, so Post's insert carries only the columns SetField
    // touched.
    m_original = m_rows.back();
    m_set.assign(m_fields.size(), false);
    emit RowInserted(m_current);
    SetState(State::Insert);
    emit CurrentChanged(m_current);
}

void Query::SetField(const QString &name, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("数据集不在编辑状态"));
    const int i = RequireField(name);
    // Equal values alone may compare equal across types, so the type is compared too; a column,
    // once marked, stays set even if its value is put back.
    if (m_rows[m_current][i] == value && m_rows[m_current][i].typeId() == value.typeId()) return;
    m_rows[m_current][i] = value;
    m_set[i] = true;
    emit RowChanged(m_current);
}

void Query::ExecWrite(const QString &text, const QVariantList &values, bool mustReachRow)
{
    const Statement::Positional p = Statement::ToPositional(text);
    Run(p.text, values, false);
    // Post and Delete always pass true, so a write that reaches no row means the row as read no
    // longer exists with those values.
    if (mustReachRow && m_rowsAffected == 0)
        throw DbError(QStringLiteral("该记录已被其他用户修改或删除，请重新打开后再试"));
}

void Query::Post()
{
    if (m_state != State::Edit && m_state != State::Insert) return;
    if (m_table.isEmpty()) throw DbError(QStringLiteral("数据集没有可写回的数据表"));
    QStringList columns;
    QVariantList values;
    // For every row written, the values are appended in the order their marks appear in the text
    // (set columns, then keys, then compared originals), because ExecWrite hands them to Run by
    // position. For example, changing Price from 10 on the row with Id 7 gives "UPDATE T SET
    // Price=:v WHERE Id=:k AND Price=:o" with [new, 7, 10].
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_set[i]) {
            columns << m_fields[i];
            values << BindValue(m_rows[m_current][i]);
        }
    if (m_state == State::Insert) {
        if (columns.isEmpty()) throw DbError(QStringLiteral("新记录没有任何数据"));
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral(":p%1").arg(i);
        ExecWrite(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                  values, true);
    } else if (!columns.isEmpty()) {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QLatin1String("=:v");
        QStringList where;
        for (const QString &key : m_keys) {
            where << key + QLatin1String("=:k");
            // Keys come from the row as read, so even an edited key column still locates the
            // stored row.
            values << BindValue(m_original[RequireField(key)]);
        }
        // The columns written must still hold what was read: a change someone else stored
        // meanwhile is reported, never silently overwritten. Other columns are not compared, so
        // edits of different columns by two users both stand.
        for (const QString &c : columns) {
            // A key column is already compared by the key condition above.
            if (m_keys.contains(c, Qt::CaseInsensitive)) continue;
            const QVariant original = m_original[RequireField(c)];
            // NULL never equals anything in SQL, so a null original is matched with IS NULL and
            // binds no value.
            if (original.isNull()) {
                where << c + QLatin1String(" IS NULL");
            } else {
                where << c + QLatin1String("=:o");
                values << original;
            }
        }
        ExecWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_table, sets.join(QLatin1Char(',')), where.join(QLatin1String(" AND "))),
                  values, true);
    }
    // This is reached only after the write succeeds; if it throws, the row stays in Edit or Insert
    // with its changes kept. An edit with no changes runs no statement and simply returns to
    // Browse.
    m_original.clear();
    m_set.clear();
    SetState(State::Browse);
}

Query::PendingEdit Query::Pending() const
{
    // Insert state gives the default row -1, which Restore ignores.
    if (m_state != State::Edit) return {};
    return {m_current, m_rows[m_current], m_original, m_set};
}

void Query::Restore(const PendingEdit &pending)
{
    // The state is not checked here, and any pending row is overwritten without being posted.
    if (pending.row < 0 || pending.row >= RecordCount()) return;
    m_current = pending.row;
    m_rows[m_current] = pending.values;
    m_original = pending.original;
    m_set = pending.set;
    SetState(State::Edit);
    emit RowChanged(m_current);
    emit CurrentChanged(m_current);
}

void Query::Cancel()
{
    const State was = m_state;
    if (was != State::Edit && was != State::Insert) return;
    // Leave the editing state before telling anyone: a grid that moves its selection as a row
    // disappears must not post the row being dropped.
    const Row original = std::move(m_original);
    m_original.clear();
    m_set.clear();
    m_state = State::Browse;
    if (was == State::Edit) {
        m_rows[m_current] = original;
        emit RowChanged(m_current);
    } else {
        const int row = m_current;
        m_rows.erase(m_rows.begin() + row);
        // The row that follows the dropped one becomes current, or the new last row: if inserted
        // row 3 of 4 is dropped, current becomes 2.
        m_current = m_rows.empty() ? -1 : std::min(row, RecordCount() - 1);
        m_eof = m_rows.empty();
        emit RowRemoved(row);
        emit CurrentChanged(m_current);
    }
    emit StateChanged();
}

void Query::Delete()
{
    // A row not yet inserted exists only locally, so dropping it deletes nothing on the server.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    // Cancelling first puts the values as read back into the row, so the keys below are the stored
    // ones.
    if (m_state == State::Edit) Cancel();
    if (m_current < 0) throw DbError(QStringLiteral("没有可删除的记录"));
    if (m_table.isEmpty()) throw DbError(QStringLiteral("数据集没有可写回的数据表"));
    QStringList where;
    QVariantList values;
    for (const QString &key : m_keys) {
        where << key + QLatin1String("=:k");
        values << BindValue(m_rows[m_current][RequireField(key)]);
    }
    ExecWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where.join(QLatin1String(" AND "))),
              values, true);
    // The row is removed locally only after the server's delete reached it.
    const int row = m_current;
    m_rows.erase(m_rows.begin() + row);
    m_current = m_rows.empty() ? -1 : std::min(row, RecordCount() - 1);
    m_eof = m_rows.empty();
    emit RowRemoved(row);
    emit CurrentChanged(m_current);
}
