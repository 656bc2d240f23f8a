#include "foundation/db/Connection.h"

#include "foundation/Log.h"

#include "foundation/db/DbError.h"
#include "foundation/db/OdbcEngine.h"
#include "foundation/db/TdsProbe.h"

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

// Microsoft's drivers: encrypted as FreeTDS is, the certificate taken as it comes unless the operator
// named a certificate to trust (for FreeTDS a freetds.conf section); then the certificate must chain to
// one Windows trusts, where that operator puts the alliance's own.
QStringList EncryptionKeywords(bool encrypt, const QString &freeTdsSection)
{
    if (!encrypt) return {QStringLiteral("Encrypt=no")};
    return {QStringLiteral("Encrypt=yes"), freeTdsSection.isEmpty()
                                               ? QStringLiteral("TrustServerCertificate=yes")
                                               : QStringLiteral("TrustServerCertificate=no")};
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
        const QString text = OdbcConnectionString(PlatformOdbcDriver(), Server, Port, Database, Username,
                                                  Password, Encrypt, FreeTdsSection);
        try {
            m_engine = std::make_unique<OdbcEngine>(text, LoginTimeoutSeconds);
        } catch (const DbError &e) {
            if (Encrypt) ExplainEncryptionFailure(e);
            if (!e.text().isEmpty()) throw;
            throw DbError(QStringLiteral("无法连接数据库服务器 %1").arg(Server), e.kind());
        }
    }
}

// FreeTDS says only "connection failed" when the encryption it was told to require does not come about.
// The server's first answer (which carries nothing secret) tells whether it offers encryption at all;
// otherwise, unless the server turned the login down, it is the certificate FreeTDS did not trust.
void Connection::ExplainEncryptionFailure(const DbError &failure) const
{
    const TdsEncryption offered = ProbeTdsEncryption(Server, Port, LoginTimeoutSeconds);
    qCWarning(lcDb).noquote() << "encrypted connection to" << Server << "failed:" << failure.text()
                              << (offered == TdsEncryption::NotOffered ? "(the server offers no encryption)"
                                                                       : "");
    if (offered == TdsEncryption::NotOffered)
        throw DbError(QStringLiteral("数据库服务器 %1 不提供加密连接,而本程序只以加密方式连接,以免密码和数据"
                                     "在网络上被人看到,因此没有连接。请联系平台管理员为服务器启用加密,"
                                     "启用后再试。")
                          .arg(Server),
                      failure.kind());
    if (offered == TdsEncryption::Offered && !failure.text().contains(QLatin1String("Login failed")))
        throw DbError(QStringLiteral("无法与数据库服务器 %1 建立加密连接(%2):服务器的证书不被本机信任,"
                                     "或加密协商失败。请联系平台管理员核对服务器证书和本机 freetds.conf "
                                     "中的证书设置,改好后再试。")
                          .arg(Server, failure.text()),
                      failure.kind());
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

Connection::OdbcDriver Connection::PickOdbcDriver(bool windows, const QStringList &installedDrivers)
{
    if (!windows) return OdbcDriver::FreeTds;
    const auto has = [&](const char *name) {
        return installedDrivers.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    if (has("ODBC Driver 18 for SQL Server")) return OdbcDriver::MsOdbc18;
    if (has("ODBC Driver 17 for SQL Server")) return OdbcDriver::MsOdbc17;
    if (has("FreeTDS") && !has("SQL Server")) return OdbcDriver::FreeTds;
    return OdbcDriver::WindowsLegacy;
}

Connection::OdbcDriver Connection::PlatformOdbcDriver()
{
#ifdef Q_OS_WIN
    static const OdbcDriver driver = PickOdbcDriver(true, InstalledOdbcDrivers());
    return driver;
#else
    return OdbcDriver::FreeTds;
#endif
}

QString Connection::OdbcConnectionString(OdbcDriver driver, const QString &server, int port,
                                         const QString &database, const QString &user,
                                         const QString &password, bool encrypt, const QString &freeTdsSection)
{
    const QStringList account{
        QStringLiteral("DATABASE=") + BraceQuoted(database),
        QStringLiteral("UID=") + BraceQuoted(user),
        QStringLiteral("PWD=") + BraceQuoted(password),
    };
    QStringList parts;
    switch (driver) {
    case OdbcDriver::FreeTds:
        // No "Timeout" here: FreeTDS takes it as the limit of every statement, not of the login.
        // FreeTDS reads freetds.conf for SERVERNAME only, and takes no certificate in the string itself.
        parts << QStringLiteral("DRIVER={FreeTDS}")
              << (freeTdsSection.isEmpty() ? QStringLiteral("SERVER=") + BraceQuoted(server)
                                           : QStringLiteral("SERVERNAME=") + BraceQuoted(freeTdsSection))
              << QStringLiteral("PORT=%1").arg(port) << account << QStringLiteral("TDS_Version=7.4")
              << QStringLiteral("ClientCharset=UTF-8");
        if (encrypt) parts << QStringLiteral("Encryption=require");
        break;
    case OdbcDriver::MsOdbc18:
    case OdbcDriver::MsOdbc17:
        // The server's address and port in one value, over TCP. Driver 18 encrypts unless told not to.
        parts << (driver == OdbcDriver::MsOdbc18 ? QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server}")
                                                 : QStringLiteral("DRIVER={ODBC Driver 17 for SQL Server}"))
              << QStringLiteral("SERVER=") + BraceQuoted(QStringLiteral("tcp:%1,%2").arg(server).arg(port))
              << account << EncryptionKeywords(encrypt, freeTdsSection);
        break;
    case OdbcDriver::WindowsLegacy:
        // "Network=DBMSSOCN" is TCP/IP; the port follows the address after a comma.
        parts << QStringLiteral("DRIVER={SQL Server}")
              << QStringLiteral("SERVER=") + BraceQuoted(QStringLiteral("%1,%2").arg(server).arg(port))
              << QStringLiteral("Network=DBMSSOCN") << account << EncryptionKeywords(encrypt, freeTdsSection);
        break;
    }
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
