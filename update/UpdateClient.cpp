/*
 * Drives an update as a state machine on the event loop. A single-shot timer repeatedly starts a
 * TCP probe of the info host, and the first probe that connects fetches the info file. A newer,
 * correctly signed version becomes an offer. Accepting it streams the program into the staging
 * file while counting and hashing the bytes. DownloadFinished judges the result and hands it to
 * InstallStagedProgram. Every failure goes through Refuse, which deletes the staging file, and
 * m_reply holds whichever single transfer is running.
 */
#include "update/UpdateClient.h"

#include "update/ProgramFile.h"
#include "update/UpdateVersion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

namespace {

QNetworkRequest FreshRequest(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    // Always ask the host: a cached info file would hide a new release or a withdrawn one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    // A transfer that receives no data for timeoutMs ends with an error, which both finished
    // handlers treat as a failure.
    request.setTransferTimeout(timeoutMs);
    return request;
}

// These are the messages passed to refused(). The %1 and %2 placeholders are filled by arg() in
// order: the URL and then the status, or an error string.
const char *const kTextSignature = "更新信息的签名无效，已拒绝此次更新。程序未作任何更改。";
const char *const kTextSize = "下载的文件大小与更新信息不符，已丢弃。程序未作任何更改。";
const char *const kTextHash = "下载的文件校验值与更新信息不符，已丢弃。程序未作任何更改。";
const char *const kTextMissing = "更新服务器上找不到新版本的程序文件（%1 返回 HTTP %2）。程序未作任何更改。";
const char *const kTextHttp = "更新服务器未能提供新版本的程序文件（%1 返回 HTTP %2）。程序未作任何更改。";
const char *const kTextConnLost = "与更新服务器的连接中断，下载未完成。程序未作任何更改。";
const char *const kTextWrite = "无法保存新版本的程序文件（%1）。程序未作任何更改。";
const char *const kTextInstall = "无法替换程序文件（%1）。程序未作任何更改。";

// What to tell the user when the server answered with an error page instead of the program
// (whose body must never be taken for the program); empty for a success.
QString HttpFailure(const QNetworkReply *reply)
{
    // Status 0 (no HTTP status yet) and any 2xx count as success. Example: 404 or 410 give the
    // missing-file text, while 503 gives the general HTTP text, each with the URL and the code.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || (status >= 200 && status < 300)) return {};
    const bool missing = status == 404 || status == 410;
    return QString::fromUtf8(missing ? kTextMissing : kTextHttp).arg(reply->url().toString()).arg(status);
}

} // namespace

// The network manager is parented to this client, so it is deleted with it. The timer is
// single-shot and LookOnline re-arms it, so one stop() ends the polling.
UpdateClient::UpdateClient(QObject *parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    m_checkTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &UpdateClient::LookOnline);
}

// The reply is disconnected before abort() so its finished signal can't reach DownloadFinished
// during destruction. A download cut short here leaves its staging file, which is removed.
UpdateClient::~UpdateClient()
{
    if (m_probe) m_probe->abort();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_staging.isOpen()) m_staging.close();
    if (m_state == State::Downloading) QFile::remove(StagingPath(programPath));
}

// Emitting only on a real change means several failure paths that each set Finished still produce
// just one stateChanged.
void UpdateClient::SetState(State state)
{
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

void UpdateClient::Start()
{
    // Start works only from Idle, so a client that has reached Finished or Installed never polls
    // again.
    if (m_state != State::Idle) return;
    SetState(State::WaitingOnline);
    m_checkTimer.start(startDelayMs);
}

// Online means the update host accepts a connection; a machine without network, or one that
// can't reach the host, is simply asked again at the next interval.
void UpdateClient::LookOnline()
{
    // The timer is re-armed before probing so polling continues while a probe is pending. The next
    // tick returns early while the QPointer m_probe still points at a live socket.
    if (m_state != State::WaitingOnline) return;
    m_checkTimer.start(checkIntervalMs);
    if (m_probe) return; // the previous look is still waiting

    auto *probe = new QTcpSocket(this);
    m_probe = probe;
    // Ends the look once, whichever of connection, error or timeout comes first.
    auto done = [this, probe](bool online) {
        if (probe->property("done").toBool()) return;
        probe->setProperty("done", true);
        probe->abort();
        probe->deleteLater();
        emit onlineChecked(online);
        if (online && m_state == State::WaitingOnline) {
            m_checkTimer.stop();
            ReadInfo();
        }
    };
    auto *timeout = new QTimer(probe);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [done] { done(false); });
    connect(probe, &QTcpSocket::connected, this, [done] { done(true); });
    connect(probe, &QTcpSocket::errorOccurred, this, [done] { done(false); });
    // With the defaults this gives min(5000, 9999) = 5000 ms. With a 3000 ms interval it gives
    // 2999, so a look ends before the next tick. max(1, …) keeps the timeout positive for tiny
    // intervals.
    timeout->start(std::min(connectTimeoutMs, std::max(1, checkIntervalMs - 1)));
    // Port 80 is used when infoUrl names no port.
    probe->connectToHost(infoUrl.host(), quint16(infoUrl.port(80)));
}

void UpdateClient::ReadInfo()
{
    SetState(State::ReadingInfo);
    QNetworkReply *reply = m_net->get(FreshRequest(infoUrl, transferTimeoutMs));
    m_reply = reply;
    // Aborting past kMaxInfoFileBytes makes the reply finish with an error, which InfoFinished
    // treats as no update.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxInfoFileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateClient::InfoFinished);
}

void UpdateClient::InfoFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // deleteLater keeps the reply readable for the rest of this call.
    reply->deleteLater();
    // Anything short of a readable info file naming a newer version ends the check silently.
    if (reply->error() != QNetworkReply::NoError) return SetState(State::Finished);
    const auto info = ParseUpdateInfo(reply->readAll());
    // An unreadable file or a version that is not newer ends silently. Only a newer version with a
    // bad signature produces a message to the user.
    if (!info || !IsNewerVersion(info->version, currentVersion)) return SetState(State::Finished);
    if (!info->SignatureValid(publicKey)) return Refuse(QString::fromUtf8(kTextSignature));

    m_offer = *info;
    SetState(State::Offering);
    emit updateOffered(m_offer.version);
}

void UpdateClient::DeclineOffer()
{
    if (m_state == State::Offering) SetState(State::Finished);
}

void UpdateClient::AcceptOffer()
{
    if (m_state != State::Offering) return;
    // Truncating overwrites whatever an earlier interrupted attempt left. The hash, the byte count
    // and the flags are then reset for this download.
    m_staging.setFileName(StagingPath(programPath));
    if (!m_staging.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Refuse(QString::fromUtf8(kTextWrite).arg(m_staging.errorString()));
    m_hash.reset();
    m_received = 0;
    m_cancelled = false;
    m_failure.clear();
    SetState(State::Downloading);

    QNetworkReply *reply = m_net->get(FreshRequest(programUrl, transferTimeoutMs));
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &UpdateClient::DownloadData);
    connect(reply, &QNetworkReply::finished, this, &UpdateClient::DownloadFinished);
}

void UpdateClient::DownloadData()
{
    // Once a failure is recorded the reply is being aborted, so later readyRead signals are
    // ignored.
    if (!m_reply || !m_failure.isEmpty()) return;
    // The status is checked before any byte is written, so the body of an error page never reaches
    // the staging file.
    m_failure = HttpFailure(m_reply);
    if (!m_failure.isEmpty()) {
        m_reply->abort();
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // The size is enforced while streaming. Example: with an offer of 1843200 bytes, the chunk
    // that takes the count past 1843200 is not written and the transfer stops.
    if (m_received > m_offer.size) {
        m_failure = QString::fromUtf8(kTextSize);
        m_reply->abort();
        return;
    }
    if (m_staging.write(chunk) != chunk.size()) {
        m_failure = QString::fromUtf8(kTextWrite).arg(m_staging.errorString());
        m_reply->abort();
        return;
    }
    m_hash.addData(chunk);
    emit downloadProgress(m_received, m_offer.size);
}

void UpdateClient::CancelDownload()
{
    if (m_state != State::Downloading || !m_reply) return;
    // m_cancelled makes DownloadFinished drop the file without a message. The abort still leads to
    // finished.
    m_cancelled = true;
    m_reply->abort();
}

void UpdateClient::DownloadFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // The last bytes may still be unread when finished arrives. DownloadData reads through
    // m_reply, so m_reply is set back briefly for that one call.
    if (m_failure.isEmpty() && !m_cancelled && reply->error() == QNetworkReply::NoError) {
        m_reply = reply; // read what is left before judging
        DownloadData();
        m_reply = nullptr;
    }

    // The checks run in order: cancellation, a failure of our own, HTTP status, network error,
    // exact size (which catches a short download), and finally the hash.
    if (m_cancelled) {
        DropDownload();
        return SetState(State::Finished);
    }
    if (!m_failure.isEmpty()) return Refuse(m_failure);
    if (const QString failure = HttpFailure(reply); !failure.isEmpty()) return Refuse(failure);
    if (reply->error() != QNetworkReply::NoError) return Refuse(QString::fromUtf8(kTextConnLost));
    if (m_received != m_offer.size) return Refuse(QString::fromUtf8(kTextSize));
    if (m_hash.result() != m_offer.sha256) return Refuse(QString::fromUtf8(kTextHash));

    // Everything on disk before the rename, or a power cut could leave an empty program.
    const bool flushed = m_staging.flush() && SyncFile(m_staging.handle());
    // The file is closed whether or not the flush succeeded, so both the install and the error
    // path find it closed.
    m_staging.close();
    if (!flushed) return Refuse(QString::fromUtf8(kTextWrite).arg(m_staging.errorString()));
    QString why;
    // On failure InstallStagedProgram leaves the program as it was, so only the message needs
    // adding here.
    if (!InstallStagedProgram(programPath, &why)) return Refuse(QString::fromUtf8(kTextInstall).arg(why));
    SetState(State::Installed);
    emit installed(m_offer.version);
}

void UpdateClient::DropDownload()
{
    if (m_staging.isOpen()) m_staging.close();
    // This runs on every failure and cancel path, so a partial or rejected download never stays
    // beside the program.
    QFile::remove(StagingPath(programPath));
}

void UpdateClient::Refuse(const QString &message)
{
    DropDownload();
    SetState(State::Finished);
    emit refused(message);
}
