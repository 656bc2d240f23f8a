#include "foundation/db/DbError.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/EmbeddedSupport.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <algorithm>

// Sp_Sys_Login and Sp_Sys_Reg of the embedded engine. They follow the T-SQL procedures in
// server/mssql/02_procedures.sql rule for rule; a change to one belongs in the other too.
namespace EmbeddedServer {

namespace {

using detail::Exec;
using detail::Prepare;

const QString StatePending = QStringLiteral("待审核");
const QString StateOnline = QStringLiteral("已上线");
const QString StateBlocked = QStringLiteral("已屏蔽");

// Refusal texts shown to the user as they are.
const QString MsgUnknownShop = QStringLiteral("商户编号不存在,请检查后重新输入!");
const QString MsgPending = QStringLiteral("该商户正在等待审核,审核通过后才能登录!");
const QString MsgBlocked = QStringLiteral("该商户已被屏蔽,不能登录,请与平台管理员联系!");
const QString MsgNotOnline = QStringLiteral("该商户尚未上线,不能登录,请与平台管理员联系!");
const QString MsgBadUser = QStringLiteral("用户编号或密码错误,请重新输入!");
const QString MsgHostLocked = QStringLiteral("该商户已锁定登录,这台计算机不在允许登录的范围内!");
const QString MsgShopTaken = QStringLiteral("该商户编号已被使用,请换一个编号!");

// Wrong passwords in a row that hold a user number back, and for how long after the last of them.
constexpr int FailuresAllowed = 5;
constexpr int HeldBackSeconds = 15 * 60;

// The refusal while a user number is held back: the time is the end of the period, rounded up to the
// whole minute.
QString MsgHeldBack(const QDateTime &until)
{
    return QStringLiteral("该用户密码连续输错5次,已暂停登录15分钟,请于%1以后再试!")
        .arg(until.addSecs(59).toString(QStringLiteral("HH:mm")));
}

// The first user of a new merchant: its administrator with every code but 02 (merchant management,
// which belongs to the platform administrator only).
const QString NewShopUserName = QStringLiteral("管理员");
const QString NewShopUserAction = QStringLiteral("01,03,04,05,06,");

struct Procedure {
    QString name;
    QStringList inputs;
    QStringList outputs;
    void (*run)(QSqlDatabase &db, QMap<QString, QString> &params);
};

// Parameter access by name without case, as SQL Server matches @names.
QMap<QString, QString>::iterator FindParam(QMap<QString, QString> &params, const QString &name)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it;
    return params.end();
}

QString In(QMap<QString, QString> &params, const QString &name)
{
    auto it = FindParam(params, name);
    return it == params.end() ? QString() : it.value();
}

void Out(QMap<QString, QString> &params, const QString &name, const QString &value)
{
    auto it = FindParam(params, name);
    if (it == params.end())
        params.insert(name, value);
    else
        it.value() = value;
}

// A NULL column reads as the empty text.
QString Text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// An output without the trailing blanks T-SQL's RTRIM removes.
QString Output(const QVariant &value)
{
    QString text = Text(value);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// SQL Server compares text ignoring trailing blanks; the stored state texts are compared the same way.
bool SameState(const QString &state, const QString &expected)
{
    return Output(state) == expected;
}

// Times as Sys_Login and Sys_LoginFail keep them: local time in whole seconds.
QString TimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A stored time, written by the procedure ("2024-05-01 14:20:30") or by another program in ISO form
// ("2024-05-01T14:20:30.000").
QDateTime StoredTime(const QVariant &value)
{
    QString text = Text(value).trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
    return time;
}

// The user number's count of wrong passwords in a row (Sys_LoginFail): per merchant as stored and user
// number as typed without trailing blanks, whether or not the merchant has that user, so that an unknown
// number is answered exactly as a known one.
struct Failures {
    int count = 0;   // 0: no row
    QDateTime until; // the end of the refusal period that began with the last wrong password

    bool HoldBack(const QDateTime &now) const
    {
        return count >= FailuresAllowed && until.isValid() && now < until;
    }
};

Failures ReadFailures(QSqlDatabase &db, const QString &shopNo, const QString &userNo)
{
    QSqlQuery query = Prepare(
        db, QStringLiteral("SELECT Failures, LastFail FROM Sys_LoginFail WHERE ShopNo = ? AND UserNo = ?"));
    query.addBindValue(shopNo);
    query.addBindValue(userNo);
    Exec(query);
    Failures f;
    if (query.next()) {
        f.count = std::max(query.value(0).toInt(), 1);
        const QDateTime last = StoredTime(query.value(1));
        if (last.isValid()) f.until = last.addSecs(HeldBackSeconds);
    }
    query.finish();
    return f;
}

// Counts a wrong password: one more in the run, or the first of a new run once a refusal period has
// passed. Returns the count now.
int CountFailure(QSqlDatabase &db, const QString &shopNo, const QString &userNo, const Failures &before,
                 const QDateTime &now)
{
    const int count = before.count == 0 || before.count >= FailuresAllowed ? 1 : before.count + 1;
    QSqlQuery write = Prepare(
        db, before.count == 0 ? QStringLiteral("INSERT INTO Sys_LoginFail (Failures, LastFail, ShopNo, "
                                               "UserNo) VALUES (?, ?, ?, ?)")
                              : QStringLiteral("UPDATE Sys_LoginFail SET Failures = ?, LastFail = ? "
                                               "WHERE ShopNo = ? AND UserNo = ?"));
    write.addBindValue(count);
    write.addBindValue(TimeText(now));
    write.addBindValue(shopNo);
    write.addBindValue(userNo);
    Exec(write);
    return count;
}

// Sign-in. Checks, in order: the merchant exists, is online, the user number is not held back after
// five wrong passwords in a row (for 15 minutes after the last; the password is then not looked at and
// the attempt not counted), the user and password match (a wrong one is counted, and the fifth answers
// with the refusal at once), and, while the merchant's login lock is set, the computer has signed in
// for it before. On success the count is forgotten, the computer is recorded in Sys_Login (LastUser is
// the user number) and the merchant's names and the user's permission string are returned with
// RunState "0".
void SpSysLogin(QSqlDatabase &db, QMap<QString, QString> &params)
{
    const QString shopNo = In(params, QStringLiteral("ShopNo"));
    const QString userNo = In(params, QStringLiteral("UserNo"));
    const QString password = In(params, QStringLiteral("Password"));
    const QString hostId = In(params, QStringLiteral("HostId"));
    const QString hostName = In(params, QStringLiteral("HostName"));
    // Whole seconds, as the times are kept.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    QString failUser = userNo;
    while (failUser.endsWith(QLatin1Char(' ')))
        failUser.chop(1);

    Out(params, QStringLiteral("ShopName"), QString());
    Out(params, QStringLiteral("AllName"), QString());
    Out(params, QStringLiteral("Action"), QString());

    QSqlQuery shop = Prepare(db, QStringLiteral("SELECT ShopNo, ShopName, AllName, State, IFNULL(Locked, 0) "
                                                "FROM Sys_Shop WHERE ShopNo = ?"));
    shop.addBindValue(shopNo);
    Exec(shop);
    if (!shop.next()) {
        Out(params, QStringLiteral("RunState"), MsgUnknownShop);
        return;
    }
    // The merchant number as stored: the one typed may differ in letter case.
    const QString storedShopNo = shop.value(0).toString();
    const QString shopName = Output(shop.value(1));
    const QString allName = Output(shop.value(2));
    const QString state = Text(shop.value(3));
    const bool locked = shop.value(4).toInt() != 0;
    shop.finish();

    if (!SameState(state, StateOnline)) {
        const QString reason = SameState(state, StatePending)   ? MsgPending
                               : SameState(state, StateBlocked) ? MsgBlocked
                                                                : MsgNotOnline;
        Out(params, QStringLiteral("RunState"), reason);
        return;
    }

    const Failures failures = ReadFailures(db, storedShopNo, failUser);
    if (failures.HoldBack(now)) {
        Out(params, QStringLiteral("RunState"), MsgHeldBack(failures.until));
        return;
    }

    // The stored form is compared exactly: forms of passwords that differ in letter case can differ
    // only in letter case themselves.
    QSqlQuery user =
        Prepare(db, QStringLiteral("SELECT Action FROM Sys_User "
                                   "WHERE ShopNo = ? AND UserNo = ? AND Password = ? COLLATE BINARY"));
    user.addBindValue(storedShopNo);
    user.addBindValue(userNo);
    user.addBindValue(password);
    Exec(user);
    if (!user.next()) {
        user.finish();
        const int count = CountFailure(db, storedShopNo, failUser, failures, now);
        Out(params, QStringLiteral("RunState"),
            count < FailuresAllowed ? MsgBadUser : MsgHeldBack(now.addSecs(HeldBackSeconds)));
        return;
    }
    const QString action = Output(user.value(0));
    user.finish();

    if (locked) {
        QSqlQuery host =
            Prepare(db, QStringLiteral("SELECT 1 FROM Sys_Login WHERE ShopNo = ? AND HostId = ?"));
        host.addBindValue(storedShopNo);
        host.addBindValue(hostId);
        Exec(host);
        const bool known = host.next();
        host.finish();
        if (!known) {
            Out(params, QStringLiteral("RunState"), MsgHostLocked);
            return;
        }
    }

    QSqlQuery forget =
        Prepare(db, QStringLiteral("DELETE FROM Sys_LoginFail WHERE ShopNo = ? AND UserNo = ?"));
    forget.addBindValue(storedShopNo);
    forget.addBindValue(failUser);
    Exec(forget);

    QSqlQuery record =
        Prepare(db, QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser, LastDate) "
                                   "VALUES (?, ?, ?, ?, ?) "
                                   "ON CONFLICT (ShopNo, HostId) DO UPDATE SET "
                                   "HostName = excluded.HostName, LastUser = excluded.LastUser, "
                                   "LastDate = excluded.LastDate"));
    record.addBindValue(storedShopNo);
    record.addBindValue(hostId);
    record.addBindValue(hostName);
    record.addBindValue(userNo);
    record.addBindValue(TimeText(now));
    Exec(record);

    Out(params, QStringLiteral("ShopName"), shopName);
    Out(params, QStringLiteral("AllName"), allName);
    Out(params, QStringLiteral("Action"), action);
    Out(params, QStringLiteral("RunState"), QStringLiteral("0"));
}

// Sign-up. Refuses a merchant number already taken (compared without case); otherwise creates the
// merchant awaiting review, with one authorised user, unlocked and not administrator, together with
// its administrator user. The client has validated the other values.
void SpSysReg(QSqlDatabase &db, QMap<QString, QString> &params)
{
    const QString shopNo = In(params, QStringLiteral("ShopNo"));

    QSqlQuery taken = Prepare(db, QStringLiteral("SELECT 1 FROM Sys_Shop WHERE ShopNo = ?"));
    taken.addBindValue(shopNo);
    Exec(taken);
    const bool exists = taken.next();
    taken.finish();
    if (exists) {
        Out(params, QStringLiteral("RunState"), MsgShopTaken);
        return;
    }

    QSqlQuery shop =
        Prepare(db, QStringLiteral("INSERT INTO Sys_Shop (ShopNo, ShopName, AllName, LinkPer, Tel, Address, "
                                   "State, Users, Locked, Admin) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0, 0)"));
    shop.addBindValue(shopNo);
    for (const char *name : {"ShopName", "AllName", "LinkPer", "Tel", "Address"})
        shop.addBindValue(In(params, QString::fromLatin1(name)));
    shop.addBindValue(StatePending);
    Exec(shop);

    QSqlQuery user =
        Prepare(db, QStringLiteral("INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) "
                                   "VALUES (?, ?, ?, ?, ?)"));
    user.addBindValue(shopNo);
    user.addBindValue(In(params, QStringLiteral("UserNo")));
    user.addBindValue(NewShopUserName);
    user.addBindValue(In(params, QStringLiteral("Password")));
    user.addBindValue(NewShopUserAction);
    Exec(user);

    Out(params, QStringLiteral("RunState"), QStringLiteral("0"));
}

const Procedure *FindProcedure(const QString &name)
{
    static const Procedure procedures[] = {
        {QStringLiteral("Sp_Sys_Login"),
         {QStringLiteral("ShopNo"), QStringLiteral("UserNo"), QStringLiteral("Password"),
          QStringLiteral("HostId"), QStringLiteral("HostName")},
         {QStringLiteral("ShopName"), QStringLiteral("AllName"), QStringLiteral("Action"),
          QStringLiteral("RunState")},
         &SpSysLogin},
        {QStringLiteral("Sp_Sys_Reg"),
         {QStringLiteral("ShopNo"), QStringLiteral("ShopName"), QStringLiteral("AllName"),
          QStringLiteral("LinkPer"), QStringLiteral("Tel"), QStringLiteral("Address"),
          QStringLiteral("UserNo"), QStringLiteral("Password")},
         {QStringLiteral("RunState")},
         &SpSysReg},
    };
    for (const Procedure &procedure : procedures)
        if (procedure.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &procedure;
    return nullptr;
}

// Refuses calls that SQL Server would refuse: an input not supplied, or a name the procedure lacks.
void CheckParameters(const Procedure &procedure, const QMap<QString, QString> &params)
{
    for (const QString &input : procedure.inputs) {
        bool found = false;
        for (auto it = params.cbegin(); it != params.cend() && !found; ++it)
            found = it.key().compare(input, Qt::CaseInsensitive) == 0;
        if (!found)
            throw DbError(
                QStringLiteral("Procedure or function '%1' expects parameter '@%2', which was not supplied.")
                    .arg(procedure.name, input));
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString &key = it.key();
        if (!procedure.inputs.contains(key, Qt::CaseInsensitive) &&
            !procedure.outputs.contains(key, Qt::CaseInsensitive))
            throw DbError(
                QStringLiteral("@%1 is not a parameter for procedure %2.").arg(key, procedure.name));
    }
}

} // namespace

bool HasProcedure(const QString &name)
{
    return FindProcedure(name) != nullptr;
}

void RunProcedure(QSqlDatabase &db, const QString &name, QMap<QString, QString> &params)
{
    const Procedure *procedure = FindProcedure(name);
    if (!procedure) throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name));
    CheckParameters(*procedure, params);

    // The outputs become visible to the caller only once the transaction has committed.
    QMap<QString, QString> work = params;
    detail::Transaction transaction(db);
    procedure->run(db, work);
    transaction.Commit();
    params = work;
}

} // namespace EmbeddedServer
