// Stock import throughput: generated stock files of 10^5 and 10^6 rows imported for one merchant
// through the import core, on the embedded engine and, when QEN_TSQL_HOST names one, on a T-SQL
// server. Prints rows per second and the peak memory; see bench/README.md.
//
//   bench_stock_import [--sizes 100000,1000000] [--xlsx-sizes 100000] [--server-sizes 2000]
//                      [--data DIR]
//
// Files are generated once and kept in DIR (default stock-import-data/ beside the executable). Each
// import runs in a child process of its own, so that the peak memory printed is that import's.
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/untPublic.h"
#include "import/StockImport.h"
#include "server/embedded/EmbeddedStockGenerator.h"
#include "server/embedded/SqliteEngine.h"
#include "tests/fixture/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

namespace {

// Each table line ends with Qt::endl, which flushes it, so every child's line reaches standard
// output before that child exits.
QTextStream out(stdout);

// Every StockGenerator the two writers create starts from this seed.
constexpr quint32 Seed = 20240501;
// The merchant every import targets. On the T-SQL engine it is first added to Sys_Shop.
const QString Shop = QStringLiteral("A001");

using EmbeddedServer::detail::StockGenerator;
using EmbeddedServer::detail::StockItem;

// The order matches Header. WriteXlsx relies on indexes 7 to 9 being qty, priceSale and priceQen.
QStringList Fields(const StockItem &item)
{
    return {item.goodsNo,
            item.oemNo,
            item.goodsName,
            item.model,
            item.base,
            item.factory,
            item.unit,
            QString::number(item.qty),
            QString::number(item.priceSale),
            QString::number(item.priceQen),
            item.goodsNoA,
            item.oemNoA,
            item.moreNo};
}

const QStringList Header{"商品编号", "原厂编号", "商品名称", "适用车型", "产地",   "品牌",  "单位",
                         "库存数",   "零售价",   "联盟价",   "GoodsNoA", "OemNoA", "MoreNo"};

// A field is quoted only when it holds a comma, a double quote or a newline, and inner quotes are
// doubled. For example, a"b,c becomes "a""b,c".
QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Writes to path.part and renames it when complete, so an interrupted run leaves no file under the
// final name and main generates it again. Rows are buffered and written in chunks. Lines end in
// CRLF.
void WriteCsv(const QString &path, qint64 rows)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write(Header.join(QLatin1Char(',')).toUtf8() + "\r\n");
    StockGenerator generator(Seed);
    QByteArray chunk;
    for (qint64 i = 0; i < rows; ++i) {
        QStringList fields = Fields(generator.Next());
        for (QString &f : fields)
            f = CsvField(f);
        chunk += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
        // The buffer is written once it passes 1 << 20 = 1 048 576 bytes.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // Writes the remainder, which may be empty.
    file.write(chunk);
    file.close();
    QFile::rename(file.fileName(), path);
}

// The header goes in sheet row 0 and generated row i in sheet row i + 1. Columns 7 to 9 are
// written as numbers; empty text cells are left blank. It uses the same .part-then-rename scheme
// as WriteCsv.
void WriteXlsx(const QString &path, qint64 rows)
{
    const QByteArray part = QFile::encodeName(path + QStringLiteral(".part"));
    lxw_workbook *workbook = workbook_new(part.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "库存");
    for (int c = 0; c < Header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), Header[c].toUtf8().constData(), nullptr);
    StockGenerator generator(Seed);
    for (qint64 i = 0; i < rows; ++i) {
        const StockItem item = generator.Next();
        const QStringList fields = Fields(item);
        for (int c = 0; c < fields.size(); ++c) {
            const lxw_row_t r = lxw_row_t(i + 1);
            // The numeric columns take their values straight from item, not from the text that
            // Fields made of them.
            if (c >= 7 && c <= 9)
                worksheet_write_number(sheet, r, lxw_col_t(c),
                                       c == 7   ? item.qty
                                       : c == 8 ? item.priceSale
                                                : item.priceQen,
                                       nullptr);
            else if (!fields[c].isEmpty())
                worksheet_write_string(sheet, r, lxw_col_t(c), fields[c].toUtf8().constData(), nullptr);
        }
    }
    // workbook_close writes the file; a failure stops the program before the rename.
    if (workbook_close(workbook) != LXW_NO_ERROR) qFatal("cannot write %s", part.constData());
    QFile::rename(QFile::decodeName(part), path);
}

// Processor time of all the process's threads, so it can exceed the wall time.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// On Linux ru_maxrss is in kilobytes, so 524288 gives 512.0. It is the peak over the whole
// process, which is why each import runs in a child of its own.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One import in this process; prints one line of the table.
int RunOne(const QString &engine, const QString &file, qint64 rows, const QString &demo)
{
    std::unique_ptr<ServerDb> server; // dropped after the connection to it has gone
    Connection connection;
    // The directory and the database copied into it are removed when RunOne returns.
    QTemporaryDir dir;
    if (engine == QLatin1String("embedded")) {
        const QString path = dir.filePath(QStringLiteral("alliance.db"));
        // Each embedded run works on a copy, so every run starts from the same demo data and the
        // demo file stays unchanged.
        if (!QFile::copy(demo, path)) qFatal("cannot copy %s", qPrintable(demo));
        // The owner gets read and write access on the copy, whatever permissions came with the
        // copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        connection.SetEmbeddedPath(path);
        connection.MayCreateEmbedded = false;
    } else {
        // Only t-sql jobs reach this, and main queues those only when FromEnvironment yields a
        // server.
        const TsqlServer tsql = *TsqlServer::FromEnvironment();
        // Process id plus a random number below 2^30 written in base 36, so runs do not share a
        // database name.
        const QString name = QStringLiteral("qen_bench_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::system()->bounded(1u << 30), 0, 36);
        server = std::make_unique<ServerDb>(tsql, name);
        server->ConfigureClient(connection);
        // A separate admin connection registers Shop as a merchant before the import runs.
        Connection admin;
        server->ConfigureAdmin(admin);
        admin.Run(QStringLiteral("INSERT INTO Sys_Shop (ShopNo, ShopName, AllName, State, Users) "
                                 "VALUES (?, ?, ?, ?, 1)"),
                  {Shop, QStringLiteral("骏达汽配"), QStringLiteral("骏达汽车配件有限公司"),
                   QStringLiteral("已上线")});
    }
    StockImport::Options options;
    options.shopNo = Shop;
    options.file = file;
    // Both clocks cover the Import call only, not the setup above.
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const StockImport::Report report = StockImport::Import(connection, options);
    const double seconds = wall.elapsed() / 1000.0;
    const double cpuSeconds = CpuSeconds() - cpu;
    // Anything short of all generated rows imported fails the job. The exit code 1 is what the
    // parent counts.
    if (report.outcome != StockImport::Report::Outcome::Imported || report.imported != rows) {
        std::fprintf(stderr, "import of %s did not import %lld rows\n", qPrintable(file), rows);
        return 1;
    }
    const QString kind =
        file.endsWith(QLatin1String(".xlsx")) ? QStringLiteral("XLSX") : QStringLiteral("CSV");
    // The columns follow the header printed in main. For example, 1000000 rows in 8.00 s gives
    // 125000 rows/s.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
               .arg(engine, -9)
               .arg(kind, -5)
               .arg(rows, 8)
               .arg(seconds, 9, 'f', 2)
               .arg(cpuSeconds, 9, 'f', 2)
               .arg(qint64(rows / seconds), 9)
               .arg(PeakMegabytes(), 8, 'f', 1)
        << Qt::endl;
    return 0;
}

// Takes the value after option, or fallback when the option is missing or last, and splits it at
// commas, skipping empty parts. "1000,,5000" gives {1000, 5000}. Text that is not a number gives
// 0.
QList<qint64> Sizes(const QStringList &args, const QString &option, const QString &fallback)
{
    const qsizetype i = args.indexOf(option);
    const QString text = i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    QList<qint64> sizes;
    for (const QString &s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << s.toLongLong();
    return sizes;
}

} // namespace

// Runs in two modes: a parent that prepares the data files and the job list, and a child started
// with --run that does one import.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Installed before any Connection is made, in the parent and in the child alike.
    InstallSqliteEngine();
    QCoreApplication::setOrganizationName(QStringLiteral("qen-bench"));
    const QStringList args = app.arguments();
    try {
        // Six arguments, counting the program name: --run engine file rows demo.
        if (args.size() == 6 && args[1] == QLatin1String("--run"))
            return RunOne(args[2], args[3], args[4].toLongLong(), args[5]);

        const qsizetype dataAt = args.indexOf(QStringLiteral("--data"));
        const QString data =
            dataAt >= 0 && dataAt + 1 < args.size()
                ? args[dataAt + 1]
                : QCoreApplication::applicationDirPath() + QStringLiteral("/stock-import-data");
        QDir().mkpath(data);
        // The demo alliance (its merchants, and 30 000 stock rows) that every embedded run starts from.
        const QString demo = data + QStringLiteral("/demo.db");
        // Built only when missing; later runs reuse it.
        if (!QFile::exists(demo)) {
            Connection maker;
            maker.SetEmbeddedPath(demo);
            maker.Open();
        }
        struct Job {
            QString engine;
            QString file;
            qint64 rows;
        };
        QList<Job> jobs;
        // Returns DIR/stock-<rows>.csv or .xlsx, for example stock-100000.csv, generating it only
        // if absent.
        auto file = [&](qint64 rows, bool xlsx) {
            const QString path =
                QStringLiteral("%1/stock-%2.%3").arg(data).arg(rows).arg(xlsx ? "xlsx" : "csv");
            if (!QFile::exists(path)) {
                std::fprintf(stderr, "generating %s\n", qPrintable(path));
                xlsx ? WriteXlsx(path, rows) : WriteCsv(path, rows);
            }
            return path;
        };
        for (const qint64 rows : Sizes(args, QStringLiteral("--sizes"), QStringLiteral("100000,1000000")))
            jobs.append({QStringLiteral("embedded"), file(rows, false), rows});
        for (const qint64 rows : Sizes(args, QStringLiteral("--xlsx-sizes"), QStringLiteral("100000")))
            jobs.append({QStringLiteral("embedded"), file(rows, true), rows});
        // Server jobs always import CSV files.
        if (TsqlServer::FromEnvironment())
            for (const qint64 rows : Sizes(args, QStringLiteral("--server-sizes"), QStringLiteral("2000")))
                jobs.append({QStringLiteral("t-sql"), file(rows, false), rows});
        else
            std::fprintf(stderr, "QEN_TSQL_HOST names no T-SQL server: the embedded engine only\n");

        out << "engine    file      rows   wall s    cpu s    rows/s  peak MB" << Qt::endl;
        int failures = 0;
        // QProcess::execute blocks until the child ends. Any exit other than 0 counts as one
        // failure, including the negative codes for a child that crashed or could not start.
        for (const Job &job : jobs)
            failures += QProcess::execute(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--run"), job.engine, job.file,
                                           QString::number(job.rows), demo}) != 0;
        return failures == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        // Any std::exception that escapes prints its message, and the exit code is 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
