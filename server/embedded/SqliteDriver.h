#pragma once
#include <QMetaType>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
Q_DECLARE_OPAQUE_POINTER(sqlite3 *)
Q_DECLARE_METATYPE(sqlite3 *)

class QSqlDatabase;
class QSqlResult;

// Qt SQL over the SQLite library qen links, so that the engine's own calls on the connection
// (collation, statements run directly) meet the same copy of SQLite as its QSqlQuery statements:
// Qt's plugin may carry a private one. Give it to QSqlDatabase::addDatabase(driver, name), which
// owns it. Statements take positional '?' values (QSqlQuery turns ':name' into them) and read their
// rows as they are fetched. Errors carry SQLite's message as the database text and its primary
// result code ("5" busy, "6" locked) as the native code.
class SqliteDriver final : public QSqlDriver {
    Q_OBJECT
public:
    explicit SqliteDriver(QObject *parent = nullptr);
    ~SqliteDriver() override;

    // The one connect option is QSQLITE_BUSY_TIMEOUT=milliseconds (5000 without it).
    bool open(const QString &path, const QString &user, const QString &password, const QString &host,
              int port, const QString &options) override;
    // Results still alive keep the file open until they are finished or destroyed; they fail from now on.
    void close() override;
    bool hasFeature(DriverFeature feature) const override;
    QSqlResult *createResult() const override;
    // The connection as "sqlite3*", or an invalid QVariant when closed.
    QVariant handle() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    // The open connection, or null.
    sqlite3 *Connection() const;
    // The connection of db when our driver serves it and it is open, otherwise null.
    static sqlite3 *Connection(const QSqlDatabase &db);

    // What results and driver share: the connection while it is open. A close gives the driver a new
    // one, so a result made before never reaches a connection opened after.
    struct Link {
        sqlite3 *db = nullptr;
    };

private:
    bool RunTransactionStatement(const char *statement, const char *failure);

    std::shared_ptr<Link> m_link;
};
