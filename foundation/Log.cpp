/*
 * Routes every Qt message, stamped with the time, its category and level, into a size-capped file
 * that is rotated into numbered older copies, then hands it on to whatever handler was there
 * before. All state lives in one static sink guarded by its mutex, so messages from any thread
 * append whole lines. Messages go to the file only after Install; Uninstall restores the previous
 * handler and closes the file.
 */
#include "foundation/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <memory>

Q_LOGGING_CATEGORY(lcDb, "qen.db")
Q_LOGGING_CATEGORY(lcSignin, "qen.signin")
Q_LOGGING_CATEGORY(lcStock, "qen.stock")
Q_LOGGING_CATEGORY(lcMerchants, "qen.merchants")
Q_LOGGING_CATEGORY(lcUpdate, "qen.update")
Q_LOGGING_CATEGORY(lcUi, "qen.ui")

namespace Log {

namespace {

// The open file, its limits and the handler being replaced; every field is read or changed only
// with mutex held.
struct Sink {
    QMutex mutex;
    QString path;
    qint64 maxBytes = 0;
    int keep = 0;
    std::unique_ptr<QFile> file;
    QtMessageHandler previous = nullptr;
};

Sink &TheSink()
{
    static Sink sink;
    return sink;
}

const char *Level(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// With keep 3: path.3 is removed, path.2 becomes path.3, path.1 becomes path.2, and path becomes
// path.1. The file is closed first so its rename can succeed.
void Rotate(Sink &sink)
{
    sink.file.reset();
    QFile::remove(QStringLiteral("%1.%2").arg(sink.path).arg(sink.keep));
    for (int i = sink.keep - 1; i >= 1; --i)
        QFile::rename(QStringLiteral("%1.%2").arg(sink.path).arg(i),
                      QStringLiteral("%1.%2").arg(sink.path).arg(i + 1));
    QFile::rename(sink.path, sink.path + QStringLiteral(".1"));
}

void Write(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Sink &sink = TheSink();
    {
        const QMutexLocker lock(&sink.mutex);
        const QByteArray line = QStringLiteral("%1 %2 %3: %4\n")
                                    .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                         QString::fromLatin1(context.category ? context.category : "default"),
                                         QString::fromLatin1(Level(type)), message)
                                    .toUtf8();
        // The size is checked only while a file is open, so the first line after start or rotation
        // is appended without a check.
        if (sink.file && sink.file->size() + line.size() > sink.maxBytes) Rotate(sink);
        if (!sink.file) {
            sink.file = std::make_unique<QFile>(sink.path);
            // A file that won't open is dropped, and the next message tries again; meanwhile lines
            // are lost from the file but still forwarded.
            if (!sink.file->open(QIODevice::Append | QIODevice::Text)) sink.file.reset();
        }
        if (sink.file) {
            sink.file->write(line);
            sink.file->flush();
        }
    }
    // Forwarded outside the lock, so the earlier handler never runs while the sink is held.
    if (sink.previous) sink.previous(type, context, message);
}

} // namespace

void Install(const QString &path, qint64 maxBytes, int keep)
{
    Sink &sink = TheSink();
    {
        const QMutexLocker lock(&sink.mutex);
        sink.file.reset();
        sink.path = path;
        sink.maxBytes = maxBytes;
        // At least one older copy, so rotation always moves path aside.
        sink.keep = std::max(1, keep);
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    QtMessageHandler previous = qInstallMessageHandler(Write);
    // Installing twice returns Write itself; keeping the first previous handler stops Write from
    // forwarding to itself.
    if (previous != Write) sink.previous = previous;
}

QString DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/qen.log");
}

void Uninstall()
{
    Sink &sink = TheSink();
    qInstallMessageHandler(sink.previous);
    const QMutexLocker lock(&sink.mutex);
    sink.file.reset();
    sink.previous = nullptr;
}

} // namespace Log
