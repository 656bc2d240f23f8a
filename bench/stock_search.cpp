// Stock search timings on the embedded engine: the plain scan and the indexed route side by side, and
// the client's whole path (build the statement, choose the route, open the browser's query, fill the
// grid model), on generated stock of 10^4 to 10^6 rows (10^7 on request). Also the time and the disk
// space the search index takes. Prints medians and the peak memory; see bench/README.md.
//
//   bench_stock_search [--sizes 10000,100000,1000000] [--runs N] [--data DIR]
//
// Databases are built once (in a child process, so that the peak memory is the search's own) and kept
// in DIR, by default stock-data/ beside the executable.
#include "foundation/db/GridModel.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteCollation.h"
#include "server/embedded/SqliteDriver.h"
#include "server/embedded/SqliteEngine.h"
#include "stock/untStock.h"
#include "stock/untStockFind.h"
#include "stores/EmbeddedStockSearch.h"
#include "stores/StockQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

namespace {

QTextStream out(stdout);

constexpr quint32 Seed = 20240501;
const QString SearchingShop = QStringLiteral("A001");
using EmbeddedStockSearch::Form;
using EmbeddedStockSearch::Route;

// ---- the engine alone: the SQLite library the Qt driver uses, called directly ----------------

struct Sqlite {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close) close;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_libversion) libversion;

    static Sqlite Load()
    {
        void *lib = dlopen("libsqlite3.so.0", RTLD_NOW);
        if (!lib) qFatal("cannot load libsqlite3.so.0: %s", dlerror());
        Sqlite s;
        auto get = [lib](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn) qFatal("libsqlite3 lacks %s", name);
        };
        get(s.open_v2, "sqlite3_open_v2");
        get(s.close, "sqlite3_close");
        get(s.prepare_v2, "sqlite3_prepare_v2");
        get(s.bind_text, "sqlite3_bind_text");
        get(s.bind_int64, "sqlite3_bind_int64");
        get(s.step, "sqlite3_step");
        get(s.column_count, "sqlite3_column_count");
        get(s.column_text, "sqlite3_column_text");
        get(s.column_int64, "sqlite3_column_int64");
        get(s.finalize, "sqlite3_finalize");
        get(s.errmsg, "sqlite3_errmsg");
        get(s.libversion, "sqlite3_libversion");
        return s;
    }
};

// Prepares, binds, steps through every row reading every column, finalizes. Returns the rows; the
// first row's values as numbers go to first.
int RunOnEngine(const Sqlite &api, sqlite3 *db, const Form &form, std::vector<QVariant> *first = nullptr)
{
    const QByteArray sql = form.text.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (api.prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        qFatal("prepare: %s", api.errmsg(db));
    QList<QByteArray> texts; // alive until the statement is finalized
    for (int i = 0; i < form.values.size(); ++i) {
        const QVariant &v = form.values[i];
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            api.bind_int64(stmt, i + 1, v.toLongLong());
        } else {
            texts << v.toString().toUtf8();
            api.bind_text(stmt, i + 1, texts.last().constData(), int(texts.last().size()), SQLITE_STATIC);
        }
    }
    int rows = 0;
    const int columns = api.column_count(stmt);
    int rc;
    while ((rc = api.step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            api.column_text(stmt, c);
        if (rows == 0 && first)
            for (int c = 0; c < columns; ++c)
                first->push_back(api.column_int64(stmt, c));
        ++rows;
    }
    if (rc != SQLITE_DONE) qFatal("step: %s", api.errmsg(db));
    api.finalize(stmt);
    return rows;
}

// The search as the client runs it, every statement on the engine directly. statements: how many ran.
struct EngineSearch {
    int rows = 0;
    int statements = 0;
    EmbeddedStockSearch::Plan plan;
};

EngineSearch SearchOnEngine(const Sqlite &api, sqlite3 *db, const StockStatement &statement)
{
    EngineSearch result;
    result.plan = EmbeddedStockSearch::Run(
        statement,
        [&](const Form &form) {
            std::vector<QVariant> facts;
            RunOnEngine(api, db, form, &facts);
            ++result.statements;
            return facts;
        },
        [&](const Form &form) {
            ++result.statements;
            return result.rows = RunOnEngine(api, db, form);
        });
    return result;
}

QString RouteName(const EngineSearch &search)
{
    switch (search.plan.route) {
    case Route::Scan:
        return QStringLiteral("scan");
    case Route::Candidates:
        // A walk that ran out of entries before the candidates answered: three statements.
        return search.statements > 2 ? QStringLiteral("walk, candidates") : QStringLiteral("candidates");
    case Route::ProbeWalk:
        return QStringLiteral("probe walk");
    case Route::DirectWalk:
        return QStringLiteral("direct walk");
    }
    return {};
}

// ---- building the databases ---------------------------------------------------------------------

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString DatabasePath(const QString &dir, int count)
{
    return dir + QStringLiteral("/stock-%1.db").arg(count);
}

// Figures of a database's making, kept beside it.
QString BuildFiguresPath(const QString &database)
{
    return database + QStringLiteral(".build");
}

// The demo merchants (their users and states) with exactly count generated stock rows, written as a
// program before the search index wrote them (schema version 0); then the upgrade this program makes
// when it opens such a file builds the index. Both steps are timed, the file measured before and after.
void BuildDatabase(const QString &path, int count)
{
    const QString temporary = path + QStringLiteral(".part");
    QFile::remove(temporary);
    QSettings figures(BuildFiguresPath(path), QSettings::IniFormat);
    const QString name = QStringLiteral("build");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, name);
        db.setDatabaseName(temporary);
        if (!db.open()) qFatal("cannot create %s", qPrintable(temporary));
        const double start = ProcessSeconds();
        EmbeddedServer::CreateSchema(db, 0);
        EmbeddedServer::CreateAdministrator(db, QStringLiteral("admin"));
        EmbeddedServer::CreateDemoData(db);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM Sys_Stock"))) qFatal("cannot clear the demo stock");
        EmbeddedServer::AddStock(db, count, Seed);
        q.exec(QStringLiteral("VACUUM"));
        q.finish();
        figures.setValue(QStringLiteral("rows_seconds"), ProcessSeconds() - start);
        figures.setValue(QStringLiteral("bytes_before"), QFileInfo(temporary).size());

        QElapsedTimer wall;
        wall.start();
        const double upgrade = ProcessSeconds();
        if (!EmbeddedServer::UpgradeSchema(db))
            qFatal("%s had the search index already", qPrintable(temporary));
        figures.setValue(QStringLiteral("index_seconds"), ProcessSeconds() - upgrade);
        figures.setValue(QStringLiteral("index_wall_seconds"), double(wall.elapsed()) / 1000);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    figures.setValue(QStringLiteral("bytes_after"), QFileInfo(temporary).size());
    figures.sync();
    if (!QFile::rename(temporary, path)) qFatal("cannot move %s into place", qPrintable(path));
}

// ---- measuring ----------------------------------------------------------------------------------

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Ms(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// This thread's processor time of one call, in ms: it leaves out the time other processes take the
// core away, which on a shared machine is most of the noise.
double CpuMs(const std::function<void()> &f)
{
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    return double(c1.tv_sec - c0.tv_sec) * 1e3 + double(c1.tv_nsec - c0.tv_nsec) / 1e6;
}

int AutoRuns(int size)
{
    return size <= 10000 ? 31 : size <= 100000 ? 15 : size <= 1000000 ? 5 : 3;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A message box here means the search failed: stop with its text instead of waiting for a click.
class FailOnMessage : public MessagePresenter {
public:
    bool Show(Kind, const QString &, const QString &text) override
    {
        qFatal("search failed: %s", qPrintable(text));
        return false;
    }
};

struct Case {
    QString title;
    StockConditions conditions;
};

QString Fixed(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("qen-bench"));

    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--build")) { // the child process
        BuildDatabase(args[2], args[1].toInt());
        return 0;
    }
    QList<int> sizes{10000, 100000, 1000000};
    int runs = 0; // by size
    QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/stock-data");
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--data")) {
            dataDir = args[i + 1];
        }
    }
    QDir().mkpath(dataDir);

    for (int size : sizes) {
        const QString path = DatabasePath(dataDir, size);
        if (QFile::exists(path) && QFile::exists(BuildFiguresPath(path))) continue;
        QFile::remove(path);
        out << "building " << path << " ..." << Qt::endl;
        const double ms = Ms([&] {
            if (QProcess::execute(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--build"), QString::number(size), path}) != 0)
                qFatal("building %s failed", qPrintable(path));
        });
        out << "  built in " << Fixed(ms / 1000, 1) << " s" << Qt::endl;
    }

    const Sqlite api = Sqlite::Load();
    out << "SQLite " << api.libversion() << ", Qt " << qVersion() << Qt::endl << Qt::endl;
    out << "The search index (processor time of the build; file sizes in MB)" << Qt::endl;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
               .arg(QStringLiteral("rows"), 9)
               .arg(QStringLiteral("rows written s"), 14)
               .arg(QStringLiteral("index built s"), 13)
               .arg(QStringLiteral("(elapsed)"), 9)
               .arg(QStringLiteral("file before"), 11)
               .arg(QStringLiteral("after"), 8)
               .arg(QStringLiteral("growth"), 7)
        << Qt::endl;
    for (int size : sizes) {
        const QSettings figures(BuildFiguresPath(DatabasePath(dataDir, size)), QSettings::IniFormat);
        const double before = figures.value(QStringLiteral("bytes_before")).toDouble() / 1048576;
        const double after = figures.value(QStringLiteral("bytes_after")).toDouble() / 1048576;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(size, 9)
                   .arg(Fixed(figures.value(QStringLiteral("rows_seconds")).toDouble(), 1), 14)
                   .arg(Fixed(figures.value(QStringLiteral("index_seconds")).toDouble(), 1), 13)
                   .arg(Fixed(figures.value(QStringLiteral("index_wall_seconds")).toDouble(), 1), 9)
                   .arg(Fixed(before, 1), 11)
                   .arg(Fixed(after, 1), 8)
                   .arg(Fixed((after - before) / before * 100, 0) + QLatin1Char('%'), 7)
            << Qt::endl;
    }

    FailOnMessage failOnMessage;
    SetMessagePresenter(&failOnMessage);
    InitPublic();
    InstallSqliteEngine();
    SysSet.ShopNo = SearchingShop;
    out << Qt::endl
        << "Searches, sort order 0; medians of "
        << (runs > 0 ? QString::number(runs) : QStringLiteral("31/15/5/3"))
        << " runs; processor time of the thread in ms" << Qt::endl;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
               .arg(QStringLiteral("rows"), 9)
               .arg(QStringLiteral("search"), -24)
               .arg(QStringLiteral("found"), 5)
               .arg(QStringLiteral("route"), -17)
               .arg(QStringLiteral("scan"), 9)
               .arg(QStringLiteral("indexed"), 9)
               .arg(QStringLiteral("faster"), 7)
               .arg(QStringLiteral("client"), 9)
               .arg(QStringLiteral("/indexed"), 8)
               .arg(QStringLiteral("grid"), 6)
               .arg(QStringLiteral("peak MB"), 7)
        << Qt::endl;
    out << "(scan: the plain scan on the engine; indexed: the route chosen, counting included; client: the "
           "client's whole path; grid: the text of every cell once, part of client)"
        << Qt::endl;

    for (int size : sizes) {
        const QString path = DatabasePath(dataDir, size);
        TfrmData data;
        data.rdConn.SetEmbeddedPath(path);
        data.rdConn.Open();

        // A part number that occurs once: the OEM number of a row of another merchant.
        QSqlQuery pick(data.rdConn.EmbeddedDb());
        pick.prepare(QStringLiteral("SELECT OemNo FROM Sys_Stock WHERE ShopNo<>? AND OemNo<>'' ORDER BY Id "
                                    "LIMIT 1 OFFSET ?"));
        pick.addBindValue(SearchingShop);
        pick.addBindValue(size / 2);
        if (!pick.exec() || !pick.next()) qFatal("no stock in %s", qPrintable(path));
        const QString rareNo = pick.value(0).toString();
        pick.finish();

        const QList<Case> cases{
            {QStringLiteral("rare part number"), {rareNo, {}, {}, {}}},
            {QStringLiteral("number fragment 123"), {QStringLiteral("123"), {}, {}, {}}},
            {QStringLiteral("common name 刹车片"), {QStringLiteral("刹车片"), {}, {}, {}}},
            {QStringLiteral("name+model 滤清器/朗逸"),
             {QStringLiteral("滤清器"), QStringLiteral("朗逸"), {}, {}}},
            {QStringLiteral("very common YC-"), {QStringLiteral("YC-"), {}, {}, {}}},
            {QStringLiteral("short term 12"), {QStringLiteral("12"), {}, {}, {}}},
        };

        sqlite3 *engine = nullptr;
        // Opened as Qt's driver opens the client's (no connection mutex, private cache), with its page cache.
        if (api.open_v2(path.toUtf8().constData(), &engine,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        ChineseOrder::Install(engine);
        // The client's page cache, as SqliteEngine sizes it.
        const qint64 cacheKiB = std::clamp(QFileInfo(path).size() / 1024 / 64, qint64(512), qint64(2048));
        RunOnEngine(api, engine, {QStringLiteral("PRAGMA cache_size=-%1").arg(cacheKiB), {}});

        TfrmStock browser;
        GridModel *model = browser.grdStock->Model();
        for (const Case &c : cases) {
            const StockStatement statement = BuildStockQuery(c.conditions, 0, SearchingShop);
            const Form scan = EmbeddedStockSearch::Build(statement, {Route::Scan, 0});
            TfrmStockFind dialog(&browser.rdStock);
            dialog.edtGoodsNo->setText(c.conditions.goodsNo);
            dialog.edtModel->setText(c.conditions.model);
            dialog.edtOrder->setCurrentIndex(0);

            QList<double> gridMs;
            auto client = [&] {
                dialog.RunSearch(0); // build, choose, open, first row; the model resets with the query
                // Every cell's text once, as drawing the whole result would ask for it.
                gridMs << CpuMs([&] {
                    for (int row = 0; row < model->rowCount(); ++row)
                        for (int column = 0; column < model->columnCount(); ++column)
                            model->data(model->index(row, column), Qt::DisplayRole);
                });
            };
            // One round of each to warm the page cache and the statement caches; all must agree.
            const int scanRows = RunOnEngine(api, engine, scan);
            const EngineSearch indexed = SearchOnEngine(api, engine, statement);
            client();
            if (browser.rdStock.RecordCount() != indexed.rows || indexed.rows != scanRows)
                qFatal("scan, indexed route and client disagree");

            gridMs.clear();
            QList<double> scanMs, indexedMs, clientMs;
            const int rounds = runs > 0 ? runs : AutoRuns(size);
            const std::function<void()> measures[] = {
                [&] { scanMs << CpuMs([&] { RunOnEngine(api, engine, scan); }); },
                [&] { indexedMs << CpuMs([&] { SearchOnEngine(api, engine, statement); }); },
                [&] { clientMs << CpuMs(client); },
            };
            for (int r = 0; r < rounds; ++r) // each in turn goes first
                for (int m = 0; m < 3; ++m)
                    measures[(r + m) % 3]();
            const double e = Median(indexedMs), k = Median(clientMs), sc = Median(scanMs);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                       .arg(size, 9)
                       .arg(c.title, -24)
                       .arg(indexed.rows, 5)
                       .arg(RouteName(indexed), -17)
                       .arg(Fixed(sc), 9)
                       .arg(Fixed(e), 9)
                       .arg(Fixed(sc / e, 1) + QLatin1Char('x'), 7)
                       .arg(Fixed(k), 9)
                       .arg(Fixed(k / e, 2), 8)
                       .arg(Fixed(Median(gridMs), 2), 6)
                       .arg(Fixed(PeakRssKb() / 1024.0, 1), 7)
                << Qt::endl;
        }
        api.close(engine);
        browser.rdStock.Close();
    }
    FinalizePublic();
    return 0;
}
