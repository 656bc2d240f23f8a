/*
 * Implements DbEngine for SQL Server through the ODBC wide-character API. The constructor
 * allocates an environment handle and a connection handle and connects with the given connection
 * string. Each Run or Call builds a Statement that owns one statement handle and the buffers of
 * its bound parameters; the Statement binds the values, executes, and walks every result the
 * server sends. Failures pass through Check for connection calls and CheckStatement for statement
 * calls. These turn ODBC diagnostics into DbError and set m_broken on timeouts and lost links.
 * PRINT output gathers in m_messages until TakeMessages empties it. Transactions switch autocommit
 * off and end through EndTransaction.
 */
#include "foundation/db/OdbcEngine.h"

#include "foundation/db/DbError.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

// Wide and FromWide reinterpret QString's UTF-16 storage as SQLWCHAR, which only works when the
// two are the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC wide calls must take UTF-16");

namespace {

const SQLWCHAR *Wide(const QString &text)
{
    // The pointer lives only as long as text stays unchanged, so it must be used within the call
    // that receives it.
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}

QString FromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

// "[FreeTDS][SQL Server]Invalid object name 'X'." reads "Invalid object name 'X'.": the tags name
// the driver, the rest is the server's own text.
QString WithoutVendorTags(QString text)
{
    // Only leading bracketed groups are removed, as many as there are, so brackets inside the
    // server's text stay.
    static const QRegularExpression tags(QStringLiteral("^(\\[[^\\]]*\\])+"));
    return text.remove(tags).trimmed();
}

struct Diagnostic {
    QString state; // SQLSTATE of the first record
    QString text;  // every record's text, one per line, repeats left out
};

Diagnostic Diagnose(SQLSMALLINT type, SQLHANDLE handle)
{
    Diagnostic d;
    QStringList texts;
    // Records are numbered from 1. The loop stops at the first one that SQLGetDiagRecW cannot
    // return.
    for (SQLSMALLINT record = 1;; ++record) {
        // The buffer holds five SQLSTATE characters plus a terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[2048];
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                           SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(r)) break;
        if (record == 1) d.state = FromWide(state, 5);
        const QString text = WithoutVendorTags(
            FromWide(message, std::min<qsizetype>(length, qsizetype(std::size(message)) - 1)));
        // Empty and repeated texts are skipped.
        if (!text.isEmpty() && !texts.contains(text)) texts << text;
    }
    d.text = texts.join(QLatin1Char('\n'));
    return d;
}

bool IsFixedWidthText(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_WCHAR;
}

// Parameters are declared the same way whatever their length, so the server can reuse its plans.
constexpr SQLULEN kTextDeclaredSize = 4000;
// Room for an output text whose declared size the catalogue does not give.
constexpr int kOutputFallbackSize = 4000;

} // namespace

// One statement handle, with the buffers of its bound parameters, which must outlive the execution.
class OdbcEngine::Statement {
public:
    // Allocation errors are reported with the connection's diagnostics. The timeout is set only
    // when it is positive, and a driver refusing it is ignored.
    Statement(OdbcEngine &engine) : m_engine(engine)
    {
        SQLHSTMT h = SQL_NULL_HSTMT;
        m_engine.Check(SQLAllocHandle(SQL_HANDLE_STMT, m_engine.m_dbc, &h), "SQLAllocHandle");
        m_h = h;
        if (m_engine.m_timeoutSeconds > 0)
            SQLSetStmtAttr(m_h, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(m_engine.m_timeoutSeconds)), 0);
    }
    // m_buffers is destroyed after this body runs, so the handle is freed before the buffers it
    // refers to.
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_h); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void Bind(const QVariant &value)
    {
        // ODBC parameter numbers start at 1, and the buffer count after emplace_back gives exactly
        // that number. This means the order of Bind calls must match the order of the '?' marks.
        Buffer &b = m_buffers.emplace_back();
        const SQLUSMALLINT number = SQLUSMALLINT(m_buffers.size());
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR;
        SQLULEN size = kTextDeclaredSize;
        SQLPOINTER data = nullptr;
        SQLLEN capacity = 0;
        // A NULL is sent as NULL_DATA with no buffer, still declared as wide text.
        if (value.isNull()) {
            b.indicator = SQL_NULL_DATA;
        } else if (value.typeId() == QMetaType::Bool) {
            b.number.i = value.toBool() ? 1 : 0;
            // A bool travels as a 64-bit integer and is declared as BIT.
            cType = SQL_C_SBIGINT, sqlType = SQL_BIT, size = 1, data = &b.number.i;
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                   value.typeId() == QMetaType::UInt) {
            b.number.i = value.toLongLong();
            // Int, LongLong and UInt widen to qint64. Any type not listed in these branches, such
            // as Float or ULongLong, goes to the text branch as its toString().
            cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19, data = &b.number.i;
        } else if (value.typeId() == QMetaType::Double) {
            b.number.d = value.toDouble();
            cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15, data = &b.number.d;
        } else if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            b.number.t = {SQLSMALLINT(t.date().year()),           SQLUSMALLINT(t.date().month()),
                          SQLUSMALLINT(t.date().day()),           SQLUSMALLINT(t.time().hour()),
                          SQLUSMALLINT(t.time().minute()),        SQLUSMALLINT(t.time().second()),
                          SQLUINTEGER(t.time().msec()) * 1000000u};
            cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, size = 23, data = &b.number.t;
            b.scale = 3;
        } else {
            b.text = value.toString();
            // Texts longer than 4000 characters are declared as long text with their real length.
            // Shorter ones all keep the shared declared size.
            if (b.text.size() > qsizetype(kTextDeclaredSize))
                sqlType = SQL_WLONGVARCHAR, size = b.text.size();
            // The pointer refers to b.text, which stays in its deque slot until the Statement is
            // destroyed.
            data = const_cast<char16_t *>(reinterpret_cast<const char16_t *>(b.text.utf16()));
            // Lengths are in bytes, two per UTF-16 unit, so "abc" gives 6.
            capacity = b.text.size() * 2;
            b.indicator = capacity;
        }
        // For fixed-size values the indicator only has to be something other than SQL_NULL_DATA.
        if (data && cType != SQL_C_WCHAR) b.indicator = 0;
        Check(SQLBindParameter(m_h, number, SQL_PARAM_INPUT, cType, sqlType, size, b.scale, data, capacity,
                               &b.indicator));
    }

    // An in-out text parameter with room for size characters; Output(i) reads it after the call.
    void BindInOut(const QString &value, int size)
    {
        Buffer &b = m_buffers.emplace_back();
        const SQLUSMALLINT number = SQLUSMALLINT(m_buffers.size());
        // A size of 0 or less (unknown, or MAX) falls back to 4000 characters.
        if (size <= 0) size = kOutputFallbackSize;
        // The zero-filled buffer holds max(size, value length) units plus a terminator. For
        // example, size 50 with a 10-character value gives 51 units.
        b.out.assign(std::max<qsizetype>(size, value.size()) + 1, u'\0');
        std::copy(value.utf16(), value.utf16() + value.size(), b.out.begin());
        // On input the indicator carries the value's byte length.
        b.indicator = value.size() * 2;
        Check(SQLBindParameter(m_h, number, SQL_PARAM_INPUT_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(size),
                               0, b.out.data(), SQLLEN(b.out.size() * 2), &b.indicator));
    }

    QString Output(int index) const
    {
        const Buffer &b = m_buffers[index];
        // NULL comes back as an empty, non-null string.
        if (b.indicator == SQL_NULL_DATA || b.indicator < 0) return QString(QLatin1String(""));
        const qsizetype room = qsizetype(b.out.size()) - 1;
        // The driver may report more bytes than fit the buffer. For example, an indicator of 120
        // bytes with 50 units of room yields 50 characters.
        return QString::fromUtf16(b.out.data(), std::min<qsizetype>(b.indicator / 2, room));
    }

    // Executes; the first result is then current.
    void Execute(const QString &text)
    {
        // SQL_NO_DATA, which ODBC returns for example when an UPDATE or DELETE matches no rows, is
        // not an error.
        const SQLRETURN r = SQLExecDirectW(m_h, const_cast<SQLWCHAR *>(Wide(text)), SQL_NTS);
        if (r != SQL_NO_DATA) Check(r);
        m_engine.CollectMessages(r, m_h);
    }

    SQLSMALLINT ColumnCount()
    {
        SQLSMALLINT n = 0;
        Check(SQLNumResultCols(m_h, &n));
        return n;
    }

    int RowCount()
    {
        SQLLEN n = -1;
        // A failing row count gives -1 instead of throwing.
        if (!SQL_SUCCEEDED(SQLRowCount(m_h, &n))) return -1;
        return int(n);
    }

    // Moves to the next result; false when there is none.
    bool NextResult()
    {
        const SQLRETURN r = SQLMoreResults(m_h);
        if (r == SQL_NO_DATA) return false;
        Check(r);
        m_engine.CollectMessages(r, m_h);
        return true;
    }

    void ReadRows(ResultRows &out)
    {
        // out is cleared so it holds only this result.
        const SQLSMALLINT columns = ColumnCount();
        std::vector<SQLSMALLINT> types(columns);
        out.fields.clear();
        out.rows.clear();
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            Check(SQLDescribeColW(m_h, SQLUSMALLINT(c + 1), name, SQLSMALLINT(std::size(name)), &nameLength,
                                  &types[c], &size, &decimals, &nullable));
            out.fields << FromWide(name, std::min<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
        }
        for (;;) {
            const SQLRETURN r = SQLFetch(m_h);
            if (r == SQL_NO_DATA) break;
            Check(r);
            std::vector<QVariant> row(columns);
            for (SQLSMALLINT c = 0; c < columns; ++c)
                row[c] = Value(SQLUSMALLINT(c + 1), types[c]);
            out.rows.push_back(std::move(row));
        }
    }

private:
    // A parameter's storage: one union member for a fixed-size value, text for input text, out for
    // an in-out text, and the indicator the driver reads and writes.
    struct Buffer {
        QString text;
        std::u16string out;
        union {
            qint64 i;
            double d;
            SQL_TIMESTAMP_STRUCT t;
        } number{};
        SQLSMALLINT scale = 0;
        SQLLEN indicator = 0;
    };

    void Check(SQLRETURN r) { m_engine.CheckStatement(r, m_h); }

    // A value of fixed size; false when it is NULL.
    template <typename T> bool Fixed(SQLUSMALLINT column, SQLSMALLINT cType, T &value)
    {
        SQLLEN indicator = 0;
        Check(SQLGetData(m_h, column, cType, &value, sizeof value, &indicator));
        return indicator != SQL_NULL_DATA;
    }

    QVariant Value(SQLUSMALLINT column, SQLSMALLINT type)
    {
        switch (type) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: {
            qint64 v = 0;
            // NULL yields a null QVariant that still carries a type. BIGINT stays qint64, and the
            // smaller integer types, BIT included, become int.
            if (!Fixed(column, SQL_C_SBIGINT, v)) return QVariant(QMetaType(QMetaType::Int));
            return type == SQL_BIGINT ? QVariant(v) : QVariant(int(v));
        }
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            double v = 0;
            // DECIMAL and NUMERIC arrive as double too.
            if (!Fixed(column, SQL_C_DOUBLE, v)) return QVariant(QMetaType(QMetaType::Double));
            return QVariant(v);
        }
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_DATETIME: {
            SQL_TIMESTAMP_STRUCT t{};
            if (!Fixed(column, SQL_C_TYPE_TIMESTAMP, t)) return QVariant(QMetaType(QMetaType::QDateTime));
            // Nanoseconds become milliseconds, so 250000000 becomes 250.
            return QVariant(QDateTime(QDate(t.year, t.month, t.day),
                                      QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000u))));
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return Binary(column);
        default: {
            QVariant v = Text(column);
            // Fixed-width columns come padded with blanks; the client never wants them.
            if (IsFixedWidthText(type) && !v.isNull()) {
                QString s = v.toString();
                qsizetype end = s.size();
                while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
                    --end;
                s.truncate(end);
                v = s;
            }
            return v;
        }
        }
    }

    // A value of any length, read in pieces until the driver has no more; false when it is NULL.
    // Text pieces (SQL_C_WCHAR) end with a terminator the driver adds, binary ones do not.
    bool Long(SQLUSMALLINT column, SQLSMALLINT cType, QByteArray &value)
    {
        char piece[8192];
        // A wide piece leaves two bytes for the driver's terminator, so each piece carries at most
        // 8190 bytes of text.
        const SQLLEN room = sizeof piece - (cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0);
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN r = SQLGetData(m_h, column, cType, piece, sizeof piece, &indicator);
            if (r == SQL_NO_DATA) break;
            Check(r);
            if (indicator == SQL_NULL_DATA) return false;
            // A full piece reports the total remaining length, or NO_TOTAL, so only room bytes are
            // new. For example, 20000 bytes of text arrive as 8190, 8190 and then 3620, and the
            // last piece returns SQL_SUCCESS.
            value.append(piece, (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator);
            if (r == SQL_SUCCESS) break;
        }
        return true;
    }

    QVariant Text(SQLUSMALLINT column)
    {
        QByteArray utf16;
        if (!Long(column, SQL_C_WCHAR, utf16)) return QVariant(QMetaType(QMetaType::QString));
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData()), utf16.size() / 2);
    }

    QVariant Binary(SQLUSMALLINT column)
    {
        QByteArray bytes;
        if (!Long(column, SQL_C_BINARY, bytes)) return QVariant(QMetaType(QMetaType::QByteArray));
        return bytes;
    }

    OdbcEngine &m_engine;
    SQLHSTMT m_h = SQL_NULL_HSTMT;
    std::deque<Buffer> m_buffers; // a deque keeps each buffer where the driver was told it is
};

// Lists the driver descriptions the driver manager knows, using a throwaway environment. Failing
// to allocate the environment gives an empty list.
QStringList InstalledOdbcDrivers()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR description[512];
    SQLWCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(env, direction, description, SQLSMALLINT(std::size(description)),
                                     &descriptionLength, attributes, SQLSMALLINT(std::size(attributes)),
                                     &attributesLength))) {
        // The description is read up to the terminator the driver writes, and descriptionLength is
        // not used.
        names << QString::fromUtf16(reinterpret_cast<const char16_t *>(description));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

OdbcEngine::OdbcEngine(const QString &connectionString, int loginTimeoutSeconds)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw DbError(QStringLiteral("无法初始化 ODBC 驱动管理器"));
    m_env = env;
    // ODBC requires the version on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw DbError(QStringLiteral("无法初始化 ODBC 连接"));
    }
    m_dbc = dbc;
    // Without it, a server that accepts the connection but never answers keeps the client waiting
    // for minutes.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeoutSeconds)),
                      0);
    const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR *>(Wide(connectionString)),
                                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // A constructor that throws never runs the destructor, so each failure path frees the handles
    // already allocated.
    if (!SQL_SUCCEEDED(r)) {
        const Diagnostic d = Diagnose(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        m_dbc = m_env = nullptr;
        // A failed connect is reported as a lost link, carrying the driver's diagnostic text.
        throw DbError(d.text, DbError::Kind::LinkLost);
    }
}

OdbcEngine::~OdbcEngine()
{
    // Disconnects before freeing the connection, then frees the environment last.
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcEngine::Check(short result, const char *what)
{
    if (SQL_SUCCEEDED(result)) return;
    // Reads diagnostics from the connection handle, so this suits calls on m_dbc. If the driver
    // gives no text, the name of the failed call is used.
    const Diagnostic d = Diagnose(SQL_HANDLE_DBC, m_dbc);
    const QString text = d.text.isEmpty() ? QString::fromLatin1(what) : d.text;
    // SQLSTATE class 08 means a connection failure, so the engine is marked broken.
    if (d.state.startsWith(QLatin1String("08"))) {
        m_broken = true;
        throw DbError::LinkLost(text);
    }
    throw DbError(text);
}

void OdbcEngine::CheckStatement(short result, void *statement)
{
    if (SQL_SUCCEEDED(result)) return;
    const Diagnostic d = Diagnose(SQL_HANDLE_STMT, statement);
    if (d.state == QLatin1String("HYT00") || d.state == QLatin1String("HYT01")) {
        // The driver cancels the statement, and some servers then drop the session: the next use
        // starts a new one rather than fail on a dead link. The server rolls back whatever the old
        // session left open.
        m_broken = true;
        throw DbError::Timeout(m_timeoutSeconds);
    }
    if (d.state.startsWith(QLatin1String("08"))) {
        m_broken = true;
        throw DbError::LinkLost(d.text);
    }
    // Without a driver message, the error names the raw return code.
    throw DbError(d.text.isEmpty() ? QStringLiteral("数据库驱动返回了错误 %1").arg(result) : d.text);
}

void OdbcEngine::CollectMessages(short result, void *statement)
{
    // Only SUCCESS_WITH_INFO carries messages. Collecting stops once 1000 lines are held, so the
    // last batch taken may go slightly past that.
    if (result != SQL_SUCCESS_WITH_INFO || m_messages.size() >= 1000) return;
    const Diagnostic d = Diagnose(SQL_HANDLE_STMT, statement);
    if (!d.text.isEmpty()) m_messages << d.text.split(QLatin1Char('\n'));
}

QStringList OdbcEngine::TakeMessages()
{
    // Returns the collected lines and leaves the list empty.
    return std::exchange(m_messages, {});
}

int OdbcEngine::Run(const QString &text, const QVariantList &values, ResultRows *rows)
{
    // The Statement frees its handle on return or on a throw.
    Statement s(*this);
    for (const QVariant &v : values)
        s.Bind(v);
    s.Execute(text);
    // The statement's own count comes first; triggers and cascades may add results after it, and
    // an error raised by one of them arrives only while the results are walked.
    int affected = -1;
    bool haveRows = false;
    // After Execute the first result is current. Only the first row set is read, and later results
    // are still walked so that their errors surface. For example, if an UPDATE fires a trigger
    // that reports its own count, affected keeps the UPDATE's count.
    do {
        if (s.ColumnCount() > 0) {
            if (rows && !haveRows) {
                s.ReadRows(*rows);
                haveRows = true;
            }
        } else if (affected < 0) {
            affected = s.RowCount();
        }
    } while (s.NextResult());
    // A statement with no row set leaves the caller an empty ResultRows.
    if (rows && !haveRows) *rows = ResultRows{};
    return affected;
}

QList<OdbcEngine::Declared> OdbcEngine::DeclaredParameters(const QString &procedure)
{
    // sys.all_parameters answers on every SQL Server since 2005 and on the compatible servers
    // that lack sys.parameters; unlike sp_sproc_columns it also gives each parameter's size.
    ResultRows catalogue;
    // An unknown procedure gives NULL from OBJECT_ID, so the catalogue returns no rows.
    Run(QStringLiteral("SELECT name, is_output, max_length FROM sys.all_parameters "
                       "WHERE object_id = OBJECT_ID(?) AND parameter_id > 0 ORDER BY parameter_id"),
        {procedure}, &catalogue);
    QList<Declared> declared;
    for (const auto &row : catalogue.rows) {
        QString name = row[0].toString();
        if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
        const int size = row[2].toInt(); // bytes; -1 for MAX
        // max_length is in bytes and is kept only between 1 and 8000, otherwise 0. For
        // nvarchar(50) it is 100, so BindInOut gets room for 100 characters.
        declared.append({name, row[1].toInt() != 0, size > 0 && size <= 8000 ? size : 0});
    }
    return declared;
}

void OdbcEngine::Call(const QString &procedure, QList<ProcParam> &params)
{
    // The server declares the order; an existing alliance database may declare another than ours.
    const QList<Declared> declared = DeclaredParameters(procedure);
    // Any empty catalogue answer is treated as a missing procedure.
    if (declared.isEmpty()) throw DbError(QStringLiteral("找不到存储过程 '%1'").arg(procedure));
    // Parameter names match without regard to case. Entries in params that the server does not
    // declare are never bound.
    auto find = [&params](const QString &name) -> ProcParam * {
        for (ProcParam &p : params)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
        return nullptr;
    };
    Statement s(*this);
    QStringList marks;
    // Binding follows the server's declared order, so each '?' lines up with its parameter.
    for (const Declared &d : declared) {
        const ProcParam *p = find(d.name);
        if (!p) throw DbError(QStringLiteral("存储过程 %1 的参数 @%2 未赋值").arg(procedure, d.name));
        // Only in-out bindings bring values back.
        if (p->inOut)
            s.BindInOut(p->value, d.size);
        else
            s.Bind(p->value);
        marks << QStringLiteral("?");
    }
    // For a procedure P with three declared parameters this sends "{CALL P(?,?,?)}".
    s.Execute(QStringLiteral("{CALL %1(%2)}").arg(procedure, marks.join(QLatin1Char(','))));
    // The outputs arrive after every result of the call has been read.
    while (s.NextResult()) {
    }
    // Output(i) works here because exactly one buffer was added per declared parameter, in
    // declared order.
    for (int i = 0; i < declared.size(); ++i)
        if (ProcParam *p = find(declared[i].name); p && p->inOut) p->value = s.Output(i);
}

void OdbcEngine::Begin()
{
    // With autocommit off, the driver keeps every following statement in one transaction until
    // SQLEndTran.
    Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          "SQLSetConnectAttr");
}

void OdbcEngine::EndTransaction(bool commit)
{
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    // Autocommit is restored even when ending the transaction failed, and only then is that
    // failure raised.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(r, "SQLEndTran");
}

void OdbcEngine::Commit()
{
    EndTransaction(true);
}

void OdbcEngine::Rollback()
{
    EndTransaction(false);
}
