// Many clients on one alliance database at once, each with its own connection, sending what the
// windows send through the client's own data layer and stores; then the invariants checked on what
// is left. Prints operations per second, latencies, conflicts, errors by kind and the checks; exits 1
// when a check fails, 77 when the engine asked for is not there.
//
//   soak_clients [--engine embedded|sqlserver] [--clients N] [--seconds S] [--seed N]
//                [--think-ms N] [--stock-rows N]
//
// The embedded database is a new file in a temporary directory; on SQL Server (named by
// QEN_TSQL_HOST/PORT/USER/PASSWORD, as for the tests) a database of its own, set up as an operator
// does and dropped afterwards. See README.md, "Many clients at once".
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/db/Query.h"
#include "foundation/db/StoredProc.h"
#include "foundation/untPublic.h"
#include "import/ImportError.h"
#include "import/StockImport.h"
#include "server/embedded/EmbeddedStockGenerator.h"
#include "server/embedded/SqliteEngine.h"
#include "stores/LoginHostStore.h"
#include "stores/MerchantStore.h"
#include "stores/StockQuery.h"
#include "stores/StockSearch.h"
#include "stores/StockStore.h"
#include "stores/UserStore.h"
#include "tests/fixture/PasswordRule.h"
#include "tests/fixture/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

// These state texts are written into Sys_Shop.State. Check treats Online as the only state whose
// stock rows must be visible.
const QString Online = QStringLiteral("已上线");
const QString Pending = QStringLiteral("待审核");
const QString Blocked = QStringLiteral("已屏蔽");
// The message of the optimistic check. ErrorKind looks for it as a substring before it considers
// the error's kind.
const QString ConflictText = QStringLiteral("该记录已被其他用户修改或删除");

// These are the defaults for flags left out. ParseOptions overwrites them and rejects fewer than
// two clients, zero or negative seconds or stock rows, and a negative think time.
struct Options {
    QString engine = QStringLiteral("embedded");
    int clients = 6;
    int seconds = 60;
    quint32 seed = 1;
    int thinkMs = 100;   // longest pause between reading a row and writing it back
    int stockRows = 150; // rows of each generated stock file
};

// ---------------------------------------------------------------------------------------------------
// What the clients did, for the figures and the checks.

// One write of a row's column that the optimistic check guards: what the client read, what it wrote,
// and whether it was told the write landed.
struct GuardedWrite {
    QString key;  // "Sys_Shop/S01/Tel"
    QString old;  // as read
    QString next; // as written; unique over the run
    // Set by Post only when the store returned normally. A write whose store threw keeps false.
    bool landed = false;
    QString extra; // what else the write set with it (the merchant's state, for the editor)
};

// A staff user number added, renamed or deleted by a client, and whether it was told it worked.
struct UserChange {
    QString shop, userNo;
    int delta = 0; // +1 now there, -1 now gone
};

// One import reported committed: the shop, the id written into every row's MoreNo column, and the
// row count the importer reported.
struct ImportRecord {
    QString shop, id;
    qint64 rows = 0;
};

// Shared by every client thread. Each access during the run holds mutex. Check and main read it
// unlocked, but only after all threads have been joined.
struct Journal {
    std::mutex mutex;
    std::vector<GuardedWrite> writes;
    std::vector<UserChange> userChanges;
    std::vector<ImportRecord> imports; // committed ones
    // The ids of imports that threw or did not report Imported. A merchant's stock must never
    // carry one of these ids.
    std::set<QString> failedImports;
    std::map<QString, std::vector<double>> latencies; // by operation, milliseconds
    std::map<QString, qint64> outcomes;               // "conflict: ...", "error: ...", "refused: ..."
    std::map<QString, QString> examples;              // an error's kind: the statement that failed first so
    // Counts every operation Timed ran, whether it failed or not. main divides it by the run's
    // length.
    qint64 operations = 0;
};

Journal journal;

// Adds one to the tally of an outcome under the journal lock. Any client thread may call it.
void Count(const QString &outcome)
{
    std::lock_guard lock(journal.mutex);
    ++journal.outcomes[outcome];
}

// What kind of failure a client was shown: a conflict of the optimistic check, or an error by the
// first words of its text (values such as numbers stripped so that like errors count together).
QString ErrorKind(const DbError &e)
{
    // This test comes first, whatever kind the error carries, so a conflict is never filed under
    // timeout or general.
    if (e.text().contains(ConflictText)) return QStringLiteral("conflict");
    switch (e.kind()) {
    case DbError::Kind::Timeout:
        return QStringLiteral("error: timeout");
    case DbError::Kind::LinkLost:
        return QStringLiteral("error: link lost");
    case DbError::Kind::NoDatabase:
        return QStringLiteral("error: no database");
    // General errors fall through to matching on their text.
    case DbError::Kind::General:
        break;
    }
    const QString text = e.text();
    if (text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive))
        return QStringLiteral("error: deadlock");
    if (text.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("duplicate"), Qt::CaseInsensitive))
        return QStringLiteral("error: duplicate key");
    QString kind = text.left(60);
    for (QChar &c : kind)
        if (c.isDigit()) c = QLatin1Char('#');
    return QStringLiteral("error: ") + kind;
}

// ---------------------------------------------------------------------------------------------------
// The database.

struct Target {
    Options options;
    QString embeddedPath;
    std::optional<TsqlServer> server;
    std::unique_ptr<ServerDb> serverDb;

    // Points a connection at the run's database. That is the server database when main made one,
    // and otherwise the embedded file main created, with Server cleared.
    void Configure(Connection &c) const
    {
        if (serverDb) {
            serverDb->ConfigureClient(c);
        } else {
            c.Server.clear();
            c.SetEmbeddedPath(embeddedPath);
            c.MayCreateEmbedded = false;
        }
    }
};

// ---------------------------------------------------------------------------------------------------
// One simulated desktop.

struct World {
    QStringList merchants; // the members the clients belong to
    int admins = 1;        // clients 0..admins-1 are the platform administrator
};

// One simulated desktop, run on its own thread. Run opens a private connection and four queries,
// signs in, and then repeats weighted random operations until stop is set. Shop, user and host are
// fixed at construction. The password changes only when ChangePassword's store succeeds, and Check
// reads it through the accessors after the thread has ended.
class Client {
public:
    Client(const Target &target, const World &world, int index, quint64 seed, std::atomic<bool> &stop,
           const QString &tempDir)
        : m_target(target), m_world(world), m_index(index), m_rng(seed), m_stop(stop), m_tempDir(tempDir)
    {
        m_admin = index < world.admins;
        // Members are handed out by index modulo their count, the same way SetUp does. For
        // example, with two admins and members S01 and S02, client 2 gets S01 and client 3 gets
        // S02.
        m_shop = m_admin ? QStringLiteral("0000") : world.merchants[index % world.merchants.size()];
        // Index 3 gives "C03", the user number SetUp created for that index.
        m_user = m_admin ? QStringLiteral("01") : QStringLiteral("C%1").arg(index, 2, 10, QLatin1Char('0'));
        // Clients that are not administrators start with the empty password, whose encoded form
        // SetUp stored for their user.
        m_password = m_admin ? QStringLiteral("admin") : QString();
        // The index in hexadecimal, padded to 12 digits. For example, index 26 gives
        // SOAK00000000001A. Each client therefore has its own host, which Check looks up in
        // Sys_Login.
        m_host = QStringLiteral("SOAK%1").arg(index, 12, 16, QLatin1Char('0')).toUpper();
    }

    QString Shop() const { return m_shop; }
    QString UserNo() const { return m_user; }
    QString PasswordNow() const { return m_password; }
    QString Host() const { return m_host; }
    bool SignedInOnce() const { return m_signedIn; }

    void Run()
    {
        // The connection and the queries live on this thread's stack. The member pointers set
        // below are valid only while Run is executing.
        Connection connection;
        m_target.Configure(connection);
        // Keeps the text of each statement about to run, so Timed can file the first failing
        // statement as an example of its error kind.
        connection.BeforeStatement = [this](const QString &text) { m_lastStatement = text; };
        m_conn = &connection;
        Query pub(&connection), shop(&connection), users(&connection), stock(&connection);
        m_public = &pub;
        m_shopQuery = &shop;
        m_users = &users;
        m_stock = &stock;
        // The update table and key columns let Edit, Append, Post and Delete on these two queries
        // write back to Sys_Shop and Sys_User.
        shop.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        users.SetUpdateTable(QStringLiteral("Sys_User"),
                             {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
        Timed(QStringLiteral("sign-in"), [this] { SignIn(); });
        while (!m_stop.load()) {
            // Administrators: 45% approve or block, 10% remove a newcomer, 10% sign in, 35%
            // search. Other clients: 35% search, 10% sign in, 20% merchant edit, 18% users, 7%
            // password, 4% stock import, 6% registration.
            const int roll = Roll(100);
            if (m_admin) {
                if (roll < 45)
                    Timed(QStringLiteral("approve/block"), [this] { EditMerchantState(); });
                else if (roll < 55)
                    Timed(QStringLiteral("remove newcomer"), [this] { RemoveNewcomer(); });
                else if (roll < 65)
                    Timed(QStringLiteral("sign-in"), [this] { SignIn(); });
                else
                    Timed(QStringLiteral("stock search"), [this] { Search(); });
            } else {
                if (roll < 35)
                    Timed(QStringLiteral("stock search"), [this] { Search(); });
                else if (roll < 45)
                    Timed(QStringLiteral("sign-in"), [this] { SignIn(); });
                else if (roll < 65)
                    Timed(QStringLiteral("merchant edit"), [this] { EditInfo(); });
                else if (roll < 83)
                    Timed(QStringLiteral("users"), [this] { ChangeUsers(); });
                else if (roll < 90)
                    Timed(QStringLiteral("password"), [this] { ChangePassword(); });
                else if (roll < 94)
                    Timed(QStringLiteral("stock import"), [this] { ImportStock(); });
                else
                    Timed(QStringLiteral("registration"), [this] { Register(); });
            }
        }
    }

private:
    int Roll(int n) { return int(m_rng.bounded(n)); }
    void Think()
    {
        // bounded(thinkMs + 1) sleeps between 0 and thinkMs milliseconds inclusive. A think time
        // of zero skips the sleep.
        if (m_target.options.thinkMs > 0) QThread::msleep(m_rng.bounded(m_target.options.thinkMs + 1));
    }
    QString Unique(const char *prefix)
    {
        // For example, prefix "t", client 3 and the seventh value of the counter give "t3-7".
        // Values never repeat across clients because the index differs, nor within a client
        // because m_seq only grows.
        return QStringLiteral("%1%2-%3").arg(QLatin1String(prefix)).arg(m_index).arg(++m_seq);
    }

    // Runs one operation and records its elapsed time whether it succeeded or not. A DbError is
    // counted under its kind plus the operation's name and then swallowed. Any other exception
    // leaves Run, and the thread's handler in main counts the client as stopped.
    template <typename F> void Timed(const QString &name, F &&operation)
    {
        QElapsedTimer timer;
        timer.start();
        try {
            operation();
        } catch (const DbError &e) {
            const QString kind = ErrorKind(e) + QStringLiteral(" (") + name + QLatin1Char(')');
            Count(kind);
            // Only errors keep an example, not conflicts. emplace keeps the first statement seen
            // for each kind.
            if (kind.startsWith(QLatin1String("error:"))) {
                std::lock_guard lock(journal.mutex);
                journal.examples.emplace(kind, m_lastStatement.simplified().left(150));
            }
        }
        // A failed write leaves the dataset in its editing state, as the editor would stay open; the
        // user gives up and closes it.
        for (Query *q : {m_shopQuery, m_users})
            q->Cancel();
        // Converts nanoseconds to milliseconds for the latency table.
        const double ms = timer.nsecsElapsed() / 1e6;
        std::lock_guard lock(journal.mutex);
        journal.latencies[name].push_back(ms);
        ++journal.operations;
    }

    // The login dialog: the sign-in procedure with the password as typed.
    void SignIn()
    {
        StoredProc proc(m_conn);
        proc.StoredProcName = QStringLiteral("Sp_Sys_Login");
        proc.SetParam(QStringLiteral("ShopNo"), m_shop);
        proc.SetParam(QStringLiteral("UserNo"), m_user);
        proc.SetParam(QStringLiteral("Password"), EncodePassword(TrimText(m_password)));
        proc.SetParam(QStringLiteral("HostId"), m_host);
        proc.SetParam(QStringLiteral("HostName"), QStringLiteral("soak-%1").arg(m_index));
        // The four outputs go in empty as in/out parameters. Only RunState is read back.
        for (const char *out : {"ShopName", "AllName", "Action", "RunState"})
            proc.SetParam(QLatin1String(out), QString(), StoredProc::Direction::InOut);
        m_lastStatement = proc.StoredProcName;
        proc.ExecProc();
        const QString state = proc.ParamText(QStringLiteral("RunState"));
        // "0" is taken as success. After that, Check requires this client's host to be recorded
        // exactly once.
        if (state == QLatin1String("0")) {
            m_signedIn = true;
        } else {
            // The administrator blocks and re-approves members all the time: such a refusal is the
            // answer expected. Any other one is counted by its text and fails the run.
            Count(QStringLiteral("refused: ") + state);
        }
    }

    void Search()
    {
        static const char *const terms[] = {"刹车片", "滤清器", "123", "YC-", "12", "朗逸", "BP-1", "机油"};
        StockConditions conditions;
        conditions.goodsNo = QString::fromUtf8(terms[Roll(std::size(terms))]);
        // One search in four also filters on a factory. Results are not inspected; only the time
        // taken and any error count.
        if (Roll(4) == 0) conditions.factory = QStringLiteral("博世");
        OpenStockSearch(*m_stock, BuildStockQuery(conditions, Roll(StockOrderCount), m_shop));
    }

    // The merchant's own record (the information dialog): one column changed and stored.
    void EditInfo()
    {
        // These four columns, plus Users, are the keys InitialValues records. Check's chains
        // therefore start from the values present before the run.
        static const char *const columns[] = {"Tel", "LinkPer", "Address", "AllName"};
        const QString column = QLatin1String(columns[Roll(std::size(columns))]);
        MerchantStore::OpenMerchant(*m_shopQuery, m_shop);
        // The member's row is missing, for example after a concurrent removal, so no write is
        // recorded.
        if (m_shopQuery->IsEmpty()) return;
        m_shopQuery->Edit();
        GuardedWrite w{QStringLiteral("Sys_Shop/%1/%2").arg(m_shop, column),
                       m_shopQuery->FieldText(column),
                       Unique("t"),
                       false,
                       {}};
        // The pause between reading the old value and storing the new one widens the window in
        // which another client can store first. The optimistic check must then refuse this write.
        Think();
        m_shopQuery->SetField(column, w.next);
        Post(w, [this] { m_shopQuery->Post(); });
    }

    // Stores a guarded write and notes what the client was told.
    template <typename F> void Post(GuardedWrite &w, F &&store)
    {
        try {
            store();
            w.landed = true;
        } catch (const DbError &e) {
            std::lock_guard lock(journal.mutex);
            journal.writes.push_back(w);
            throw;
        }
        std::lock_guard lock(journal.mutex);
        journal.writes.push_back(w);
    }

    // Merchant management's editor: a member approved, blocked or sent back to review, its number of
    // allowed users changed with it, and its stock's visibility following, all in one transaction.
    void EditMerchantState()
    {
        // The list covers all merchants, but only members of the world are picked, never newcomers
        // from Register.
        MerchantStore::OpenList(*m_shopQuery, MerchantStore::Listing::ByNumber);
        std::vector<int> rows;
        for (int r = 0; r < m_shopQuery->RecordCount(); ++r) {
            const QString no =
                m_shopQuery->Value(r, m_shopQuery->FieldIndex(QStringLiteral("ShopNo"))).toString();
            if (m_world.merchants.contains(TrimText(no))) rows.push_back(r);
        }
        if (rows.empty()) return;
        m_shopQuery->MoveTo(rows[Roll(int(rows.size()))]);
        const QString shopNo = TrimText(m_shopQuery->FieldText(QStringLiteral("ShopNo")));
        const QString oldState = TrimText(m_shopQuery->FieldText(QStringLiteral("State")));
        // Online becomes Pending with a one-in-four chance and Blocked otherwise. Any other state
        // goes back to Online.
        QString state = Online;
        if (oldState == Online) state = Roll(4) == 0 ? Pending : Blocked;
        // Every store changes the number of users too: a number never used before, so that the order
        // in which the stores landed can be followed afterwards.
        const int users = 1000 + m_index * 100000 + (++m_seq);
        GuardedWrite w{QStringLiteral("Sys_Shop/%1/Users").arg(shopNo),
                       m_shopQuery->FieldText(QStringLiteral("Users")), QString::number(users), false, state};
        Think();
        m_shopQuery->Edit();
        m_shopQuery->SetField(QStringLiteral("State"), state);
        m_shopQuery->SetField(QStringLiteral("Users"), users);
        // The row's store and the stock visibility change run inside one DbTransaction. Commit is
        // reached only after both have returned, so the two go through together.
        Post(w, [&] {
            DbTransaction transaction(*m_conn);
            m_shopQuery->Post();
            // Stock is made visible exactly when the new state is Online. That is the rule Check's
            // first query verifies row by row.
            if (state != oldState) StockStore::SetVisible(*m_public, shopNo, state == Online);
            transaction.Commit();
        });
    }

    // A newcomer applying from the login dialog.
    void Register()
    {
        StoredProc proc(m_conn);
        proc.StoredProcName = QStringLiteral("Sp_Sys_Reg");
        // A random six-digit number after N. Two registrations can draw the same number, and the
        // refusal that follows is counted by its text.
        const QString shopNo = QStringLiteral("N%1").arg(m_rng.bounded(1000000), 6, 10, QLatin1Char('0'));
        proc.SetParam(QStringLiteral("ShopNo"), shopNo);
        proc.SetParam(QStringLiteral("ShopName"), QStringLiteral("新商户"));
        proc.SetParam(QStringLiteral("AllName"), QStringLiteral("新商户汽配有限公司"));
        proc.SetParam(QStringLiteral("LinkPer"), QStringLiteral("张三"));
        proc.SetParam(QStringLiteral("Tel"), QStringLiteral("0571-1234567"));
        proc.SetParam(QStringLiteral("Address"), QStringLiteral("杭州"));
        proc.SetParam(QStringLiteral("UserNo"), QStringLiteral("01"));
        proc.SetParam(QStringLiteral("Password"), EncodePassword(QStringLiteral("123456")));
        proc.SetParam(QStringLiteral("RunState"), QString(), StoredProc::Direction::InOut);
        m_lastStatement = proc.StoredProcName;
        proc.ExecProc();
        const QString state = proc.ParamText(QStringLiteral("RunState"));
        if (state != QLatin1String("0")) Count(QStringLiteral("refused: ") + state);
    }

    // Merchant management: a newcomer awaiting review removed, with its users (the question before
    // deleting announces it).
    void RemoveNewcomer()
    {
        // Only pending rows whose number starts with N are removed, which are those registered
        // during the run. The world's members are never removed.
        MerchantStore::OpenList(*m_shopQuery, MerchantStore::Listing::Pending);
        std::vector<int> rows;
        for (int r = 0; r < m_shopQuery->RecordCount(); ++r)
            if (m_shopQuery->Value(r, m_shopQuery->FieldIndex(QStringLiteral("ShopNo")))
                    .toString()
                    .startsWith(QLatin1Char('N')))
                rows.push_back(r);
        if (rows.empty()) return;
        m_shopQuery->MoveTo(rows[Roll(int(rows.size()))]);
        Think();
        // After this deletion, Check requires that no Sys_User, Sys_Login or Sys_Stock rows remain
        // for the removed merchant.
        m_shopQuery->Delete();
    }

    // The users window: a staff user added, renamed or deleted. Staff numbers come from a small pool
    // per merchant, so that clients of one merchant collide on purpose.
    void ChangeUsers()
    {
        UserStore::OpenUsers(*m_users, m_shop);
        std::vector<int> staff;
        for (int r = 0; r < m_users->RecordCount(); ++r)
            if (m_users->Value(r, m_users->FieldIndex(QStringLiteral("UserNo")))
                    .toString()
                    .startsWith(QLatin1Char('W')))
                staff.push_back(r);
        // The pool is W0 to W7 for each merchant. When the merchant has no staff the operation is
        // always an add; otherwise add, rename and delete are equally likely.
        const QString pick = QStringLiteral("W%1").arg(Roll(8));
        const int what = staff.empty() ? 0 : Roll(3);
        if (what == 0) { // add
            // A taken number ends the operation quietly. Another client can still take the number
            // before Post; the store then throws, and Changed is never reached, so the account
            // stays right.
            if (UserStore::UserNoTaken(*m_public, m_shop, pick)) return;
            Think();
            m_users->Append();
            m_users->SetField(QStringLiteral("ShopNo"), m_shop);
            m_users->SetField(QStringLiteral("UserNo"), pick);
            m_users->SetField(QStringLiteral("UserName"), Unique("u"));
            m_users->SetField(QStringLiteral("Password"), EncodePassword(QString()));
            m_users->SetField(QStringLiteral("Action"), QStringLiteral("01,03,"));
            m_users->Post();
            // Recorded only after Post returned, so the journal holds only changes the client was
            // told succeeded.
            Changed({{m_shop, pick, +1}});
            return;
        }
        m_users->MoveTo(staff[Roll(int(staff.size()))]);
        const QString userNo = TrimText(m_users->FieldText(QStringLiteral("UserNo")));
        if (what == 1) { // rename: a new number and name
            if (UserStore::UserNoTaken(*m_public, m_shop, pick, userNo)) return;
            Think();
            m_users->Edit();
            m_users->SetField(QStringLiteral("UserNo"), pick);
            m_users->SetField(QStringLiteral("UserName"), Unique("u"));
            m_users->SetField(QStringLiteral("Action"), QStringLiteral("01,"));
            m_users->Post();
            // A rename to the same number, ignoring case, changes nothing that Check counts, so
            // nothing is recorded. Check upper-cases numbers to match.
            if (pick.compare(userNo, Qt::CaseInsensitive) != 0)
                Changed({{m_shop, userNo, -1}, {m_shop, pick, +1}});
            return;
        }
        Think();
        m_users->Delete();
        // Recorded only if Delete returned. A thrown error skips this line.
        Changed({{m_shop, userNo, -1}});
    }

    void Changed(std::initializer_list<UserChange> changes)
    {
        std::lock_guard lock(journal.mutex);
        journal.userChanges.insert(journal.userChanges.end(), changes);
    }

    // The change of password: the old one checked against the stored form, then the new form stored.
    // Each client changes only its own user's password, as each user does at their own desktop.
    void ChangePassword()
    {
        // One password in three contains Chinese characters, so Check also covers forms whose GBK
        // bytes differ from the characters' count. The counter keeps each password new.
        const QString next =
            (Roll(3) == 0 ? QStringLiteral("密码") : QStringLiteral("pw")) + QString::number(++m_seq);
        // The same steps as the password dialog, applied to this client's own user through the
        // public query.
        const std::optional<QString> form = UserStore::PasswordForm(*m_public, m_shop, m_user);
        if (!form) {
            Count(QStringLiteral("failed: own user gone"));
            return;
        }
        if (TrimText(*form) != EncodePassword(TrimText(m_password))) {
            Count(QStringLiteral("failed: old password not accepted"));
            return;
        }
        Think();
        if (!UserStore::SetPasswordForm(*m_public, m_shop, m_user, EncodePassword(next))) {
            Count(QStringLiteral("failed: own user gone"));
            return;
        }
        // Updated only after the store reported success, so PasswordNow is the password Check
        // expects the stored form to decode to.
        m_password = next;
    }

    // The merchant's stock replaced by a file (the operator's import tool, from this desktop).
    void ImportStock()
    {
        const QString id = Unique("I");
        // Between 1 and stockRows rows, since bounded returns a value from 0 to stockRows - 1.
        const qint64 rows = 1 + m_rng.bounded(m_target.options.stockRows);
        const QString path = QStringLiteral("%1/%2.csv").arg(m_tempDir, id);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) throw DbError(QStringLiteral("cannot write ") + path);
            // Columns in the importer's order. The last one, MoreNo, carries the import id in
            // every row, and Check groups the merchant's stock by it.
            QByteArray text =
                "商品编号,原厂编号,商品名称,适用车型,产地,品牌,单位,库存数,零售价,联盟价,MoreNo\r\n";
            // Seeded from this client's generator, so each file depends only on the client's seed
            // and on how many draws came before.
            EmbeddedServer::detail::StockGenerator generator(m_rng.generate64());
            for (qint64 i = 0; i < rows; ++i) {
                const auto item = generator.Next();
                const QStringList fields{item.goodsNo,
                                         item.oemNo,
                                         item.goodsName,
                                         item.model,
                                         item.base,
                                         item.factory,
                                         item.unit,
                                         QString::number(item.qty),
                                         QString::number(item.priceSale),
                                         QString::number(item.priceQen),
                                         id};
                QStringList quoted;
                // Every field is quoted, and quotes inside it are doubled. For example, a"b is
                // written as "a""b".
                for (const QString &f : fields)
                    quoted << QLatin1Char('"') +
                                  QString(f).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                                  QLatin1Char('"');
                text += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
            }
            // The file is closed at the end of this block, before the importer opens it by path.
            file.write(text);
        }
        StockImport::Options options;
        options.shopNo = m_shop;
        options.file = path;
        StockImport::Report report;
        try {
            report = StockImport::Import(*m_conn, options);
        } catch (const ImportError &e) {
            QFile::remove(path);
            {
                std::lock_guard lock(journal.mutex);
                journal.failedImports.insert(id);
            }
            Count(QStringLiteral("error: import refused: ") + e.text().left(40));
            return;
        } catch (const DbError &) {
            QFile::remove(path);
            std::lock_guard lock(journal.mutex);
            journal.failedImports.insert(id);
            throw;
        }
        QFile::remove(path);
        std::lock_guard lock(journal.mutex);
        // Only the Imported outcome counts as committed. Any other reported outcome joins the
        // failed ids.
        if (report.outcome == StockImport::Report::Outcome::Imported)
            journal.imports.push_back({m_shop, id, report.imported});
        else
            journal.failedImports.insert(id);
    }

    const Target &m_target;
    const World &m_world;
    int m_index;
    // Seeded from main's generator. All of this client's choices, and the seeds of its stock
    // files, come from here.
    QRandomGenerator m_rng;
    std::atomic<bool> &m_stop;
    QString m_tempDir;
    bool m_admin = false;
    QString m_shop, m_user, m_password, m_host;
    bool m_signedIn = false;
    // Shared by Unique, EditMerchantState and ChangePassword, so each of their values is distinct
    // within this client.
    int m_seq = 0;
    QString m_lastStatement;
    Connection *m_conn = nullptr;
    Query *m_public = nullptr, *m_shopQuery = nullptr, *m_users = nullptr, *m_stock = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Setting up: members registered and approved, a sign-in user per client, some stock for each.

World SetUp(const Target &target, int clients, const QString &tempDir)
{
    // Six or more clients get two administrators. Members number (clients - admins + 2) / 3, with
    // a floor of 2. For example, 10 clients give 2 admins and 3 members, and 4 clients give 1
    // admin and 2 members.
    World world;
    world.admins = clients >= 6 ? 2 : 1;
    const int members = std::max(2, (clients - world.admins + 2) / 3);
    Connection c;
    target.Configure(c);
    Query shop(&c), users(&c), pub(&c);
    for (int m = 0; m < members; ++m) {
        const QString no = QStringLiteral("S%1").arg(m + 1, 2, 10, QLatin1Char('0'));
        world.merchants << no;
        StoredProc proc(&c);
        // Each member registers through the same procedure as a newcomer. It is then approved by
        // storing State as Online and Users as 100 directly.
        proc.StoredProcName = QStringLiteral("Sp_Sys_Reg");
        for (const auto &[name, value] : {std::pair{"ShopNo", no},
                                          {"ShopName", QStringLiteral("联盟%1").arg(no)},
                                          {"AllName", QStringLiteral("联盟汽配%1").arg(no)},
                                          {"LinkPer", QStringLiteral("李四")},
                                          {"Tel", QStringLiteral("010-8888")},
                                          {"Address", QStringLiteral("北京")},
                                          {"UserNo", QStringLiteral("01")},
                                          {"Password", EncodePassword(QStringLiteral("123456"))}})
            proc.SetParam(QLatin1String(name), value);
        proc.SetParam(QStringLiteral("RunState"), QString(), StoredProc::Direction::InOut);
        proc.ExecProc();
        // A refused registration throws, which ends main with status 1 before any client starts.
        if (proc.ParamText(QStringLiteral("RunState")) != QLatin1String("0"))
            throw DbError(QStringLiteral("registration of %1 refused: %2")
                              .arg(no, proc.ParamText(QStringLiteral("RunState"))));
        MerchantStore::OpenMerchant(shop, no);
        shop.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        shop.Edit();
        shop.SetField(QStringLiteral("State"), Online);
        shop.SetField(QStringLiteral("Users"), 100);
        shop.Post();
    }
    // One sign-in user per client that is not an administrator, numbered and assigned to a member
    // exactly as the Client constructor expects, with the encoded empty password.
    for (int i = world.admins; i < clients; ++i) {
        const QString no = world.merchants[i % members];
        UserStore::OpenUsers(users, no);
        users.SetUpdateTable(QStringLiteral("Sys_User"),
                             {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
        users.Append();
        users.SetField(QStringLiteral("ShopNo"), no);
        users.SetField(QStringLiteral("UserNo"), QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
        users.SetField(QStringLiteral("UserName"), QStringLiteral("客户端%1").arg(i));
        users.SetField(QStringLiteral("Password"), EncodePassword(QString()));
        users.SetField(QStringLiteral("Action"), QStringLiteral("01,03,04,05,06,"));
        users.Post();
    }
    Q_UNUSED(tempDir);
    return world;
}

// ---------------------------------------------------------------------------------------------------
// The checks.

struct Checks {
    // Counts checks that failed, not bad rows. main adds its own failures to this count to form
    // the exit status.
    int failed = 0;
    void Report(const char *what, qint64 bad, const QString &detail = {})
    {
        std::printf("  %-62s %s\n", what,
                    bad == 0 ? "ok" : qPrintable(QStringLiteral("FAILED (%1) %2").arg(bad).arg(detail)));
        if (bad != 0) ++failed;
    }
};

// Returns the first column of the first row, or 0 when the statement returns no rows.
qint64 CountOf(Connection &c, const QString &sql, const QVariantList &values = {})
{
    ResultRows rows;
    c.Run(sql, values, &rows);
    return rows.rows.empty() ? 0 : rows.rows[0][0].toLongLong();
}

// Runs every invariant against the database left after the threads have stopped, using the journal
// and the clients' final identities, and prints one line per check. Returns the number of checks
// that failed.
int Check(const Target &target, const World &world, const std::vector<std::unique_ptr<Client>> &clients,
          const std::map<QString, QString> &initial)
{
    Connection c;
    target.Configure(c);
    Checks checks;
    std::printf("Invariants:\n");

    // Visibility follows the merchant's state, row by row.
    checks.Report(
        "stock rows whose visibility differs from their merchant's state",
        CountOf(c,
                QStringLiteral("SELECT COUNT(*) FROM Sys_Stock s JOIN Sys_Shop h ON h.ShopNo=s.ShopNo "
                               "WHERE s.State <> CASE WHEN h.State=? THEN 1 ELSE 0 END"),
                {Online}));
    // Nothing outlives its merchant.
    for (const char *table : {"Sys_User", "Sys_Login", "Sys_Stock"})
        checks.Report(
            qPrintable(QStringLiteral("%1 rows without their merchant").arg(QLatin1String(table))),
            CountOf(
                c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo NOT IN (SELECT ShopNo FROM Sys_Shop)")
                       .arg(QLatin1String(table))));

    // Each sign-in user's stored form reads back as the password its last successful change set, and
    // each client that signed in has its computer recorded.
    qint64 badForms = 0, missingHosts = 0;
    QString firstBad;
    for (const auto &client : clients) {
        ResultRows rows;
        c.Run(QStringLiteral("SELECT Password FROM Sys_User WHERE ShopNo=? AND UserNo=?"),
              {client->Shop(), client->UserNo()}, &rows);
        // A missing row gives no decoded form and counts as bad, just like a form that decodes to
        // other bytes.
        const std::optional<QByteArray> decoded =
            rows.rows.empty() ? std::nullopt : DecodePasswordForm(TrimText(rows.rows[0][0].toString()));
        // The comparison is made on GBK bytes, since the decoded form is compared with the
        // password converted by ToGbk.
        if (!decoded || *decoded != ToGbk(client->PasswordNow())) {
            ++badForms;
            if (firstBad.isEmpty()) firstBad = client->Shop() + QLatin1Char('/') + client->UserNo();
        }
        // Exactly one Sys_Login row is expected for each shop and host. Both none and several
        // count as missing.
        if (client->SignedInOnce() &&
            CountOf(c, QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE ShopNo=? AND HostId=?"),
                    {client->Shop(), client->Host()}) != 1)
            ++missingHosts;
    }
    checks.Report("password forms not decoding to the last password set", badForms, firstBad);
    checks.Report("clients signed in whose computer is not recorded", missingHosts);

    // No lost update. The optimistic check makes the stores of one column a chain: each read what the
    // one before it wrote. So from the value before the run, following the stores that landed must
    // visit every one of them once and end at the value in the database; two that read the same value
    // both landing is a lost update; a write reported as failed must be nowhere in the chain.
    std::map<QString, std::vector<const GuardedWrite *>> byKey;
    for (const GuardedWrite &w : journal.writes)
        byKey[w.key].push_back(&w);
    qint64 lost = 0, phantom = 0, landed = 0, reported = 0, wrongState = 0;
    QString lostDetail;
    for (const auto &[key, writes] : byKey) {
        const QStringList parts = key.split(QLatin1Char('/'));
        ResultRows rows;
        // The column comes from the key. For example, "Sys_Shop/S01/Tel" reads Tel and State for
        // ShopNo S01.
        c.Run(QStringLiteral("SELECT %1, State FROM Sys_Shop WHERE ShopNo=?").arg(parts[2]), {parts[1]},
              &rows);
        const QString final = rows.rows.empty() ? QString() : TrimText(rows.rows[0][0].toString());
        const QString finalState = rows.rows.empty() ? QString() : TrimText(rows.rows[0][1].toString());
        std::map<QString, const GuardedWrite *> next; // by the value read
        std::set<QString> failedValues;
        for (const GuardedWrite *w : writes) {
            // A write reported as failed adds only its value, which must then appear nowhere in
            // the chain.
            if (!w->landed) {
                ++reported;
                failedValues.insert(w->next);
                continue;
            }
            ++landed;
            // Two landed writes that read the same value mean one overwrote the other without
            // seeing it, which is a lost update.
            if (!next.emplace(TrimText(w->old), w).second) {
                ++lost;
                if (lostDetail.isEmpty())
                    lostDetail = key + QStringLiteral(" read ") + w->old + QStringLiteral(" twice");
            }
        }
        // Keys with no recorded starting value start from an empty string.
        QString value = initial.count(key) ? initial.at(key) : QString();
        const GuardedWrite *last = nullptr;
        size_t visited = 0;
        // The bound on visited stops a cycle. For example, with a start of "010-8888", w1 reading
        // it and writing t3-1, and w2 reading t3-1 and writing t4-2, the walk visits 2 writes and
        // ends at t4-2.
        while (next.count(value) && visited <= next.size()) {
            last = next.at(value);
            value = last->next;
            ++visited;
        }
        // The chain must pass through every landed write and end at the value the database holds.
        // Otherwise the key counts as one lost update.
        if (visited != next.size() || value != final) {
            ++lost;
            if (lostDetail.isEmpty())
                lostDetail = QStringLiteral("%1: chain of %2 of %3 stores ends at %4, the database holds %5")
                                 .arg(key)
                                 .arg(visited)
                                 .arg(next.size())
                                 .arg(value, final);
        }
        // A phantom is a failed write's value that a landed write read, or that is the final
        // value.
        for (const auto &[read, w] : next)
            if (failedValues.count(read)) ++phantom;
        if (failedValues.count(final)) ++phantom;
        // Only writes carrying a state, the Users writes, take part. Their last landed write must
        // match the merchant's final State.
        if (last && !last->extra.isEmpty() && last->extra != finalState) ++wrongState;
    }
    std::printf("  guarded writes: %lld landed, %lld reported to their client as not stored\n",
                (long long)landed, (long long)reported);
    checks.Report("lost updates (stores that did not chain)", lost, lostDetail);
    checks.Report("writes reported as failed that landed", phantom);
    checks.Report("merchants whose state is not the one last stored", wrongState);

    // Users added, renamed and deleted: what each client was told adds up to what is there.
    std::map<QString, int> net;
    for (const UserChange &u : journal.userChanges)
        net[u.shop + QLatin1Char('/') + u.userNo.toUpper()] += u.delta;
    qint64 badUsers = 0;
    QString badUser;
    for (const QString &shop : world.merchants)
        for (int k = 0; k < 8; ++k) {
            const QString no = QStringLiteral("W%1").arg(k);
            const qint64 there = CountOf(
                c, QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo=? AND UserNo=?"), {shop, no});
            if (there != net[shop + QLatin1Char('/') + no]) {
                ++badUsers;
                if (badUser.isEmpty())
                    badUser = QStringLiteral("%1/%2: %3 there, %4 by the clients' account")
                                  .arg(shop, no)
                                  .arg(there)
                                  .arg(net[shop + QLatin1Char('/') + no]);
            }
        }
    checks.Report("staff users not as the clients were told", badUsers, badUser);

    // Each merchant's stock is exactly the rows of one import that was reported committed.
    qint64 badStock = 0;
    QString badStockDetail;
    std::map<QString, ImportRecord> committed;
    for (const ImportRecord &r : journal.imports)
        committed[r.id] = r;
    for (const QString &shop : world.merchants) {
        ResultRows rows;
        c.Run(QStringLiteral("SELECT MoreNo, COUNT(*) FROM Sys_Stock WHERE ShopNo=? GROUP BY MoreNo"), {shop},
              &rows);
        // A member with no stock is skipped, for example when none of its imports committed.
        if (rows.rows.empty()) continue;
        const QString id = TrimText(rows.rows[0][0].toString());
        // The stock must form a single MoreNo group, that id must have committed for this shop
        // with the same row count, and the id must never have been marked failed.
        const bool ok = rows.rows.size() == 1 && committed.count(id) && committed[id].shop == shop &&
                        committed[id].rows == rows.rows[0][1].toLongLong() &&
                        !journal.failedImports.count(id);
        if (!ok) {
            ++badStock;
            if (badStockDetail.isEmpty())
                badStockDetail =
                    QStringLiteral("%1 holds %2 import(s), first %3").arg(shop).arg(rows.rows.size()).arg(id);
        }
    }
    checks.Report("merchants whose stock is not one committed import", badStock, badStockDetail);

    qint64 unexpected = 0;
    // Every "failed:" outcome is unexpected. A refusal is allowed only when its text mentions
    // blocking, pending review, or a value already in use.
    for (const auto &[outcome, n] : journal.outcomes)
        if (outcome.startsWith(QLatin1String("failed:")) ||
            (outcome.startsWith(QLatin1String("refused:")) && !outcome.contains(QStringLiteral("屏蔽")) &&
             !outcome.contains(QStringLiteral("审核")) && !outcome.contains(QStringLiteral("已被使用"))))
            unexpected += n;
    checks.Report("refusals a client with the right password should not see", unexpected);
    return checks.failed;
}

// Runs after SetUp and before any client starts, so the values read are the starting points of
// Check's chains. Values are trimmed, as Check trims the ones it reads.
std::map<QString, QString> InitialValues(const Target &target, const World &world)
{
    Connection c;
    target.Configure(c);
    std::map<QString, QString> values;
    for (const QString &shop : world.merchants) {
        ResultRows rows;
        c.Run(QStringLiteral("SELECT Tel, LinkPer, Address, AllName, Users FROM Sys_Shop WHERE ShopNo=?"),
              {shop}, &rows);
        const char *columns[] = {"Tel", "LinkPer", "Address", "AllName", "Users"};
        for (int i = 0; i < 5; ++i)
            values[QStringLiteral("Sys_Shop/%1/%2").arg(shop, QLatin1String(columns[i]))] =
                TrimText(rows.rows[0][i].toString());
    }
    return values;
}

// The index is p times the count, rounded down and capped at the last index. For example, with 10
// values, p 0.5 picks the sixth smallest, 0.99 picks index 9, and 1.0 is capped to index 9, the
// maximum.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// args[0] is the program. Each flag takes the next argument as its value, and that value is then
// skipped. An unknown flag, an empty value or a number that does not parse fails the whole parse.
bool ParseOptions(const QStringList &args, Options &o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (a == QLatin1String("--engine"))
            o.engine = value;
        else if (a == QLatin1String("--clients"))
            o.clients = value.toInt(&ok);
        else if (a == QLatin1String("--seconds"))
            o.seconds = value.toInt(&ok);
        else if (a == QLatin1String("--seed"))
            o.seed = value.toUInt(&ok);
        else if (a == QLatin1String("--think-ms"))
            o.thinkMs = value.toInt(&ok);
        else if (a == QLatin1String("--stock-rows"))
            o.stockRows = value.toInt(&ok);
        else
            return false;
        if (!ok || value.isEmpty()) return false;
        ++i;
    }
    return (o.engine == QLatin1String("embedded") || o.engine == QLatin1String("sqlserver")) &&
           o.clients >= 2 && o.seconds > 0 && o.stockRows > 0 && o.thinkMs >= 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The SQLite engine is installed before any connection is opened, including the embedded
    // database created below.
    InstallSqliteEngine();
    // The data layer notes every failed statement; here failures are counted instead.
    QLoggingCategory::setFilterRules(QStringLiteral("qen.*.warning=false"));
    Target target;
    if (!ParseOptions(app.arguments(), target.options)) {
        std::fprintf(stderr, "usage: soak_clients [--engine embedded|sqlserver] [--clients N] [--seconds S] "
                             "[--seed N] [--think-ms N] [--stock-rows N]\n");
        // Status 2 means the arguments were not understood.
        return 2;
    }
    const Options &o = target.options;
    // The temporary directory, with the embedded file and any leftover stock files, is removed
    // when main returns.
    QTemporaryDir dir;
    try {
        if (o.engine == QLatin1String("sqlserver")) {
            target.server = TsqlServer::FromEnvironment();
            if (!target.server) {
                std::fprintf(stderr, "soak_clients: QEN_TSQL_HOST names no T-SQL server; skipped\n");
                return 77;
            }
            // The process id and a random number keep concurrent runs on one server from sharing a
            // database.
            const QString name = QStringLiteral("qen_soak_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QRandomGenerator::system()->bounded(100000));
            target.serverDb = std::make_unique<ServerDb>(*target.server, name);
        } else {
            target.embeddedPath = dir.filePath(QStringLiteral("Darel.db"));
            {
                QSqlDatabase db = OpenEmbeddedDatabase(QStringLiteral("soak-create"), target.embeddedPath,
                                                       EmbeddedCreation::Plain);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("soak-create"));
        }
        const World world = SetUp(target, o.clients, dir.path());
        const std::map<QString, QString> initial = InitialValues(target, world);

        std::printf("Soak: %s engine, %d clients (%d administrator), %d members, %d s, seed %u\n",
                    qPrintable(o.engine), o.clients, world.admins, int(world.merchants.size()), o.seconds,
                    o.seed);
        std::fflush(stdout);
        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<Client>> clients;
        // Each client gets its own seed from one generator seeded with --seed. A client's sequence
        // of choices repeats for a given seed, although the interleaving between threads does not.
        QRandomGenerator seeds(o.seed);
        for (int i = 0; i < o.clients; ++i)
            clients.push_back(
                std::make_unique<Client>(target, world, i, seeds.generate64(), stop, dir.path()));
        std::vector<std::thread> threads;
        std::atomic<int> crashed{0};
        QElapsedTimer timer;
        timer.start();
        for (auto &client : clients)
            threads.emplace_back([&client, &crashed] {
                try {
                    client->Run();
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "client stopped: %s\n", e.what());
                    ++crashed;
                }
            });
        // Clients read stop only between operations, so an operation in progress finishes before
        // join returns.
        QThread::sleep(o.seconds);
        stop = true;
        for (std::thread &t : threads)
            t.join();
        // The measured time includes waiting for the last operations to finish, so the rate below
        // is taken over slightly more than --seconds.
        const double seconds = timer.nsecsElapsed() / 1e9;

        std::printf("%lld operations in %.1f s: %.1f per second\n", (long long)journal.operations, seconds,
                    journal.operations / seconds);
        std::printf("%-18s %8s %10s %10s %10s\n", "operation", "count", "p50 ms", "p99 ms", "max ms");
        for (const auto &[name, v] : journal.latencies)
            std::printf("%-18s %8zu %10.1f %10.1f %10.1f\n", qPrintable(name), v.size(), Percentile(v, 0.5),
                        Percentile(v, 0.99), Percentile(v, 1.0));
        std::printf("Outcomes other than success:\n");
        for (const auto &[outcome, n] : journal.outcomes) {
            std::printf("  %8lld  %s\n", (long long)n, qPrintable(outcome));
            if (journal.examples.count(outcome))
                std::printf("            first in: %s\n", qPrintable(journal.examples[outcome]));
        }
        int failed = Check(target, world, clients, initial);
        if (crashed) {
            std::printf("  %d client(s) stopped on an exception\n", int(crashed));
            // Each run with stopped clients adds one failure, whatever their number.
            ++failed;
        }
        std::printf(failed ? "Soak FAILED: %d check(s)\n" : "Soak passed\n", failed);
        // Status 1 means at least one check failed or a client stopped. Status 0 means every check
        // passed.
        return failed ? 1 : 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "soak_clients: %s\n", e.what());
        return 1;
    }
}
