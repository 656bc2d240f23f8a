#include "server/embedded/SqliteStatement.h"

#include "foundation/db/DbError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace SqliteStatement {

namespace {

constexpr int kPrepareAttempts = 20;

[[noreturn]] void Fail(sqlite3 *db, int rc, int timeoutSeconds)
{
    // SQLITE_BUSY and SQLITE_LOCKED: another connection held the lock for longer than the timeout.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw DbError::Timeout(timeoutSeconds);
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Null as Qt's driver takes it: no value, or a null text or byte array.
bool IsNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().isNull();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().isNull();
    return false;
}

bool OnlyBlanks(const char *text)
{
    for (; text && *text; ++text)
        if (*text != ';' && !QChar::isSpace(uchar(*text))) return false;
    return true;
}

} // namespace

int Bind(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (IsNull(v)) return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text =
            v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs).toUtf8()
            : v.typeId() == QMetaType::QTime   ? v.toTime().toString(u"hh:mm:ss.zzz").toUtf8()
                                               : v.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant Value(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    }
}

void Finalize::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

Prepared Prepare(sqlite3 *db, const QString &text)
{
    const QByteArray sql = text.toUtf8();
    Prepared p;
    const char *tail = nullptr;
    // SQLITE_SCHEMA: another connection changed the schema while this one read it (a stock import
    // makes the search index's triggers and the sort indexes anew), and SQLite's own second try met
    // another change. It reports a table that is there as missing ("no such table: Sys_Shop" on
    // deleting a merchant, whose cascades read the other tables); the statement is prepared again.
    // Newer SQLite (3.53, the Windows build's) gives that case as a plain error naming the table, so
    // a missing table is asked after once more too: a table really missing stays missing.
    const auto changedUnderneath = [db](int rc) {
        return rc == SQLITE_SCHEMA ||
               (rc == SQLITE_ERROR && std::strncmp(sqlite3_errmsg(db), "no such table:", 14) == 0);
    };
    p.rc = SQLITE_SCHEMA;
    for (int attempt = 0; changedUnderneath(p.rc) && attempt < kPrepareAttempts; ++attempt) {
        sqlite3_stmt *prepared = nullptr;
        p.rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, &tail);
        p.stmt.reset(prepared);
    }
    p.more = p.rc == SQLITE_OK && !OnlyBlanks(tail);
    return p;
}

int Run(sqlite3 *db, const QString &text, const QVariantList &values, ResultRows *rows, int timeoutSeconds,
        Kept *kept)
{
    Handle stmt;
    if (kept && !rows && kept->stmt && kept->text == text) {
        stmt = std::move(kept->stmt);
        sqlite3_clear_bindings(stmt.get());
    } else {
        Prepared p = Prepare(db, text);
        if (p.rc != SQLITE_OK) Fail(db, p.rc, timeoutSeconds);
        if (p.more) throw DbError(QString::fromLatin1(MultipleStatements));
        stmt = std::move(p.stmt);
    }
    if (kept) kept->stmt.reset(); // one kept at a time: the last one run
    if (!stmt) {                  // nothing but blanks or a comment
        if (rows) *rows = {};
        return 0;
    }
    for (int i = 0; i < values.size(); ++i)
        if (const int rc = Bind(stmt.get(), i + 1, values[i]); rc != SQLITE_OK) Fail(db, rc, timeoutSeconds);

    ResultRows out;
    const int columns = sqlite3_column_count(stmt.get());
    if (rows)
        for (int c = 0; c < columns; ++c)
            out.fields << QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (!rows) continue;
        std::vector<QVariant> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row[static_cast<size_t>(c)] = Value(stmt.get(), c);
        out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail(db, sqlite3_extended_errcode(db), timeoutSeconds);
    const int changed = sqlite3_changes(db);
    if (rows) {
        *rows = std::move(out);
    } else if (kept) {
        sqlite3_reset(stmt.get());
        kept->text = text;
        kept->stmt = std::move(stmt);
    }
    return changed;
}

} // namespace SqliteStatement
