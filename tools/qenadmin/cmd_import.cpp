// import-stock: a merchant's stock replaced by a CSV file or Excel workbook.
#include "foundation/db/Connection.h"
#include "import/ImportError.h"
#include "import/StockImport.h"
#include "tools/qenadmin/Command.h"
#include "tools/qenadmin/Target.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

QString Usage()
{
    // The leading PATH is the embedded target file. With --target embedded PATH or a server target
    // it is left out, which is why the handler expects one or two positionals.
    return QStringLiteral("(PATH | --target embedded PATH | %1) --shop SHOPNO [--encoding utf-8|gbk] "
                          "[--skip-bad] [--dry-run] FILE")
        .arg(qenadmin::ServerTargetUsage());
}

// "about 1 min 5 s"
QString Duration(double seconds)
{
    // Rounds to the nearest second before splitting. For example, 64.6 becomes 65 and prints "1
    // min 5 s", while 59.4 becomes 59 and stays "59 s".
    const qint64 s = qint64(seconds + 0.5);
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60) : QStringLiteral("%1 s").arg(s);
}

// One line on the terminal, rewritten in place at most a few times a second.
class ProgressLine {
public:
    // The line is drawn only when standard error is a terminal, so redirected output gets no
    // carriage returns. The clock starts with the object, and the throttle below counts from that
    // start.
    ProgressLine() : m_shown(isatty(fileno(stderr)) != 0) { m_clock.start(); }
    void Show(const StockImport::Progress &p)
    {
        // Draws at most once per 250 ms. m_next starts at 0, so the first call on a terminal
        // always draws.
        if (!m_shown || m_clock.elapsed() < m_next) return;
        m_next = m_clock.elapsed() + 250;
        // With zero seconds the rate is 0 rather than a division by zero.
        const double rate = p.seconds > 0 ? p.rows / p.seconds : 0;
        QString line = QStringLiteral("read %1 rows, %2 rows/s").arg(p.rows).arg(qint64(rate));
        // The time left is extrapolated from the bytes read so far. For example, 10 s for 2 MB of
        // an 8 MB file gives 10 × 6 / 2 = 30 s left. It is left out before any byte is counted and
        // once all are read.
        if (p.bytesDone > 0 && p.bytesTotal > p.bytesDone)
            line += QStringLiteral(", about %1 left")
                        .arg(Duration(p.seconds * double(p.bytesTotal - p.bytesDone) / double(p.bytesDone)));
        // Padding to the previous width blanks the tail of a longer earlier line, since \r only
        // moves the cursor back and does not erase.
        QTextStream(stderr) << '\r' << line.leftJustified(m_width) << Qt::flush;
        m_width = int(line.size());
    }
    void Clear()
    {
        // Blanks the whole line and returns to its start, so the messages printed afterwards begin
        // at column one.
        if (m_shown && m_width > 0) QTextStream(stderr) << '\r' << QString(m_width, QLatin1Char(' ')) << '\r';
        m_width = 0;
    }

private:
    bool m_shown;
    QElapsedTimer m_clock;
    // Elapsed milliseconds before which Show draws nothing.
    qint64 m_next = 0;
    // Length of the last drawn line, used to pad the next one and by Clear to blank it; 0 means
    // nothing is on screen.
    int m_width = 0;
};

QString Rows(qint64 n)
{
    // Only exactly one is singular: 0 gives "0 rows".
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}

const qenadmin::Register importStock({
    QStringLiteral("import-stock"),
    Usage(),
    QStringLiteral("replace a merchant's stock with the rows of a CSV file or Excel workbook"),
    [](const QStringList &arguments) {
        QStringList args = arguments;
        qenadmin::Target target;
        QString error;
        // A failure to take the server target ends the command before any other option is looked
        // at.
        if (!qenadmin::TakeServerTarget(args, target, error)) return qenadmin::Fail(error);
        StockImport::Options options;
        QStringList positional;
        bool embeddedTarget = false;
        for (int i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            // Every option that takes a value is checked for one up front, so the args[++i] below
            // never reads past the end.
            const bool valued = arg == QLatin1String("--shop") || arg == QLatin1String("--encoding") ||
                                arg == QLatin1String("--target");
            if (valued && i + 1 >= args.size())
                return qenadmin::Fail(QStringLiteral("%1 needs a value").arg(arg));
            if (arg == QLatin1String("--shop")) {
                options.shopNo = args[++i];
            } else if (arg == QLatin1String("--encoding")) {
                const QString e = args[++i].toLower();
                if (e == QLatin1String("utf-8") || e == QLatin1String("utf8"))
                    options.encoding = TextEncoding::Utf8;
                else if (e == QLatin1String("gbk") || e == QLatin1String("cp936"))
                    options.encoding = TextEncoding::Gbk;
                else
                    return qenadmin::Fail(
                        QStringLiteral("--encoding takes utf-8 or gbk, not %1").arg(args[i]));
            } else if (arg == QLatin1String("--target")) {
                // --target consumes two words, the literal embedded and then a PATH. Any other
                // kind, or a missing PATH, is refused here.
                if (args[++i] != QLatin1String("embedded") || i + 1 >= args.size())
                    return qenadmin::Fail(QStringLiteral("--target takes \"embedded PATH\""));
                target.path = args[++i];
                embeddedTarget = true;
            } else if (arg == QLatin1String("--skip-bad")) {
                options.skipBad = true;
            } else if (arg == QLatin1String("--dry-run")) {
                options.dryRun = true;
            } else if (arg.startsWith(QLatin1String("--"))) {
                return qenadmin::Fail(
                    QStringLiteral("unknown option %1; usage: import-stock %2").arg(arg, Usage()));
            } else {
                positional << arg;
            }
        }
        // A server or --target embedded target leaves only FILE as a positional; otherwise the
        // first positional is the target. For example, "db.sqlite --shop 12 stock.csv" gives two
        // positionals: db.sqlite becomes target.path and stock.csv the file.
        const int expected = target.server || embeddedTarget ? 1 : 2;
        // Naming both a server and an embedded target is refused, as is a missing --shop.
        if ((target.server && embeddedTarget) || positional.size() != expected || options.shopNo.isEmpty())
            return qenadmin::Fail(QStringLiteral("usage: import-stock %1").arg(Usage()));
        if (expected == 2) target.path = positional.takeFirst();
        options.file = positional.takeFirst();
        // Only a local target is a path to check on disk; a server target is left to the
        // connection.
        if (!target.server && !QFileInfo::exists(target.path))
            return qenadmin::Fail(QStringLiteral("%1 does not exist").arg(target.path));
        if (!QFileInfo(options.file).isFile())
            return qenadmin::Fail(QStringLiteral("%1 is no file").arg(options.file));

        QTextStream input(stdin);
        Connection connection;
        qenadmin::Configure(connection, target, input);
        // A client reading the embedded file holds it for moments; wait for them rather than fail.
        if (!target.server) connection.StatementTimeoutSeconds = 60;
        // The line is built just before the import, and Show is fed from its progress callback.
        ProgressLine progressLine;
        StockImport::Report report;
        try {
            report = StockImport::Import(connection, options,
                                         [&](const StockImport::Progress &p) { progressLine.Show(p); });
        } catch (const ImportError &e) {
            // Every way out clears the progress line first, so no message is printed onto its
            // tail. An exception other than ImportError is rethrown after clearing, and main
            // reports it if it is a std::exception.
            progressLine.Clear();
            return qenadmin::Fail(e.text());
        } catch (...) {
            progressLine.Clear();
            throw;
        }
        progressLine.Clear();

        QTextStream err(stderr);
        // Problems are labelled "skipped" only under --skip-bad when the import was not refused,
        // because a refused import leaves the stock as it was.
        const bool skipping = options.skipBad && report.outcome != StockImport::Report::Outcome::Refused;
        for (const StockImport::Problem &p : report.problems)
            err << (skipping ? QStringLiteral("skipped ") : QString()) << p.ToString() << '\n';
        // The problems list can hold fewer entries than problemCount, and the rest are summed in
        // one line. For example, 250 counted with 100 listed prints "... and 150 more problems".
        if (report.problemCount > report.problems.size())
            err << QStringLiteral("... and %1 more problems\n")
                       .arg(report.problemCount - report.problems.size());
        err.flush();

        const QString merchant = report.shopName.isEmpty()
                                     ? report.shopNo
                                     : QStringLiteral("%1 (%2)").arg(report.shopNo, report.shopName);
        // Refused and Empty end through Fail and so return the usage error status. Checked and
        // Imported go on to the summary and return 0.
        switch (report.outcome) {
        case StockImport::Report::Outcome::Refused:
            // Under --dry-run the wording becomes "would be refused", since nothing would have
            // been written either way.
            return qenadmin::Fail(
                QStringLiteral("%1 %2: %3 problems in %4 of %5 rows; the stock of %6 was left as "
                               "it was (--skip-bad imports the other rows)")
                    .arg(options.file,
                         options.dryRun ? QStringLiteral("would be refused") : QStringLiteral("refused"))
                    .arg(report.problemCount)
                    .arg(report.badRows)
                    .arg(report.rows)
                    .arg(merchant));
        case StockImport::Report::Outcome::Empty:
            return qenadmin::Fail(
                QStringLiteral("%1 holds no row to import; the stock of %2 was left as it was")
                    .arg(options.file, merchant));
        case StockImport::Report::Outcome::Checked:
        case StockImport::Report::Outcome::Imported:
            break;
        }
        // Checked is the dry-run outcome: the summary says "would get" and ends with a line saying
        // nothing was written.
        const bool dry = report.outcome == StockImport::Report::Outcome::Checked;
        QStringList summary;
        summary << QStringLiteral("%1 %2 %3 in place of its %4%5")
                       .arg(merchant, dry ? QStringLiteral("would get") : QStringLiteral("has now"),
                            Rows(report.imported), Rows(report.replaced),
                            report.visible ? QStringLiteral(", visible to the other merchants")
                                           : QStringLiteral(", hidden while the merchant is not online"));
        if (report.badRows > 0)
            summary << QStringLiteral("skipped %1 with problems").arg(Rows(report.badRows));
        if (!report.ignoredColumns.isEmpty())
            summary << QStringLiteral("columns left out: %1")
                           .arg(report.ignoredColumns.join(QStringLiteral(", ")));
        // The seconds are printed with one decimal, and the rate is 0 when the duration is zero.
        summary << QStringLiteral("read %1 (%2) in %3 s, %4 rows/s")
                       .arg(options.file, report.format)
                       .arg(report.seconds, 0, 'f', 1)
                       .arg(qint64(report.seconds > 0 ? report.rows / report.seconds : 0));
        if (dry) summary << QStringLiteral("dry run: nothing was written");
        for (const QString &line : summary)
            qenadmin::Print(line);
        return 0;
    },
});

} // namespace
