#pragma once
#include "foundation/db/Engine.h"

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The embedded alliance database: a SQLite file through Qt SQL, its two procedures run in-process.
class SqliteEngine : public DbEngine {
public:
    // Opens the file, creating it with the schema, the administrator and the demo data when it
    // holds no alliance tables yet.
    explicit SqliteEngine(const QString &path);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine &) = delete;
    SqliteEngine &operator=(const SqliteEngine &) = delete;

    bool IsOpen() const override { return true; }
    void SetStatementTimeout(int seconds) override;
    int Run(const QString &text, const QVariantList &values, ResultRows *rows) override;
    void Call(const QString &procedure, QList<ProcParam> &params) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;

    QSqlDatabase Database() const;

private:
    QString m_name;
    sqlite3 *m_handle = nullptr; // the connection Qt's driver opened, for statements run directly
    int m_timeoutSeconds = -1;
};

// Opens an embedded database file with the engine settings every connection uses, creating the
// schema, the administrator (password "admin") and, when withDemo is set, the demo data when the
// file holds no alliance tables yet, and bringing the schema of a file made by an older program up
// to date. Used by the engine and by qenadmin.
QSqlDatabase OpenEmbeddedDatabase(const QString &connectionName, const QString &path, bool withDemo);
