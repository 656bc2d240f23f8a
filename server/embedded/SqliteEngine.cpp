#include "server/embedded/SqliteEngine.h"

#include "foundation/db/DbError.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteCollation.h"
#include "server/embedded/SqliteDriver.h"
#include "server/embedded/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace {

// SQLITE_BUSY and SQLITE_LOCKED: another connection holds the lock for longer than the timeout.
bool IsBusy(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

QString ErrorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    return text;
}

[[noreturn]] void Fail(const QSqlError &error, int timeoutSeconds)
{
    if (IsBusy(error)) throw DbError::Timeout(timeoutSeconds);
    throw DbError(ErrorText(error));
}

void Exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement)) throw DbError(ErrorText(q.lastError()));
}

bool HasAllianceTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='Sys_Shop'")))
        throw DbError(ErrorText(q.lastError()));
    return q.next();
}

QSqlDatabase OpenFile(const QString &connectionName, const QString &path)
{
    // Our own driver rather than Qt's plugin, which may carry another copy of SQLite than the one
    // the collation and the statements run directly are given the connection for.
    QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, connectionName);
    db.setDatabaseName(path);
    try {
        if (!db.open()) throw DbError(ErrorText(db.lastError()));
        Exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
        ChineseOrder::Install(db);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

void CloseFile(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// A new database is built beside its final name and renamed into place when complete, so a
// failure half-way never leaves a file that later starts would take for a finished one.
void CreateDatabaseFile(const QString &path, bool withDemo)
{
    const QString part = path + QStringLiteral(".part");
    const QString name = QStringLiteral("qen-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile::remove(part);
    {
        QSqlDatabase db = OpenFile(name, part);
        try {
            // The search index is built once the demo's rows are in: in one pass it costs a third of
            // keeping it current row by row.
            EmbeddedServer::CreateSchema(db, 0);
            EmbeddedServer::CreateAdministrator(db, QStringLiteral("admin"));
            if (withDemo) EmbeddedServer::CreateDemoData(db);
            EmbeddedServer::UpgradeSchema(db);
        } catch (...) {
            db = QSqlDatabase();
            CloseFile(name);
            QFile::remove(part);
            throw;
        }
    }
    CloseFile(name);
    QFile::remove(path); // an empty file a crash left
    if (!QFile::rename(part, path)) throw DbError(QStringLiteral("无法创建数据库文件 %1").arg(path));
}

} // namespace

QSqlDatabase OpenEmbeddedDatabase(const QString &connectionName, const QString &path,
                                  EmbeddedCreation creation)
{
    const QFileInfo file(path);
    if (file.exists() && file.size() > 0) {
        QSqlDatabase db = OpenFile(connectionName, path);
        bool ready = false;
        try {
            ready = HasAllianceTables(db);
        } catch (const DbError &) {
            // not a database at all
        }
        if (ready) {
            try {
                EmbeddedServer::UpgradeSchema(db); // a file made by an older program
            } catch (...) {
                db = QSqlDatabase();
                CloseFile(connectionName);
                throw;
            }
            return db;
        }
        db = QSqlDatabase();
        CloseFile(connectionName);
        throw DbError(QStringLiteral("%1 不是联盟数据库,它没有被改动。").arg(QDir::toNativeSeparators(path)),
                      DbError::Kind::NoDatabase);
    }
    if (creation == EmbeddedCreation::Never)
        throw DbError((file.exists() ? QStringLiteral("联盟数据库 %1 是空的。")
                                     : QStringLiteral("找不到联盟数据库 %1。"))
                          .arg(QDir::toNativeSeparators(path)),
                      DbError::Kind::NoDatabase);
    // An empty file is what a crash during a first start may leave: it is replaced.
    QDir().mkpath(file.absolutePath());
    CreateDatabaseFile(path, creation == EmbeddedCreation::WithDemo);
    return OpenFile(connectionName, path);
}

SqliteEngine::SqliteEngine(const QString &path, EmbeddedCreation creation)
    : m_name(QStringLiteral("qen-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = OpenEmbeddedDatabase(m_name, path, creation);
    m_handle = SqliteDriver::Connection(db);
    // The page cache need hold little more than the upper levels of the trees a search walks, which grow
    // with the file: SQLite's default of 2 MB for a large one, a quarter of it for the demo's (there it
    // would be a sixth of the client's heap).
    const qint64 cacheKiB = std::clamp(QFileInfo(path).size() / 1024 / 64, qint64(512), qint64(2048));
    Exec(db, QStringLiteral("PRAGMA cache_size=-%1").arg(cacheKiB));
}

SqliteEngine::~SqliteEngine()
{
    m_kept = {}; // finalized before its connection closes
    CloseFile(m_name);
}

QSqlDatabase SqliteEngine::Database() const
{
    return QSqlDatabase::database(m_name, false);
}

void SqliteEngine::SetStatementTimeout(int seconds)
{
    if (seconds == m_timeoutSeconds) return;
    QSqlDatabase db = Database();
    Exec(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(qMax(0, seconds) * 1000));
    m_timeoutSeconds = seconds;
}

// A statement that returns no rows and runs again with new values (the batches of a stock import)
// is prepared once: preparing costs more than running it, and Qt's placeholder handling grows with
// the square of the number of values.
int SqliteEngine::Run(const QString &text, const QVariantList &values, ResultRows *rows)
{
    return SqliteStatement::Run(m_handle, text, values, rows, m_timeoutSeconds, &m_kept);
}

void SqliteEngine::Call(const QString &procedure, QList<ProcParam> &params)
{
    if (!EmbeddedServer::HasProcedure(procedure))
        throw DbError(QStringLiteral("找不到存储过程 '%1'").arg(procedure));
    QMap<QString, QString> values;
    for (const ProcParam &p : params)
        values.insert(p.name, p.value);
    QSqlDatabase db = Database();
    EmbeddedServer::RunProcedure(db, procedure, values);
    for (ProcParam &p : params)
        if (p.inOut)
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (it.key().compare(p.name, Qt::CaseInsensitive) == 0) p.value = it.value();
}

void SqliteEngine::Begin()
{
    QSqlDatabase db = Database();
    if (!db.transaction()) Fail(db.lastError(), m_timeoutSeconds);
}

void SqliteEngine::Commit()
{
    QSqlDatabase db = Database();
    if (!db.commit()) Fail(db.lastError(), m_timeoutSeconds);
}

void SqliteEngine::Rollback()
{
    QSqlDatabase db = Database();
    if (!db.rollback()) Fail(db.lastError(), m_timeoutSeconds);
}

namespace {

class SqliteOpener : public EmbeddedEngineOpener {
public:
    std::unique_ptr<DbEngine> Open(const QString &path, bool mayCreate) override
    {
        return std::make_unique<SqliteEngine>(path, mayCreate ? EmbeddedCreation::WithDemo
                                                              : EmbeddedCreation::Never);
    }
    QSqlDatabase Database(DbEngine &engine) override
    {
        return static_cast<SqliteEngine &>(engine).Database();
    }
};

} // namespace

void InstallSqliteEngine()
{
    InstallEmbeddedEngine(std::make_unique<SqliteOpener>());
}
