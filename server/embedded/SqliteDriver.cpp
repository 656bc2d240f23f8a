#include "server/embedded/SqliteDriver.h"

#include "server/embedded/SqliteStatement.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;

// SQLite's message and primary result code: the engine tells a busy or locked file by the code.
QSqlError Error(const QString &driverText, sqlite3 *db, int rc, QSqlError::ErrorType type)
{
    return QSqlError(driverText, QString::fromUtf8(sqlite3_errmsg(db)), type, QString::number(rc & 0xff));
}

// The type a column's declaration gives its values, by SQLite's rules of affinity.
QMetaType DeclaredType(const char *declared)
{
    if (!declared) return QMetaType();
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("INT")) return QMetaType::fromType<qint64>();
    if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"))
        return QMetaType::fromType<QString>();
    if (type.contains("BLOB")) return QMetaType::fromType<QByteArray>();
    if (type.contains("REAL") || type.contains("FLOA") || type.contains("DOUB"))
        return QMetaType::fromType<double>();
    return QMetaType::fromType<QString>();
}

// One statement of a QSqlQuery. Rows are stepped as they are fetched; a scrollable query keeps the
// rows it has read, a forward-only one the current row alone. Once the last row is read the statement
// is reset, so it no longer holds the file's read lock.
class SqliteResult final : public QSqlResult {
public:
    SqliteResult(const SqliteDriver *driver, std::shared_ptr<SqliteDriver::Link> link)
        : QSqlResult(driver), m_link(std::move(link)),
          m_prepareError(QStringLiteral("No statement prepared"), QString(), QSqlError::StatementError)
    {
    }

protected:
    bool reset(const QString &sql) override { return prepare(sql) && Execute({}); }
    bool prepare(const QString &sql) override;
    bool exec() override { return Execute(boundValues()); }
    QVariant data(int column) override;
    bool isNull(int column) override { return data(column).isNull(); }
    bool fetch(int row) override;
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override;
    int size() override { return -1; }
    int numRowsAffected() override { return m_changes; }
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    using Row = std::vector<QVariant>;

    bool Execute(const QList<QVariant> &values);
    // Steps to the next row and keeps it. Returns SQLite's code: SQLITE_ROW, SQLITE_DONE at the end,
    // or an error, which lastError() then tells.
    int Step();
    void ForgetRows();
    // The connection, or null (and the statement let go of) once the driver closed it.
    sqlite3 *Connection();
    bool Fail(const QString &driverText, QSqlError::ErrorType type, int rc);
    bool Refuse(const QString &driverText, QSqlError::ErrorType type);

    std::shared_ptr<SqliteDriver::Link> m_link;
    SqliteStatement::Handle m_stmt;
    QSqlError m_prepareError; // why the last prepare failed, told again by each exec of it
    QSqlRecord m_record;
    std::vector<Row> m_rows; // the rows kept; the first is row m_first of the result
    int m_first = 0;
    int m_read = 0;     // rows stepped so far
    bool m_done = true; // no more rows to step
    int m_changes = -1;
    qint64 m_insertId = 0;
};

sqlite3 *SqliteResult::Connection()
{
    if (!m_link->db) m_stmt.reset(); // the last statement of a closed connection frees it
    return m_link->db;
}

bool SqliteResult::Fail(const QString &driverText, QSqlError::ErrorType type, int rc)
{
    setLastError(Error(driverText, m_link->db, rc, type));
    return false;
}

bool SqliteResult::Refuse(const QString &driverText, QSqlError::ErrorType type)
{
    setLastError(QSqlError(driverText, QString(), type));
    return false;
}

void SqliteResult::ForgetRows()
{
    m_rows.clear();
    m_first = m_read = 0;
    m_done = true;
    m_changes = -1;
    m_insertId = 0;
}

bool SqliteResult::prepare(const QString &sql)
{
    ForgetRows();
    m_stmt.reset();
    m_prepareError = QSqlError();
    sqlite3 *db = Connection();
    if (!db) {
        Refuse(QStringLiteral("The database connection is closed"), QSqlError::ConnectionError);
    } else if (SqliteStatement::Prepared p = SqliteStatement::Prepare(db, sql); p.rc != SQLITE_OK) {
        Fail(QStringLiteral("Unable to execute statement"), QSqlError::StatementError, p.rc);
    } else if (p.more) {
        Refuse(QString::fromLatin1(SqliteStatement::MultipleStatements), QSqlError::StatementError);
    } else {
        m_stmt = std::move(p.stmt);
        return true;
    }
    m_prepareError = lastError();
    return false;
}

// Runs up to the first row, so that a write's error (a constraint, a busy file) is the exec's.
bool SqliteResult::Execute(const QList<QVariant> &values)
{
    ForgetRows();
    setSelect(false);
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    setLastError(m_prepareError);
    m_record.clear();
    if (m_prepareError.isValid()) return false;
    sqlite3 *db = Connection();
    if (!db) return Refuse(QStringLiteral("The database connection is closed"), QSqlError::ConnectionError);
    if (!m_stmt) { // nothing but blanks or comments
        setActive(true);
        return true;
    }
    sqlite3_stmt *stmt = m_stmt.get();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (values.size() != sqlite3_bind_parameter_count(stmt))
        return Refuse(QStringLiteral("Parameter count mismatch"), QSqlError::StatementError);
    for (int i = 0; i < values.size(); ++i)
        if (const int rc = SqliteStatement::Bind(stmt, i + 1, values[i]); rc != SQLITE_OK)
            return Fail(QStringLiteral("Unable to bind parameters"), QSqlError::StatementError, rc);

    m_done = false;
    if (const int rc = Step(); rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        m_record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(stmt, c)),
                                  DeclaredType(sqlite3_column_decltype(stmt, c))));
    if (!sqlite3_stmt_readonly(stmt)) {
        m_changes = sqlite3_changes(db);
        m_insertId = sqlite3_last_insert_rowid(db);
    } else if (columns == 0) {
        m_changes = 0;
    }
    setSelect(columns > 0);
    setActive(true);
    return true;
}

int SqliteResult::Step()
{
    if (m_done) return SQLITE_DONE;
    if (!Connection()) {
        m_done = true;
        Refuse(QStringLiteral("The database connection is closed"), QSqlError::ConnectionError);
        return SQLITE_MISUSE;
    }
    sqlite3_stmt *stmt = m_stmt.get();
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        if (isForwardOnly()) {
            m_rows.clear();
            m_first = m_read;
        }
        Row row(static_cast<size_t>(sqlite3_data_count(stmt)));
        for (size_t c = 0; c < row.size(); ++c)
            row[c] = SqliteStatement::Value(stmt, int(c));
        m_rows.push_back(std::move(row));
        ++m_read;
        return rc;
    }
    m_done = true;
    if (rc != SQLITE_DONE) Fail(QStringLiteral("Unable to fetch row"), QSqlError::StatementError, rc);
    sqlite3_reset(stmt); // lets go of the read lock
    return rc;
}

bool SqliteResult::fetch(int row)
{
    if (row < 0 || !isActive()) return false;
    while (row >= m_first + int(m_rows.size()))
        if (Step() != SQLITE_ROW) return false;
    if (row < m_first) return false; // passed by a forward-only query
    setAt(row);
    return true;
}

bool SqliteResult::fetchLast()
{
    if (!isActive()) return false;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = Step();
    return rc == SQLITE_DONE && m_read > 0 && fetch(m_read - 1);
}

QVariant SqliteResult::data(int column)
{
    const int index = at() - m_first;
    if (index < 0 || index >= int(m_rows.size())) return {};
    const Row &row = m_rows[static_cast<size_t>(index)];
    if (column < 0 || column >= int(row.size())) return {};
    return row[static_cast<size_t>(column)];
}

QVariant SqliteResult::lastInsertId() const
{
    return m_insertId != 0 ? QVariant(m_insertId) : QVariant();
}

QSqlRecord SqliteResult::record() const
{
    return isActive() && isSelect() ? m_record : QSqlRecord();
}

void SqliteResult::detachFromResultSet()
{
    if (Connection() && m_stmt) sqlite3_reset(m_stmt.get());
    m_rows.clear();
    m_done = true;
}

} // namespace

SqliteDriver::SqliteDriver(QObject *parent) : QSqlDriver(parent), m_link(std::make_shared<Link>()) {}

SqliteDriver::~SqliteDriver()
{
    close();
}

bool SqliteDriver::open(const QString &path, const QString &, const QString &, const QString &, int,
                        const QString &options)
{
    close();
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    const QLatin1String busyOption("QSQLITE_BUSY_TIMEOUT=");
    for (const QString &option : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString o = option.trimmed();
        bool ok = false;
        if (o.startsWith(busyOption)) busyTimeoutMs = o.mid(busyOption.size()).toInt(&ok);
        if (!ok) {
            setLastError(QSqlError(QStringLiteral("Unknown connect option: %1").arg(o), QString(),
                                   QSqlError::ConnectionError));
            setOpenError(true);
            return false;
        }
    }
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // Without memory for the connection there is no connection to ask for the message.
        const QString text =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        setLastError(QSqlError(QStringLiteral("Error opening database"), text, QSqlError::ConnectionError,
                               QString::number(rc & 0xff)));
        setOpenError(true);
        return false;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    m_link->db = db;
    setOpen(true);
    setOpenError(false);
    return true;
}

void SqliteDriver::close()
{
    if (!m_link->db) return;
    // sqlite3_close_v2 leaves the connection to the statements of live results until they are
    // finalized; those results see the old link closed and never step again.
    sqlite3 *db = std::exchange(m_link->db, nullptr);
    m_link = std::make_shared<Link>();
    sqlite3_close_v2(db);
    setOpen(false);
    setOpenError(false);
}

bool SqliteDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case SimpleLocking:
    case FinishQuery:
        return true;
    default:
        return false;
    }
}

QSqlResult *SqliteDriver::createResult() const
{
    return new SqliteResult(this, m_link); // owned by the QSqlQuery that asked
}

QVariant SqliteDriver::handle() const
{
    return m_link->db ? QVariant::fromValue(m_link->db) : QVariant();
}

sqlite3 *SqliteDriver::Connection() const
{
    return m_link->db;
}

sqlite3 *SqliteDriver::Connection(const QSqlDatabase &db)
{
    const auto *driver = qobject_cast<const SqliteDriver *>(db.driver());
    return driver ? driver->Connection() : nullptr;
}

bool SqliteDriver::RunTransactionStatement(const char *statement, const char *failure)
{
    sqlite3 *db = m_link->db;
    if (!db) {
        setLastError(QSqlError(QString::fromLatin1(failure), QStringLiteral("The database is not open"),
                               QSqlError::TransactionError));
        return false;
    }
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    setLastError(Error(QString::fromLatin1(failure), db, rc, QSqlError::TransactionError));
    return false;
}

bool SqliteDriver::beginTransaction()
{
    return RunTransactionStatement("BEGIN", "Unable to begin transaction");
}

bool SqliteDriver::commitTransaction()
{
    return RunTransactionStatement("COMMIT", "Unable to commit transaction");
}

bool SqliteDriver::rollbackTransaction()
{
    return RunTransactionStatement("ROLLBACK", "Unable to rollback transaction");
}
