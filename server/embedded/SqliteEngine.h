#pragma once
#include "foundation/db/Engine.h"

#include "server/embedded/SqliteStatement.h"

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// Whether opening an embedded database may create it: with the demo alliance, with the platform
// administrator alone, or not at all. A file that is there and holds something other than an
// alliance database is never touched.
enum class EmbeddedCreation { WithDemo, Plain, Never };

// The embedded alliance database: a SQLite file through Qt SQL (SqliteDriver), its two procedures run
// in-process.
class SqliteEngine : public DbEngine {
public:
    // Opens the file; a missing or empty one is created as creation allows, otherwise DbError
    // (kind NoDatabase) names it.
    SqliteEngine(const QString &path, EmbeddedCreation creation);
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
    sqlite3 *m_handle = nullptr; // the connection SqliteDriver opened, for statements run directly
    int m_timeoutSeconds = -1;
    SqliteStatement::Kept m_kept; // the last statement run without reading rows
};

// Makes the embedded engine the one every Connection with an empty server address opens. Called once
// at start by each program that offers the embedded database.
void InstallSqliteEngine();

// Opens an embedded database file with the engine settings every connection uses. A missing or
// empty file is created as creation allows (the schema, the administrator with password "admin",
// the demo data) and the schema of a file made by an older program is brought up to date; a
// file holding anything but an alliance database is refused and left alone.
// Used by the engine and by qenadmin.
QSqlDatabase OpenEmbeddedDatabase(const QString &connectionName, const QString &path,
                                  EmbeddedCreation creation);
