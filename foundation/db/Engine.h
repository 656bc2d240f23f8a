#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// What a statement returns: its column names and its rows, read wholly into the client.
struct ResultRows {
    QStringList fields;
    std::vector<std::vector<QVariant>> rows;
};

// One parameter of a procedure call; an in-out parameter brings its value back.
struct ProcParam {
    QString name;
    bool inOut = false;
    QString value;
};

// An open session with one database engine: the embedded SQLite file or SQL Server over ODBC.
// Every call throws DbError with the engine's own text.
class DbEngine {
public:
    virtual ~DbEngine() = default;

    // False once the link to the server broke; the next use then opens a new session.
    virtual bool IsOpen() const = 0;
    // How long one statement may wait (for a lock held elsewhere, say) before it fails.
    virtual void SetStatementTimeout(int seconds) = 0;
    // Runs one statement with positional '?' values and, when rows is given, reads its first
    // result set. Returns the number of rows the statement changed (-1 when unknown).
    virtual int Run(const QString &text, const QVariantList &values, ResultRows *rows) = 0;
    // Runs a stored procedure; in-out parameters receive the values it returned (NULL as empty).
    virtual void Call(const QString &procedure, QList<ProcParam> &params) = 0;
    // Informational messages (PRINT) of the statements since the last call.
    virtual QStringList TakeMessages() { return {}; }
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// The embedded engine lives in a library of its own above the data layer. A program that offers it
// (qen, qenadmin, the tests) installs its opener at start; the data layer reaches it only through
// this. The opener opens the file at path, creating it with the demo alliance when mayCreate allows,
// and throws DbError.
class EmbeddedEngineOpener {
public:
    virtual ~EmbeddedEngineOpener() = default;
    virtual std::unique_ptr<DbEngine> Open(const QString &path, bool mayCreate) = 0;
    // The opened file itself, for building and measuring it.
    virtual QSqlDatabase Database(DbEngine &engine) = 0;
};
void InstallEmbeddedEngine(std::unique_ptr<EmbeddedEngineOpener> opener);
