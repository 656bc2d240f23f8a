#pragma once
#include "foundation/db/DbError.h"
#include "foundation/db/Engine.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

// The one database connection of the process. With an empty server address it is the embedded
// SQLite database named after the database name in the user's data directory, created with its
// schema, the platform administrator and the demo data on first need; otherwise SQL Server
// through ODBC and FreeTDS with SQL Server authentication.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Called with each statement's text just before it is sent: a seam for tracing, and for tests
    // that act between two statements of one user action.
    std::function<void(const QString &text)> BeforeStatement;

    QString Server;
    int Port = 1433;
    QString Database;
    QString Username;
    QString Password;
    // Encrypted TDS: with Encrypt the client asks FreeTDS for "Encryption=require" and never talks to
    // the server in clear; a server that offers no encryption is refused with a message saying so.
    // FreeTDS then checks the server's certificate only when it trusts one: FreeTdsSection names a
    // section of freetds.conf that gives the server's host and its certificate ("ca file"), and the
    // client connects through that section (with Port still its own) instead of Server.
    bool Encrypt = false;
    QString FreeTdsSection;
    // How long reaching the server may take, and how long one statement may wait, for rows another
    // user holds, say, before it fails with a clear message instead of freezing the client.
    int LoginTimeoutSeconds = 5;
    int StatementTimeoutSeconds = 30;
    // Whether a missing embedded database may be created (with the demo alliance) the first time;
    // tools working on a file they were given say no.
    bool MayCreateEmbedded = true;

    bool Connected() const;
    void Open(); // throws DbError with the driver's text
    void Close();
    bool IsEmbedded() const { return Server.trimmed().isEmpty(); }

    // Runs one statement as the engine receives it, with positional '?' values; opens the
    // connection first when needed. See DbEngine::Run.
    int Run(const QString &text, const QVariantList &values, ResultRows *rows = nullptr);
    // Runs a stored procedure; in-out parameters receive what it returned.
    void Call(const QString &procedure, QList<ProcParam> &params);
    // What the server printed (PRINT) since the last call.
    QStringList TakeMessages();
    // One transaction around several statements; see DbTransaction.
    void Begin();
    void Commit();
    void Rollback();

    // The embedded database itself, for building and measuring it; throws for SQL Server.
    QSqlDatabase EmbeddedDb();

    // Where the embedded database lives; tests point it at a file of their own.
    QString EmbeddedPath() const;
    void SetEmbeddedPath(const QString &path) { m_embeddedPath = path; }

    // The ODBC drivers for SQL Server a connection string can name.
    enum class OdbcDriver {
        FreeTds,      // FreeTDS (Linux, unixODBC)
        MsOdbc18,     // Microsoft's "ODBC Driver 18 for SQL Server"
        MsOdbc17,     // Microsoft's "ODBC Driver 17 for SQL Server"
        WindowsLegacy // "SQL Server", the driver every Windows has
    };
    // The driver this computer uses: FreeTDS off Windows; on Windows the newest Microsoft driver
    // installed, else "SQL Server" (FreeTDS only when it alone is registered, as under Wine).
    static OdbcDriver PlatformOdbcDriver();
    static OdbcDriver PickOdbcDriver(bool windows, const QStringList &installedDrivers);
    // DSN-less connection string for the driver (values with ';' or braces are brace-quoted). Encrypted
    // when asked; with a freeTdsSection, FreeTDS takes the server's host and the certificate to trust
    // from that section of freetds.conf, and Microsoft's drivers check the certificate against the
    // ones Windows trusts.
    static QString OdbcConnectionString(OdbcDriver driver, const QString &server, int port,
                                        const QString &database, const QString &user, const QString &password,
                                        bool encrypt = false, const QString &freeTdsSection = QString());

private:
    DbEngine &Engine();
    void OpenEmbedded();
    // Throws a DbError that says why an encrypted connection failed, when that can be told.
    void ExplainEncryptionFailure(const DbError &failure) const;

    std::unique_ptr<DbEngine> m_engine;
    QString m_embeddedPath;
};

// Begins a transaction on the connection; rolls it back when it goes out of scope uncommitted.
class DbTransaction {
public:
    explicit DbTransaction(Connection &connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;
    void Commit();

private:
    Connection &m_connection;
    bool m_open = false;
};
