#include "foundation/db/Connection.h"

#include "foundation/Log.h"

#include "foundation/db/DbError.h"
#include "foundation/db/OdbcEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace {

std::unique_ptr<EmbeddedEngineOpener> &InstalledOpener()
{
    static std::unique_ptr<EmbeddedEngineOpener> opener;
    return opener;
}

EmbeddedEngineOpener &Opener()
{
    if (!InstalledOpener()) throw DbError(QStringLiteral("本程序不含内置数据库,请使用数据库服务器。"));
    return *InstalledOpener();
}

} // namespace

void InstallEmbeddedEngine(std::unique_ptr<EmbeddedEngineOpener> opener)
{
    InstalledOpener() = std::move(opener);
}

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
        OpenEmbedded();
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

// The demo alliance, with its well-known administrator password, is created only where no database
// has ever been: a database that was there and has gone (deleted, emptied) is reported, never
// silently replaced. A small file beside it records that one was there.
void Connection::OpenEmbedded()
{
    const QString path = EmbeddedPath();
    const QString marker = path + QStringLiteral(".created");
    const bool seenBefore = QFileInfo::exists(marker);
    const bool mayCreate = MayCreateEmbedded && !seenBefore;
    try {
        m_engine = Opener().Open(path, mayCreate);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::NoDatabase || !seenBefore) throw;
        throw DbError(QStringLiteral("%1它以前建立过,可能已被删除或清空;为免数据被演示数据取代,"
                                     "系统没有重新建立它。请从备份恢复该文件;若确要从头开始,"
                                     "删除 %2 后再启动。")
                          .arg(e.text(), QDir::toNativeSeparators(marker)),
                      DbError::Kind::NoDatabase);
    }
    if (!seenBefore) {
        QFile note(marker);
        if (note.open(QIODevice::WriteOnly)) note.write("qen\n");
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

namespace {

// A statement as the log names it: its text on one line, never its values (they may hold a
// password's stored form).
QString StatementName(const QString &text)
{
    QString name = text.simplified();
    if (name.size() > 160) name = name.left(157) + QStringLiteral("...");
    return name;
}

} // namespace

int Connection::Run(const QString &text, const QVariantList &values, ResultRows *rows)
{
    try {
        DbEngine &engine = Engine();
        if (BeforeStatement) BeforeStatement(text);
        return engine.Run(text, values, rows);
    } catch (const DbError &e) {
        qCWarning(lcDb).noquote() << "statement failed:" << StatementName(text) << "--" << e.text();
        throw;
    }
}

void Connection::Call(const QString &procedure, QList<ProcParam> &params)
{
    try {
        Engine().Call(procedure, params);
    } catch (const DbError &e) {
        qCWarning(lcDb).noquote() << "procedure failed:" << procedure << "--" << e.text();
        throw;
    }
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
    return Opener().Database(*m_engine);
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
