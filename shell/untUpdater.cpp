/*
 * Connects an UpdateClient to the main window's dialogs. The constructor presets the client with
 * the built-in URLs, the program path, the current version and the public key; Start clears
 * leftovers from an earlier update and then starts the client. The client's signals arrive queued
 * at UpdateOffered, DownloadProgress, Installed and Refused. These ask the user, show and advance
 * a progress dialog, and close it when the download ends either way. The progress dialog is shown
 * before AcceptOffer is called, so the first progress report already finds it.
 */
#include "shell/untUpdater.h"

#include "update/ProgramFile.h"

#include "BuildConfig.h"
#include "foundation/Log.h"
#include "foundation/ui/untDialog.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untPublic.h"
#include "update/UpdateCrypto.h"
#include "update/UpdatePublicKey.h"
#include "update/UpdateVersion.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>

const QString TUpdater::VersionNumber = QString::fromLatin1(kVersionNumber);
const QString TUpdater::VersionDate = QString::fromLatin1(kVersionDate);

namespace {

const char kInfoFilePath[] = "/download/qen/demo/qen/qen.inf";
const char kProgramPath[] = "/download/qen/demo/qen/qen.exe";

// Joins the build-time host, which may carry a port, to a fixed path under plain http.
QUrl OnUpdateHost(const char *path)
{
    return QUrl(QStringLiteral("http://") + QString::fromUtf8(QEN_UPDATE_HOST) + QString::fromLatin1(path));
}

// The event loop is left with code 0 only if the new process actually started; otherwise the user
// is told to restart by hand.
void RestartProgram(const QString &programPath)
{
    if (QProcess::startDetached(programPath, {}))
        QCoreApplication::exit(0);
    else
        MsgWarn(QStringLiteral("无法启动新版本，请关闭后重新打开程序。"));
}

} // namespace

QUrl TUpdater::DefaultInfoFileUrl()
{
    return OnUpdateHost(kInfoFilePath);
}

QUrl TUpdater::DefaultProgramUrl()
{
    return OnUpdateHost(kProgramPath);
}

QByteArray TUpdater::BuiltInPublicKey()
{
    return DecodePublicKey(kUpdatePublicKey);
}

TUpdater::TUpdater(QWidget *parent)
    : QObject(parent), m_owner(parent), m_client(new UpdateClient(this)), m_restart(RestartProgram)
{
    m_client->infoUrl = DefaultInfoFileUrl();
    m_client->programUrl = DefaultProgramUrl();
    m_client->programPath = QCoreApplication::applicationFilePath();
    m_client->currentVersion = VersionNumber;
    m_client->publicKey = BuiltInPublicKey();

    // Queued: each step of the client finishes before a question box runs its own event loop.
    connect(m_client, &UpdateClient::updateOffered, this, &TUpdater::UpdateOffered, Qt::QueuedConnection);
    connect(m_client, &UpdateClient::downloadProgress, this, &TUpdater::DownloadProgress,
            Qt::QueuedConnection);
    connect(m_client, &UpdateClient::installed, this, &TUpdater::Installed, Qt::QueuedConnection);
    connect(m_client, &UpdateClient::refused, this, &TUpdater::Refused, Qt::QueuedConnection);
}

void TUpdater::Start()
{
    // Programs an earlier update set aside while they ran (Windows) have ended by now, or go next time.
    RemoveProgramLeftovers(m_client->programPath);
    m_client->Start();
}

void TUpdater::UpdateOffered(const QString &version)
{
    const QString question = QStringLiteral("发现新版本 %1（当前版本 %2）。\n是否现在下载并升级？")
                                 .arg(version, m_client->currentVersion);
    // A refusal is passed back to the client, and no dialog is created.
    if (!MsgAsk(question)) {
        m_client->DeclineOffer();
        return;
    }

    // Not modal: the user may go on working while the file arrives.
    auto *progress = new QProgressDialog(m_owner);
    // The dialog deletes itself when closed, and m_progress, a QPointer, then reads null.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setFont(DialogFont(12));
    progress->setWindowTitle(SysSet.AppTitle);
    progress->setLabelText(QStringLiteral("正在下载新版本 %1 …").arg(version));
    auto *cancel = new QPushButton(QStringLiteral("取消"), progress);
    cancel->setAutoDefault(false);
    progress->setCancelButton(cancel);
    // The range 0 to 1000 gives steps of a tenth of a percent; DownloadProgress scales to it.
    progress->setRange(0, 1000);
    progress->setMinimumDuration(0);
    // Neither auto-close nor auto-reset is used, so the dialog stays at full until Installed or
    // Refused closes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    // Cancelling both stops the download and removes the dialog.
    connect(progress, &QProgressDialog::canceled, m_client, &UpdateClient::CancelDownload);
    connect(progress, &QProgressDialog::canceled, this, &TUpdater::CloseProgress);
    m_progress = progress;
    progress->show();

    m_client->AcceptOffer();
}

void TUpdater::DownloadProgress(qint64 received, qint64 total)
{
    // total > 0 avoids dividing by zero when the size is unknown. The product is computed in 64
    // bits before dividing: 524288 of 2097152 bytes gives 524288 * 1000 / 2097152 = 250.
    if (m_progress && total > 0) m_progress->setValue(int(received * 1000 / total));
}

void TUpdater::CloseProgress()
{
    if (!m_progress) return;
    m_progress->disconnect(); // closing a progress dialog would report a cancel
    m_progress->hide();
    // Deleted later, because this may run inside the dialog's own canceled signal.
    m_progress->deleteLater();
    m_progress = nullptr;
}

void TUpdater::Refused(const QString &message)
{
    qCWarning(lcUpdate).noquote() << "update refused:" << message;
    CloseProgress();
    MsgWarn(message);
}

void TUpdater::Installed(const QString &version)
{
    CloseProgress();
    const QString question =
        QStringLiteral("已升级到版本 %1。\n是否立即重新启动程序？（选择“否”则下次启动时使用新版本。）")
            .arg(version);
    // Nothing restarts if the user declines or no handler is set.
    if (MsgAsk(question) && m_restart) m_restart(m_client->programPath);
}
