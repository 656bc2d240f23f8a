#pragma once
#include "foundation/db/Engine.h"

#include <QString>
#include <QStringList>

// The names of the ODBC drivers the driver manager knows (empty when it cannot say).
QStringList InstalledOdbcDrivers();

// SQL Server through the ODBC driver manager (unixODBC with FreeTDS, or Windows' own), spoken
// through the wide-character calls: text goes both ways as UTF-16, whatever the column's width,
// and every length the driver reports is honoured. Statements go to the server exactly as given.
class OdbcEngine : public DbEngine {
public:
    // Connects at once; throws DbError with the driver's text when the server can't be reached
    // within loginTimeoutSeconds.
    OdbcEngine(const QString &connectionString, int loginTimeoutSeconds);
    ~OdbcEngine() override;
    OdbcEngine(const OdbcEngine &) = delete;
    OdbcEngine &operator=(const OdbcEngine &) = delete;

    bool IsOpen() const override { return !m_broken; }
    void SetStatementTimeout(int seconds) override { m_timeoutSeconds = seconds; }
    int Run(const QString &text, const QVariantList &values, ResultRows *rows) override;
    void Call(const QString &procedure, QList<ProcParam> &params) override;
    QStringList TakeMessages() override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;

    // A procedure's parameters as the server declares them, in order, from its catalogue.
    struct Declared {
        QString name; // without '@'
        bool inOut = false;
        int size = 0; // bytes, enough characters for any text; 0 when unbounded
    };
    QList<Declared> DeclaredParameters(const QString &procedure);

private:
    class Statement;
    void EndTransaction(bool commit);
    // Turns a failed ODBC call into DbError: on the connection, or on one of its statements.
    void Check(short result, const char *what);
    void CheckStatement(short result, void *statement);
    // Keeps what the server printed while a statement ran.
    void CollectMessages(short result, void *statement);

    void *m_env = nullptr;
    void *m_dbc = nullptr;
    int m_timeoutSeconds = 30;
    bool m_broken = false;
    QStringList m_messages;
};
