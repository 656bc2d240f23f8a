#include "foundation/db/Connection.h"

#include "foundation/db/DbError.h"
#include "foundation/db/OdbcEngine.h"
#include "foundation/db/SqliteEngine.h"

#include <QStandardPaths>
#include <QStringList>

namespace {

QString BraceQuoted(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() = default;

bool Connection::Connected() const
{
    return m_engine && m_engine->IsOpen();
}

QString Connection::EmbeddedPath() const
{
    if (!m_embeddedPath.isEmpty()) return m_embeddedPath;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + Database +
           QLatin1String(".db");
}

void Connection::Open()
{
    if (Connected()) return;
    m_engine.reset(); // a session whose link broke
    if (IsEmbedded()) {
        m_engine = std::make_unique<SqliteEngine>(EmbeddedPath());
    } else {
        const QString text = OdbcConnectionString(Server, Port, Database, Username, Password);
        try {
            m_engine = std::make_unique<OdbcEngine>(text, LoginTimeoutSeconds);
        } catch (const DbError &e) {
            if (!e.text().isEmpty()) throw;
            throw DbError(QStringLiteral("无法连接数据库服务器 %1").arg(Server), e.kind());
        }
    }
}

void Connection::Close()
{
    m_engine.reset();
}

DbEngine &Connection::Engine()
{
    Open();
    m_engine->SetStatementTimeout(StatementTimeoutSeconds);
    return *m_engine;
}

int Connection::Run(const QString &text, const QVariantList &values, ResultRows *rows)
{
    DbEngine &engine = Engine();
    if (BeforeStatement) BeforeStatement(text);
    return engine.Run(text, values, rows);
}

void Connection::Call(const QString &procedure, QList<ProcParam> &params)
{
    Engine().Call(procedure, params);
}

QStringList Connection::TakeMessages()
{
    return m_engine ? m_engine->TakeMessages() : QStringList();
}

void Connection::Begin()
{
    Engine().Begin();
}

void Connection::Commit()
{
    Engine().Commit();
}

void Connection::Rollback()
{
    if (Connected()) m_engine->Rollback();
}

QSqlDatabase Connection::EmbeddedDb()
{
    if (!IsEmbedded()) throw DbError(QStringLiteral("不是内置数据库"));
    Open();
    return static_cast<SqliteEngine &>(*m_engine).Database();
}

QString Connection::OdbcConnectionString(const QString &server, int port, const QString &database,
                                         const QString &user, const QString &password)
{
    // No "Timeout" here: FreeTDS takes it as the limit of every statement, not of the login.
    QStringList parts{
        QStringLiteral("DRIVER={FreeTDS}"),         QStringLiteral("SERVER=") + BraceQuoted(server),
        QStringLiteral("PORT=%1").arg(port),        QStringLiteral("DATABASE=") + BraceQuoted(database),
        QStringLiteral("UID=") + BraceQuoted(user), QStringLiteral("PWD=") + BraceQuoted(password),
        QStringLiteral("TDS_Version=7.4"),          QStringLiteral("ClientCharset=UTF-8"),
    };
    return parts.join(QLatin1Char(';')) + QLatin1Char(';');
}

DbTransaction::DbTransaction(Connection &connection) : m_connection(connection)
{
    m_connection.Begin();
    m_open = true;
}

DbTransaction::~DbTransaction()
{
    if (!m_open) return;
    try {
        m_connection.Rollback();
    } catch (const DbError &) {
        // The statement that failed is what the caller reports; a rollback that fails after it
        // leaves nothing committed either.
    }
}

void DbTransaction::Commit()
{
    m_connection.Commit();
    m_open = false;
}
