// The alliance database as the client meets it, the same cases on either engine: the sign-in and
// sign-up procedures with their exact outputs, comparison of text, cascades, Chinese text at the
// full width of every text column, stock searches compared between the engines, statements that
// wait on rows another user holds, and the operator's scripts run again.
#include "fixture/Fixture.h"
#include "fixture/TestServer.h"
#include "foundation/db/DbError.h"
#include "foundation/db/GridModel.h"
#include "foundation/db/SqlScript.h"
#include "foundation/db/StoredProc.h"
#include "foundation/ui/DBGrid.h"
#include "merchants/untShop.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteCollation.h"
#include "stock/untStock.h"
#include "stores/StockQuery.h"
#include "stores/StockSearch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <future>
#include <thread>

// Declared as a metatype so a QTest data column and QFETCH can carry StockConditions by value in
// stockSearchSameOnBothEngines.
Q_DECLARE_METATYPE(StockConditions)

namespace {

// Two distinct host ids. AddSignInMerchants records only KnownHost, and only for M004, so
// OtherHost starts out unknown to every merchant until a successful sign-in records it.
const QString KnownHost = QStringLiteral("BFEBFBFF000906EA");
const QString OtherHost = QStringLiteral("178BFBFF00A50F00");
// The State text a merchant must have to sign in. Merchants in any other state get MsgPending or
// MsgBlocked instead.
const QString Online = QStringLiteral("已上线");

// The refusals both engines' procedures word.
const QString MsgUnknownShop = QStringLiteral("商户编号不存在,请检查后重新输入!");
const QString MsgPending = QStringLiteral("该商户正在等待审核,审核通过后才能登录!");
const QString MsgBlocked = QStringLiteral("该商户已被屏蔽,不能登录,请与平台管理员联系!");
// One refusal covers both an unknown user number and a wrong password, so a caller cannot tell the
// two apart from the answer.
const QString MsgBadUser = QStringLiteral("用户编号或密码错误,请重新输入!");
const QString MsgHostLocked = QStringLiteral("该商户已锁定登录,这台计算机不在允许登录的范围内!");
const QString MsgShopTaken = QStringLiteral("该商户编号已被使用,请换一个编号!");

// Inserts a merchant with bound values. ShopName is always the number plus a fixed suffix, so a
// test can predict the ShopName output of a sign-in from the number alone. allName is a QVariant
// so a NULL can be stored, as M005 needs.
void AddShop(FreshDb &db, const QString &shopNo, const QVariant &allName, const QString &state, int locked)
{
    db.Exec(QStringLiteral("INSERT INTO Sys_Shop (ShopNo, ShopName, AllName, State, Locked, Admin, Users) "
                           "VALUES (?, ?, ?, ?, ?, 0, 3)"),
            {shopNo, shopNo + QStringLiteral("简称"), allName, state, locked});
}

// Stores the EncodePassword form, so a sign-in must pass EncodePassword of the same text to match.
// An empty password is encoded too, which is why user 02 of M001 signs in with EncodePassword of
// an empty string.
void AddUser(FreshDb &db, const QString &shopNo, const QString &userNo, const QString &password,
             const QString &action)
{
    db.Exec(QStringLiteral(
                "INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) VALUES (?, ?, ?, ?, ?)"),
            {shopNo, userNo, QStringLiteral("用户") + userNo, EncodePassword(password), action});
}

// Merchants in every state for the sign-in cases: M001 online, M002 awaiting review, M003 blocked,
// M004 online with its login locked and one known computer, M005 online without a full name.
void AddSignInMerchants(FreshDb &db)
{
    // M001 has two users: 01 with a password and permissions, and 02 with an empty password and an
    // empty Action. The signIn rows "empty password, empty permissions" and "password given to
    // empty-password user" rely on 02.
    AddShop(db, QStringLiteral("M001"), QStringLiteral("甲汽配有限公司"), Online, 0);
    AddUser(db, QStringLiteral("M001"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("01,03,"));
    AddUser(db, QStringLiteral("M001"), QStringLiteral("02"), QString(), QString());
    AddShop(db, QStringLiteral("M002"), QStringLiteral("乙"), QStringLiteral("待审核"), 0);
    AddUser(db, QStringLiteral("M002"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("01,"));
    AddShop(db, QStringLiteral("M003"), QStringLiteral("丙"), QStringLiteral("已屏蔽"), 0);
    AddUser(db, QStringLiteral("M003"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("01,"));
    AddShop(db, QStringLiteral("M004"), QStringLiteral("丁汽配"), Online, 1);
    AddUser(db, QStringLiteral("M004"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("01,05,"));
    // The seeded computer row has host name OLD-PC and an old LastDate. signIn can then tell it
    // from a row the sign-in itself writes or updates by filtering on HostName<>'OLD-PC'.
    db.Exec(QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser, LastDate) "
                           "VALUES ('M004', ?, 'OLD-PC', '01', ?)"),
            {KnownHost, QDateTime(QDate(2020, 1, 1), QTime(8, 0))});
    // A null QString variant makes AllName SQL NULL rather than empty text, which is the case the
    // "NULL full name reads empty" row checks.
    AddShop(db, QStringLiteral("M005"), QVariant(QMetaType(QMetaType::QString)), Online, 0);
    AddUser(db, QStringLiteral("M005"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("04,"));
}

// The four InOut outputs of Sp_Sys_Login read back as text. The brace initialisation in SignIn
// fills them in this field order.
struct SignInResult {
    QString runState, shopName, allName, action;
};

// Sp_Sys_Login through the client's procedure caller, every output set to the empty text first.
SignInResult SignIn(const QString &shopNo, const QString &userNo, const QString &passwordForm,
                    const QString &hostId, const QString &hostName = QStringLiteral("WS-17"))
{
    // SignIn and SignUp share this one StoredProc object, so it is closed and given its name again
    // before each call.
    StoredProc &p = frmData->rdProc;
    p.Close();
    p.StoredProcName = QStringLiteral("Sp_Sys_Login");
    p.SetParam(QStringLiteral("ShopNo"), shopNo);
    p.SetParam(QStringLiteral("UserNo"), userNo);
    p.SetParam(QStringLiteral("Password"), passwordForm);
    p.SetParam(QStringLiteral("HostId"), hostId);
    p.SetParam(QStringLiteral("HostName"), hostName);
    // Each output is sent as empty text, so refusals can be checked to leave ShopName, AllName and
    // Action as empty text rather than a value from an earlier call.
    for (const char *out : {"ShopName", "AllName", "Action", "RunState"})
        p.SetParam(QLatin1String(out), QString(), StoredProc::Direction::InOut);
    p.ExecProc();
    // The order here must match SignInResult's fields: runState, shopName, allName, action.
    return {p.ParamText(QStringLiteral("RunState")), p.ParamText(QStringLiteral("ShopName")),
            p.ParamText(QStringLiteral("AllName")), p.ParamText(QStringLiteral("Action"))};
}

// The refusal while a user number is held back after five wrong passwords in a row: 15 minutes after
// the last one, shown rounded up to the whole minute.
QString HeldBack(const QDateTime &lastFail)
{
    // Worked example: a last failure at 10:03:20.500 gives 10:18:20.500. The second and
    // millisecond are not zero, so 60000 - 20000 - 500 = 39500 ms is added, giving 10:19:00 and
    // the text 10:19. A failure at exactly 10:03:00.000 gives 10:18 unchanged.
    QDateTime until = lastFail.addSecs(15 * 60);
    const QTime t = until.time();
    // Rounding only happens when the time is not on a whole minute. Otherwise it would push an
    // exact minute on to the next one.
    if (t.second() != 0 || t.msec() != 0) until = until.addMSecs(60000 - t.second() * 1000 - t.msec());
    return QStringLiteral("该用户密码连续输错5次,已暂停登录15分钟,请于%1以后再试!")
        .arg(until.toString(QStringLiteral("HH:mm")));
}

// The count of wrong passwords the server keeps for a merchant and user number: {Failures, LastFail},
// or an empty list when it keeps none.
QVariantList FailureCount(FreshDb &db, const QString &shopNo, const QString &userNo)
{
    // The merchant and user numbers are bound as given. Callers pass the stored upper-case
    // merchant number, and the user number without trailing blanks, to find the row the procedure
    // keeps.
    const ResultRows rows =
        db.Rows(QStringLiteral("SELECT Failures, LastFail FROM Sys_LoginFail WHERE ShopNo=? AND UserNo=?"),
                {shopNo, userNo});
    // An empty list means no count is kept. Tests compare against QVariantList() to show a
    // successful sign-in removed the row, and value(0) on it reads as 0.
    if (rows.rows.empty()) return {};
    return {rows.rows[0][0].toInt(), rows.rows[0][1].toDateTime()};
}

// Moves the last wrong password of a merchant's user number back by seconds, as if that time had passed.
void MoveFailureBack(FreshDb &db, const QString &shopNo, const QString &userNo, int seconds)
{
    const QVariantList count = FailureCount(db, shopNo, userNo);
    // If there is no count, QVERIFY records the failure and returns from this helper; the calling
    // test then carries on with its next step.
    QVERIFY(!count.isEmpty());
    // Moving LastFail into the past stands in for waiting. For example, 14*60 makes the last
    // failure look 14 minutes older without the test sleeping.
    db.Exec(QStringLiteral("UPDATE Sys_LoginFail SET LastFail=? WHERE ShopNo=? AND UserNo=?"),
            {count[1].toDateTime().addSecs(-seconds), shopNo, userNo});
}

// Sp_Sys_Reg through the client's procedure caller; returns RunState.
QString SignUp(const QString &shopNo, const QString &userNo = QStringLiteral("01"),
               const QString &password = QStringLiteral("pass1"),
               const QString &shopName = QStringLiteral("新申请汽配"),
               const QString &allName = QStringLiteral("新申请汽车配件有限公司"))
{
    // Unlike SignIn, this helper encodes the password itself, so callers pass plain text.
    StoredProc &p = frmData->rdProc;
    p.Close();
    p.StoredProcName = QStringLiteral("Sp_Sys_Reg");
    p.SetParam(QStringLiteral("ShopNo"), shopNo);
    p.SetParam(QStringLiteral("ShopName"), shopName);
    p.SetParam(QStringLiteral("AllName"), allName);
    p.SetParam(QStringLiteral("LinkPer"), QStringLiteral("林小明"));
    p.SetParam(QStringLiteral("Tel"), QStringLiteral("0755-83561234"));
    p.SetParam(QStringLiteral("Address"), QStringLiteral("深圳市福田区华强北路1号"));
    p.SetParam(QStringLiteral("UserNo"), userNo);
    p.SetParam(QStringLiteral("Password"), EncodePassword(password));
    // RunState is the only output; every other parameter is input, including the encoded password.
    p.SetParam(QStringLiteral("RunState"), QString(), StoredProc::Direction::InOut);
    p.ExecProc();
    return p.ParamText(QStringLiteral("RunState"));
}

// count distinct common Chinese characters, starting at offset in a fixed pool: text GBK holds in
// two bytes a character, so count of them fill a column of twice that width.
QString Chinese(int count, int offset = 0)
{
    // The pool wraps by index modulo its size, so any count works: Chinese(9000) repeats the pool
    // many times. Different offsets give different columns different text, e.g. Chinese(5, 7)
    // takes pool positions 7 to 11.
    static const QString pool = QStringLiteral(
        "汽车配件有限公司广州市骏达白云区机场路锦都城号刹车片滤清器机油火花塞大众朗逸丰田本田日产别克雪佛兰"
        "福特现代起亚奥迪宝马奔驰前后左右轮毂轴承减震器方向盘水箱散热风扇皮带张紧轮发电机启动马达空调压缩"
        "冷凝蒸发节温器传感氧气门控制单元喷油嘴点火线圈离合片压盘分泵总泵转向拉杆球头摆臂衬套");
    QString text;
    for (int i = 0; i < count; ++i)
        text += pool.at((offset + i) % pool.size());
    return text;
}

// A query on the client's connection with the statement lines and named values given.
void OpenQuery(Query &q, const QStringList &lines, const QList<QPair<QString, QString>> &params)
{
    // The statement lines are assigned, not appended, so one Query can be reopened with a new
    // statement, as fullWidthChineseInEveryTextColumn does several times.
    q.SQL = lines;
    for (const auto &[name, value] : params)
        q.SetParam(name, value);
    q.Open();
}

// Reads one row's values by field name through FieldIndex, so callers need not know the column
// order of SELECT *.
QStringList FieldTexts(const Query &q, int row, const QStringList &fields)
{
    QStringList texts;
    for (const QString &field : fields)
        texts << q.Value(row, q.FieldIndex(field)).toString();
    return texts;
}

// The rows of a stock search as text, and the sort key of each row: as the search dialog runs it, the
// embedded engine by the route it chooses.
struct SearchResult {
    // Each cell is formatted with GridModel::GeneralFormat. Values from the two engines are
    // compared as the text the grid would show, whatever value types each driver returns.
    QList<QStringList> rows;
};

SearchResult RunSearch(Connection &connection, const StockConditions &conditions, int order)
{
    // Both engines get the same merchant number and order, so any difference between the results
    // comes from the engine alone.
    const StockStatement statement = BuildStockQuery(conditions, order, QStringLiteral("A001"));
    Query q(&connection);
    OpenStockSearch(q, statement);
    SearchResult result;
    for (int row = 0; row < q.RecordCount(); ++row) {
        QStringList cells;
        // The column count comes from the query's field names, so every column the search returns
        // is compared.
        for (int column = 0; column < q.FieldNames().size(); ++column)
            cells << GridModel::GeneralFormat(q.Value(row, column));
        result.rows << cells;
    }
    return result;
}

} // namespace

// Each test builds its own FreshDb and works through frmData's shared connection and procedure
// caller, as the client does. Tests that change connection timeouts or procedures set them inside
// the test itself.
class TestConformance : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each case starts without the messages
    // of the one before.
    void init() { Messages().Clear(); }

    // Sp_Sys_Login's rules and outputs, exactly: no padding, no terminator, Chinese whole.
    void signIn_data()
    {
        // The last four columns are the expected outputs. Refusals expect the message in runState
        // and empty text in the other three (the local none).
        QTest::addColumn<QString>("shopNo");
        QTest::addColumn<QString>("userNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hostId");
        QTest::addColumn<QString>("runState");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<QString>("allName");
        QTest::addColumn<QString>("action");

        const QString pw = QStringLiteral("Secret9");
        const QString none;
        QTest::newRow("success") << "M001"
                                 << "01" << pw << OtherHost << "0"
                                 << "M001简称"
                                 << "甲汽配有限公司"
                                 << "01,03,";
        QTest::newRow("empty password, empty permissions") << "M001"
                                                           << "02"
                                                           << "" << OtherHost << "0"
                                                           << "M001简称"
                                                           << "甲汽配有限公司"
                                                           << "";
        // The lower-case number still finds M001, because text comparison ignores ASCII letter
        // case. The outputs are those of the stored row.
        QTest::newRow("merchant number in lower case") << "m001"
                                                       << "01" << pw << OtherHost << "0"
                                                       << "M001简称"
                                                       << "甲汽配有限公司"
                                                       << "01,03,";
        QTest::newRow("NULL full name reads empty") << "M005"
                                                    << "01" << pw << OtherHost << "0"
                                                    << "M005简称"
                                                    << ""
                                                    << "04,";
        // The 0000 and A001 rows use merchants already in the database FreshDb opens, not ones
        // AddSignInMerchants adds.
        QTest::newRow("platform administrator") << "0000"
                                                << "01"
                                                << "admin" << OtherHost << "0"
                                                << "联盟平台"
                                                << "联盟平台管理中心"
                                                << "01,02,03,04,05,06,";
        QTest::newRow("demo merchant") << "A001"
                                       << "01"
                                       << "123456" << OtherHost << "0"
                                       << "骏达汽配"
                                       << "广州市骏达汽车配件有限公司"
                                       << "01,03,04,05,06,";
        QTest::newRow("unknown merchant")
            << "Z999"
            << "01" << pw << OtherHost << MsgUnknownShop << none << none << none;
        QTest::newRow("awaiting review") << "M002"
                                         << "01" << pw << OtherHost << MsgPending << none << none << none;
        QTest::newRow("blocked") << "M003"
                                 << "01" << pw << OtherHost << MsgBlocked << none << none << none;
        // Differs from Secret9 only in the case of one letter, yet it is refused: passwords are
        // case sensitive while merchant numbers are not.
        QTest::newRow("wrong password") << "M001"
                                        << "01"
                                        << "secret9" << OtherHost << MsgBadUser << none << none << none;
        QTest::newRow("password given to empty-password user")
            << "M001"
            << "02" << pw << OtherHost << MsgBadUser << none << none << none;
        QTest::newRow("unknown user") << "M001"
                                      << "09" << pw << OtherHost << MsgBadUser << none << none << none;
        // M005 has only user 01, so 02 there is an unknown user number. The empty password does
        // not make it match M001's user 02.
        QTest::newRow("user of another merchant") << "M005"
                                                  << "02"
                                                  << "" << OtherHost << MsgBadUser << none << none << none;
        QTest::newRow("locked, known computer") << "M004"
                                                << "01" << pw << KnownHost << "0"
                                                << "M004简称"
                                                << "丁汽配"
                                                << "01,05,";
        // The lower-case id still matches the recorded KnownHost, so host ids are compared without
        // regard to letter case.
        QTest::newRow("locked, known computer, id in lower case") << "M004"
                                                                  << "01" << pw << KnownHost.toLower() << "0"
                                                                  << "M004简称"
                                                                  << "丁汽配"
                                                                  << "01,05,";
        QTest::newRow("locked, unknown computer")
            << "M004"
            << "01" << pw << OtherHost << MsgHostLocked << none << none << none;
        // The password is checked before the host lock: a wrong password from a locked-out
        // computer gets MsgBadUser and is counted, not MsgHostLocked.
        QTest::newRow("locked, unknown computer, wrong password")
            << "M004"
            << "01"
            << "x" << OtherHost << MsgBadUser << none << none << none;
    }

    void signIn()
    {
        QFETCH(QString, shopNo);
        QFETCH(QString, userNo);
        QFETCH(QString, password);
        QFETCH(QString, hostId);
        QFETCH(QString, runState);
        QFETCH(QString, shopName);
        QFETCH(QString, allName);
        QFETCH(QString, action);
        FreshDb db;
        AddSignInMerchants(db);
        // Counted before the call, so a refusal can be shown to add no computer row.
        const int hostsBefore = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login")).toInt();

        // The plain password from the data row is encoded here, the same way AddUser stored it.
        const SignInResult r = SignIn(shopNo, userNo, EncodePassword(password), hostId);
        QCOMPARE(r.runState, runState);
        QCOMPARE(r.shopName, shopName);
        QCOMPARE(r.allName, allName);
        QCOMPARE(r.action, action);
        // Catches outputs padded to a fixed width or carrying a NUL terminator, which the exact
        // comparisons above could miss only if the expected text itself ended that way.
        for (const QString &output : {r.runState, r.shopName, r.allName, r.action})
            QVERIFY(!output.contains(QChar(0)) && !output.endsWith(QLatin1Char(' ')));

        // Only a wrong user number or password is counted, under the merchant number as stored.
        const int counted = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_LoginFail")).toInt();
        if (runState == MsgBadUser) {
            QCOMPARE(counted, 1);
            // toUpper because the "merchant number in lower case" row types m001, while the count
            // is kept under the stored M001.
            QCOMPARE(FailureCount(db, shopNo.toUpper(), userNo).value(0).toInt(), 1);
        } else {
            QCOMPARE(counted, 0);
        }
        // Any refusal, whether counted or not, must leave Sys_Login as it was.
        if (runState != QLatin1String("0")) {
            QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login")).toInt(), hostsBefore);
            return;
        }
        // The computer is recorded under the merchant number as stored, whatever case was typed.
        const ResultRows hosts = db.Rows(QStringLiteral("SELECT ShopNo, HostName, LastUser FROM Sys_Login "
                                                        "WHERE ShopNo=? AND HostId=? AND HostName<>'OLD-PC'"),
                                         {shopNo, hostId});
        QCOMPARE(int(hosts.rows.size()), 1);
        // The stored row has the upper-case number even when the caller typed m001.
        QCOMPARE(hosts.rows[0][0].toString(), shopNo.toUpper());
        QCOMPARE(hosts.rows[0][1].toString(), QStringLiteral("WS-17"));
        QCOMPARE(hosts.rows[0][2].toString(), userNo);
    }

    // The sign-ins the README lists for the demo alliance.
    void demoSignIns_data()
    {
        QTest::addColumn<QString>("shopNo");
        QTest::addColumn<QString>("userNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("runState");
        QTest::addColumn<QString>("action");
        // The permissions the demo owners expect; the demo clerks expect only the first two.
        const QString owner = QStringLiteral("01,03,04,05,06,");
        QTest::newRow("A001 owner") << "A001"
                                    << "01"
                                    << "123456"
                                    << "0" << owner;
        QTest::newRow("A001 clerk") << "A001"
                                    << "02"
                                    << ""
                                    << "0"
                                    << "01,03,";
        QTest::newRow("A002 owner") << "A002"
                                    << "01"
                                    << "123456"
                                    << "0" << owner;
        QTest::newRow("A002 clerk") << "A002"
                                    << "02"
                                    << ""
                                    << "0"
                                    << "01,03,";
        QTest::newRow("A001 owner, wrong password") << "A001"
                                                    << "01"
                                                    << "654321" << MsgBadUser << "";
        QTest::newRow("B001 awaiting review") << "B001"
                                              << "01"
                                              << "123456" << MsgPending << "";
        QTest::newRow("C001 blocked") << "C001"
                                      << "01"
                                      << "123456" << MsgBlocked << "";
    }

    void demoSignIns()
    {
        QFETCH(QString, shopNo);
        QFETCH(QString, userNo);
        QFETCH(QString, password);
        QFETCH(QString, runState);
        QFETCH(QString, action);
        FreshDb db;
        // Uses only the rows already in the database, with OtherHost, so none of these merchants
        // is expected to have its login locked.
        const SignInResult r = SignIn(shopNo, userNo, EncodePassword(password), OtherHost);
        QCOMPARE(r.runState, runState);
        QCOMPARE(r.action, action);
    }

    void signInRefusesBadUserAndBadPasswordAlike()
    {
        FreshDb db;
        AddSignInMerchants(db);
        const QString badUser = SignIn(QStringLiteral("M001"), QStringLiteral("99"),
                                       EncodePassword(QStringLiteral("Secret9")), OtherHost)
                                    .runState;
        const QString badPassword = SignIn(QStringLiteral("M001"), QStringLiteral("01"),
                                           EncodePassword(QStringLiteral("nope")), OtherHost)
                                        .runState;
        QCOMPARE(badUser, MsgBadUser);
        QCOMPARE(badPassword, MsgBadUser);

        // Stored forms are compared exactly: a form that differs only in letter case is another password.
        const QString form = EncodePassword(QStringLiteral("Secret9"));
        // Flips the case of every letter in the stored form. The QVERIFY that follows makes sure
        // the form has at least one letter, otherwise swapped would equal form and the check would
        // prove nothing.
        QString swapped;
        for (QChar c : form)
            swapped += c.isUpper() ? c.toLower() : c.toUpper();
        QVERIFY(swapped != form);
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("01"), swapped, OtherHost).runState,
                 MsgBadUser);
    }

    void signInRecordsTheComputerThenUpdatesIt()
    {
        FreshDb db;
        AddSignInMerchants(db);
        // Two seconds of slack on either side allow for the engine's clock and the client's clock
        // not matching exactly.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
        const QString secret = EncodePassword(QStringLiteral("Secret9"));
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("01"), secret, OtherHost,
                        QStringLiteral("FRONT-PC"))
                     .runState,
                 QStringLiteral("0"));
        // The same computer under another name, another user.
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("02"), EncodePassword(QString()), OtherHost,
                        QStringLiteral("RENAMED-PC"))
                     .runState,
                 QStringLiteral("0"));
        const ResultRows rows = db.Rows(
            QStringLiteral("SELECT HostId, HostName, LastUser, LastDate FROM Sys_Login WHERE ShopNo='M001'"));
        QCOMPARE(int(rows.rows.size()), 1);
        QCOMPARE(rows.rows[0][0].toString(), OtherHost);
        QCOMPARE(rows.rows[0][1].toString(), QStringLiteral("RENAMED-PC"));
        QCOMPARE(rows.rows[0][2].toString(), QStringLiteral("02"));
        const QDateTime lastDate = rows.rows[0][3].toDateTime();
        QVERIFY2(lastDate >= start && lastDate <= QDateTime::currentDateTime().addSecs(2),
                 qPrintable(rows.rows[0][3].toString()));

        // Once recorded, the computer stays allowed when the merchant locks sign-in; another is kept out.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Locked=1 WHERE ShopNo='M001'"));
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("01"), secret, OtherHost).runState,
                 QStringLiteral("0"));
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("01"), secret, KnownHost).runState,
                 MsgHostLocked);
    }

    // Five wrong passwords in a row hold the user number back for 15 minutes after the last one, whatever
    // is typed meanwhile (and nothing of that is counted); the merchant's other users go on signing in.
    // Once the time has passed, the right password signs in and the count is gone.
    void fiveWrongPasswordsHoldTheUserBack()
    {
        FreshDb db;
        AddSignInMerchants(db);
        const QString shop = QStringLiteral("M001"), user = QStringLiteral("01");
        const QString right = EncodePassword(QStringLiteral("Secret9")),
                      wrong = EncodePassword(QStringLiteral("x"));
        // Each of the first four wrong passwords still gets MsgBadUser, and the count rises by one
        // each time.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(SignIn(shop, user, wrong, OtherHost).runState, MsgBadUser);
            QCOMPARE(FailureCount(db, shop, user).value(0).toInt(), i);
        }
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        // The fifth wrong password answers with the held-back text instead of MsgBadUser, timed
        // from the LastFail it has just written.
        const SignInResult fifth = SignIn(shop, user, wrong, OtherHost);
        const QVariantList count = FailureCount(db, shop, user);
        QCOMPARE(count.value(0).toInt(), 5);
        const QDateTime lastFail = count.value(1).toDateTime();
        QVERIFY2(lastFail >= before && lastFail <= QDateTime::currentDateTime().addSecs(2),
                 qPrintable(lastFail.toString(Qt::ISODate)));
        QCOMPARE(fifth.runState, HeldBack(lastFail));
        QCOMPARE(fifth.action, QString());

        // While the user is held back, even the right password is refused with the same text. The
        // unchanged count after the loop shows neither attempt was counted.
        for (const QString &password : {right, wrong}) {
            const SignInResult r = SignIn(shop, user, password, OtherHost);
            QCOMPARE(r.runState, HeldBack(lastFail));
            QCOMPARE(r.shopName, QString());
            QCOMPARE(r.action, QString());
        }
        QCOMPARE(FailureCount(db, shop, user), count);
        // No computer is recorded while held back, although the right password was given.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE ShopNo='M001'")).toInt(), 0);
        QCOMPARE(SignIn(shop, QStringLiteral("02"), EncodePassword(QString()), OtherHost).runState,
                 QStringLiteral("0"));

        // A minute before the end it still holds, with the same time to try again.
        MoveFailureBack(db, shop, user, 14 * 60);
        QCOMPARE(SignIn(shop, user, right, OtherHost).runState,
                 HeldBack(FailureCount(db, shop, user).value(1).toDateTime()));
        // A further 61 seconds makes 15 minutes and 1 second since the last failure, past the
        // hold, so the right password signs in and the count row is removed.
        MoveFailureBack(db, shop, user, 61);
        const SignInResult after = SignIn(shop, user, right, OtherHost);
        QCOMPARE(after.runState, QStringLiteral("0"));
        QCOMPARE(after.action, QStringLiteral("01,03,"));
        QCOMPARE(FailureCount(db, shop, user), QVariantList());
    }

    // A sign-in forgets the count; after a refusal period has passed, a wrong password starts a new one
    // rather than holding the user back again at once. Refusals before the password is looked at, and
    // a right password from a computer the merchant's lock keeps out, neither count nor forget.
    void theCountStartsAgain()
    {
        FreshDb db;
        AddSignInMerchants(db);
        const QString right = EncodePassword(QStringLiteral("Secret9")),
                      wrong = EncodePassword(QStringLiteral("x"));
        const QString m1 = QStringLiteral("M001"), m4 = QStringLiteral("M004"), user = QStringLiteral("01");
        // Four wrong passwords and then a right one. If the count were not forgotten, the first
        // wrong password afterwards would be the fifth and hold the user back. Instead a full new
        // run of five is needed.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(SignIn(m1, user, wrong, OtherHost).runState, MsgBadUser);
        QCOMPARE(SignIn(m1, user, right, OtherHost).runState, QStringLiteral("0"));
        QCOMPARE(FailureCount(db, m1, user), QVariantList());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(SignIn(m1, user, wrong, OtherHost).runState, MsgBadUser);
        QCOMPARE(SignIn(m1, user, wrong, OtherHost).runState,
                 HeldBack(FailureCount(db, m1, user).value(1).toDateTime()));

        // After exactly 15 minutes the hold is over: the next wrong password answers MsgBadUser
        // and restarts the count at 1 instead of raising it to 6.
        MoveFailureBack(db, m1, user, 15 * 60);
        QCOMPARE(SignIn(m1, user, wrong, OtherHost).runState, MsgBadUser);
        QCOMPARE(FailureCount(db, m1, user).value(0).toInt(), 1);

        // M004 locks sign-in to its known computers.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(SignIn(m4, user, wrong, OtherHost).runState, MsgBadUser);
        // The right password from a locked-out computer is refused for the lock, and the count
        // stays at 3: it is neither cleared nor raised.
        QCOMPARE(SignIn(m4, user, right, OtherHost).runState, MsgHostLocked);
        QCOMPARE(FailureCount(db, m4, user).value(0).toInt(), 3);
        // Pending, blocked and unknown merchants are refused before any password check. The total
        // of 2 rows, M001/01 and M004/01, shows none of them was counted.
        for (const QString &shop : {QStringLiteral("M002"), QStringLiteral("M003"), QStringLiteral("Z999")})
            SignIn(shop, user, wrong, OtherHost);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_LoginFail")).toInt(), 2);
    }

    // A user number the merchant does not have is counted and answered exactly as one it has, under the
    // merchant number as stored and the number without trailing blanks: the answers never tell which
    // user numbers exist. Each number has its own count.
    void unknownUserNumbersAreAnsweredAsKnownOnes()
    {
        FreshDb db;
        AddSignInMerchants(db);
        const QString wrong = EncodePassword(QStringLiteral("x"));
        const QString right = EncodePassword(QStringLiteral("Secret9"));
        // Five wrong passwords and then the right one. For a user who exists, the sixth answer is
        // still the held-back text, because the hold ignores what is typed.
        auto answers = [&](const QString &shopNo, const QString &userNo) {
            QStringList texts;
            for (int i = 0; i < 6; ++i)
                texts << SignIn(shopNo, userNo, i == 5 ? right : wrong, OtherHost).runState;
            return texts;
        };
        const QStringList known = answers(QStringLiteral("M001"), QStringLiteral("01"));
        // Lower-case merchant number and a trailing blank on an unknown user number. The count is
        // then looked up under M001 and 77.
        const QStringList unknown = answers(QStringLiteral("m001"), QStringLiteral("77 "));
        QCOMPARE(known.mid(0, 4), QStringList(4, MsgBadUser));
        QCOMPARE(
            known[4],
            HeldBack(FailureCount(db, QStringLiteral("M001"), QStringLiteral("01")).value(1).toDateTime()));
        // Both runs are seconds apart, so the times to try again may differ by a minute: compare the texts
        // without them.
        static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d"));
        // Times are masked before comparing, because the two runs may fall on either side of a
        // minute boundary.
        QCOMPARE(QString(unknown.join(QLatin1Char('|'))).replace(time, QStringLiteral("hh:mm")),
                 QString(known.join(QLatin1Char('|'))).replace(time, QStringLiteral("hh:mm")));
        const QVariantList count = FailureCount(db, QStringLiteral("M001"), QStringLiteral("77"));
        QCOMPARE(count.value(0).toInt(), 5);
        QCOMPARE(unknown[5], HeldBack(count.value(1).toDateTime()));
        QCOMPARE(db.Scalar(QStringLiteral("SELECT ShopNo FROM Sys_LoginFail WHERE UserNo='77'")).toString(),
                 QStringLiteral("M001"));
        // Another unknown number is not held back by the first one's count.
        QCOMPARE(SignIn(QStringLiteral("M001"), QStringLiteral("78"), wrong, OtherHost).runState, MsgBadUser);
    }

    void signUpCreatesTheMerchantWithItsUser()
    {
        FreshDb db;
        // The expected row shows what a sign-up sets itself: State awaiting review, Users 1, and
        // Locked and Admin read as 0 through ISNULL. The user gets a fixed UserName and the
        // owner's permissions whatever user number is given.
        QCOMPARE(SignUp(QStringLiteral("N100"), QStringLiteral("admin")), QStringLiteral("0"));
        QCOMPARE(
            db.Row(QStringLiteral("SELECT ShopName, AllName, LinkPer, Tel, Address, State, Users, "
                                  "ISNULL(Locked,0), ISNULL(Admin,0) FROM Sys_Shop WHERE ShopNo='N100'")),
            (QStringList{"新申请汽配", "新申请汽车配件有限公司", "林小明", "0755-83561234",
                         "深圳市福田区华强北路1号", "待审核", "1", "0", "0"}));
        const ResultRows users = db.Rows(
            QStringLiteral("SELECT UserNo, UserName, Password, Action FROM Sys_User WHERE ShopNo='N100'"));
        QCOMPARE(int(users.rows.size()), 1);
        QCOMPARE(users.rows[0][0].toString(), QStringLiteral("admin"));
        QCOMPARE(users.rows[0][1].toString(), QStringLiteral("管理员"));
        QCOMPARE(users.rows[0][2].toString(), EncodePassword(QStringLiteral("pass1")));
        QCOMPARE(users.rows[0][3].toString(), QStringLiteral("01,03,04,05,06,"));

        // Awaiting review: the new merchant cannot sign in yet; once online, its user can.
        const QString form = EncodePassword(QStringLiteral("pass1"));
        QCOMPARE(SignIn(QStringLiteral("N100"), QStringLiteral("admin"), form, OtherHost).runState,
                 MsgPending);
        // Only the State change separates the two sign-ins, so the MsgPending refusal comes from
        // the state alone.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET State='已上线' WHERE ShopNo='N100'"));
        QCOMPARE(SignIn(QStringLiteral("N100"), QStringLiteral("admin"), form, OtherHost).runState,
                 QStringLiteral("0"));
    }

    void signUpRefusesATakenNumber_data()
    {
        QTest::addColumn<QString>("shopNo");
        QTest::newRow("same number") << "A001";
        // Taken because the comparison ignores ASCII case. The third row shows the platform
        // administrator's number is refused like any merchant's.
        QTest::newRow("other letter case") << "a001";
        QTest::newRow("platform administrator") << "0000";
    }

    void signUpRefusesATakenNumber()
    {
        QFETCH(QString, shopNo);
        FreshDb db;
        const QString shops =
            QStringLiteral("SELECT ShopNo, State, ShopName, AllName, Users FROM Sys_Shop ORDER BY ShopNo");
        const QString users =
            QStringLiteral("SELECT ShopNo, UserNo, Password, Action FROM Sys_User ORDER BY ShopNo, UserNo");
        // Whole tables are compared before and after, so a refused sign-up must not change any
        // row, not only the one with its own number.
        const ResultRows shopsBefore = db.Rows(shops), usersBefore = db.Rows(users);
        QCOMPARE(SignUp(shopNo, QStringLiteral("07")), MsgShopTaken);
        QCOMPARE(db.Rows(shops).rows, shopsBefore.rows);
        QCOMPARE(db.Rows(users).rows, usersBefore.rows);
    }

    // Both rows or neither: a merchant whose user cannot be written is not left behind.
    void signUpRollsBackWhenTheUserCannotBeWritten()
    {
        FreshDb db;
        // The test expects the refused Sys_User insert to surface as a DbError carrying this text,
        // and the Sys_Shop count below to show the merchant row was undone with it.
        db.RefuseWrites(QStringLiteral("Sys_User"), QStringLiteral("user rows refused"));
        try {
            SignUp(QStringLiteral("N200"));
            QFAIL("the failed insert must raise DbError");
        } catch (const DbError &error) {
            QVERIFY2(error.text().contains(QStringLiteral("user rows refused")), qPrintable(error.text()));
        }
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Shop WHERE ShopNo='N200'")).toInt(), 0);

        // Nothing of the failed call stays open: the next sign-up goes through.
        db.AllowWrites(QStringLiteral("Sys_User"));
        QCOMPARE(SignUp(QStringLiteral("N200")), QStringLiteral("0"));
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='N200'")).toInt(), 1);
    }

    // Deleting a merchant row, as merchant management does, takes its users, computers and stock.
    void deletingAMerchantRemovesItsData()
    {
        FreshDb db;
        const QStringList tables{QStringLiteral("Sys_User"), QStringLiteral("Sys_Login"),
                                 QStringLiteral("Sys_Stock")};
        // The other merchants' counts are kept so the delete can be shown to reach only A001's
        // rows.
        QMap<QString, int> othersBefore;
        for (const QString &table : tables) {
            QVERIFY(
                db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo='A001'").arg(table)).toInt() >
                0);
            othersBefore[table] =
                db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo<>'A001'").arg(table)).toInt();
        }
        // The delete goes through the client's Query with Sys_Shop and ShopNo as update table and
        // key. The user, computer and stock rows must then be removed by the database itself.
        Query shop(&frmData->rdConn);
        OpenQuery(shop, {QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo")},
                  {{QStringLiteral("ShopNo"), QStringLiteral("A001")}});
        shop.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        shop.Delete();
        for (const QString &table : tables) {
            QCOMPARE(
                db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo='A001'").arg(table)).toInt(),
                0);
            QCOMPARE(
                db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo<>'A001'").arg(table)).toInt(),
                othersBefore[table]);
        }
    }

    void textComparisonIgnoresAsciiCase_data()
    {
        QTest::addColumn<QString>("sql");
        // -1 marks a statement that must raise DbError; any other value is the expected scalar.
        QTest::addColumn<int>("expected"); // -1: the statement is refused
        QTest::newRow("merchant number equality")
            << "SELECT COUNT(*) FROM Sys_Shop WHERE ShopNo = 'a001'" << 1;
        QTest::newRow("user key") << "SELECT COUNT(*) FROM Sys_User WHERE ShopNo = 'a002' AND UserNo = '01'"
                                  << 1;
        // Returns 0 only if <> also ignores case: with a case-sensitive comparison, A001's active
        // rows would satisfy both conditions.
        QTest::newRow("stock excludes own merchant in any case")
            << "SELECT COUNT(*) FROM Sys_Stock WHERE State = 1 AND ShopNo <> 'a001' AND ShopNo = 'A001'" << 0;
        // CASE turns any positive count into 1, so the row does not depend on how many NGK rows
        // the database holds.
        QTest::newRow("brand LIKE")
            << "SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END FROM Sys_Stock WHERE Factory LIKE '%ngk%'"
            << 1;
        QTest::newRow("state texts") << "SELECT COUNT(*) FROM Sys_Shop WHERE State = '已屏蔽'" << 1;
        QTest::newRow("duplicate key in other case refused")
            << "INSERT INTO Sys_Shop (ShopNo) VALUES ('a001')" << -1;
        QTest::newRow("duplicate user in other case refused")
            << "INSERT INTO Sys_User (ShopNo, UserNo) VALUES ('a001', '01')" << -1;
    }

    void textComparisonIgnoresAsciiCase()
    {
        QFETCH(QString, sql);
        QFETCH(int, expected);
        FreshDb db;
        // Duplicate keys that differ only in case must be refused, which shows the unique keys use
        // the same case-insensitive comparison.
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(DbError, db.Exec(sql));
            return;
        }
        QCOMPARE(db.Scalar(sql).toInt(), expected);
    }

    // Chinese text that fills each text column the client reads or writes (two GBK bytes a
    // character) comes back whole through the client, in statements, procedure outputs and windows.
    void fullWidthChineseInEveryTextColumn()
    {
        FreshDb db;
        const QString shopNo = Chinese(5, 7); // a merchant number of ten GBK bytes
        const QStringList shopColumns{"ShopName", "AllName", "Address", "LinkPer", "Tel", "Per01",
                                      "Tel01",    "QQ01",    "Per02",   "Tel02",   "QQ02"};
        // Widths are in GBK bytes, two per character, so each column gets width / 2 characters:
        // AllName's 60 gives 30 characters.
        const QList<int> shopWidths{30, 60, 100, 20, 30, 20, 30, 20, 20, 30, 20};
        QMap<QString, QString> shop;
        for (int i = 0; i < shopColumns.size(); ++i)
            shop[shopColumns[i]] = Chinese(shopWidths[i] / 2, i * 11);
        QVariantList values{shopNo};
        for (const QString &column : shopColumns)
            values << shop[column];
        // Twelve placeholders: the merchant number plus the eleven columns, in the order of
        // values. State, Locked, Admin and Users are written as literals.
        db.Exec(QStringLiteral("INSERT INTO Sys_Shop (ShopNo, %1, State, Locked, Admin, Users) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '已上线', 0, 0, 1)")
                    .arg(shopColumns.join(QLatin1Char(','))),
                values);
        // Five characters fill a ten-byte user number and ten characters a twenty-byte name.
        const QString userNo = Chinese(5, 40), userName = Chinese(10, 50);
        AddUser(db, shopNo, userNo, QStringLiteral("Secret9"), QStringLiteral("01,03,04,05,06,"));
        db.Exec(QStringLiteral("UPDATE Sys_User SET UserName=? WHERE ShopNo=?"), {userName, shopNo});
        const QString hostId = Chinese(10, 60), hostName = Chinese(15, 70), lastUser = Chinese(15, 85);
        db.Exec(
            QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser) VALUES (?, ?, ?, ?)"),
            {shopNo, hostId, hostName, lastUser});
        const QStringList stockColumns{"GoodsNo", "OemNo", "GoodsName", "Model",  "Base",
                                       "Factory", "Unit",  "GoodsNoA",  "OemNoA", "MoreNo"};
        // Model and MoreNo are 255 bytes wide: 255 / 2 gives 127 characters, 254 bytes, the most
        // whole characters that fit.
        const QList<int> stockWidths{50, 50, 100, 255, 50, 50, 20, 50, 50, 255};
        QMap<QString, QString> stock;
        for (int i = 0; i < stockColumns.size(); ++i)
            stock[stockColumns[i]] = Chinese(stockWidths[i] / 2, 3 + i * 13);
        values = {shopNo, shop[QStringLiteral("ShopName")]};
        for (const QString &column : stockColumns)
            values << stock[column];
        // Twelve placeholders again: ShopNo, ShopName and the ten stock columns. The four trailing
        // literals make the row active with a quantity and prices.
        db.Exec(
            QStringLiteral("INSERT INTO Sys_Stock (ShopNo, ShopName, %1, Qty, PriceSale, PriceQen, State) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 2, 1, 1)")
                .arg(stockColumns.join(QLatin1Char(','))),
            values);

        // Read by the client's own statements.
        Query q(&frmData->rdConn);
        OpenQuery(q, {QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo")},
                  {{QStringLiteral("ShopNo"), shopNo}});
        QCOMPARE(q.FieldText(QStringLiteral("ShopNo")), shopNo);
        for (const QString &column : shopColumns)
            QCOMPARE(q.FieldText(column), shop[column]);
        OpenQuery(q, {QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo")},
                  {{QStringLiteral("ShopNo"), shopNo}});
        QCOMPARE(FieldTexts(q, 0, {"UserNo", "UserName"}), (QStringList{userNo, userName}));
        OpenQuery(q, {QStringLiteral("SELECT * FROM Sys_Login WHERE ShopNo=:ShopNo ORDER BY HostId")},
                  {{QStringLiteral("ShopNo"), shopNo}});
        QCOMPARE(FieldTexts(q, 0, {"HostId", "HostName", "LastUser"}),
                 (QStringList{hostId, hostName, lastUser}));
        StockConditions conditions;
        // Pieces from the middle of GoodsName and the end of Model, so the search has to match
        // inside full-width text. RecordCount must then be exactly this one row.
        conditions.goodsNo = stock[QStringLiteral("GoodsName")].mid(20, 10);
        conditions.model = stock[QStringLiteral("Model")].right(8);
        const StockStatement search = BuildStockQuery(conditions, 1, QStringLiteral("A001"));
        OpenStockSearch(q, search);
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(FieldTexts(q, 0, {"ShopNo", "ShopName"}),
                 (QStringList{shopNo, shop[QStringLiteral("ShopName")]}));
        // Only GoodsNo to Unit, the first seven stock columns, are compared on the search result.
        for (const QString &column : stockColumns.mid(0, 7))
            QCOMPARE(q.FieldText(column), stock[column]);

        // The sign-in returns both names whole.
        const SignInResult r = SignIn(shopNo, userNo, EncodePassword(QStringLiteral("Secret9")), OtherHost);
        QCOMPARE(r.runState, QStringLiteral("0"));
        QCOMPARE(r.shopName, shop[QStringLiteral("ShopName")]);
        QCOMPARE(r.allName, shop[QStringLiteral("AllName")]);

        // Written back by the client as the merchant information window stores them.
        OpenQuery(q, {QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo")},
                  {{QStringLiteral("ShopNo"), shopNo}});
        q.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        q.Edit();
        // mid(1) leaves ShopName as inserted. Every other column gets new text of the same length
        // from offset 97, so each write still fills the column.
        for (const QString &column : shopColumns.mid(1)) {
            shop[column] = Chinese(shop[column].size(), 97);
            q.SetField(column, shop[column]);
        }
        q.Post();
        QStringList expected;
        for (const QString &column : shopColumns)
            expected << shop[column];
        // The expected list includes the unchanged ShopName, so the whole row written back is
        // checked, not only the edited columns.
        QCOMPARE(db.Row(QStringLiteral("SELECT %1 FROM Sys_Shop WHERE ShopNo=?")
                            .arg(shopColumns.join(QLatin1Char(','))),
                        {shopNo}),
                 expected);

        // Shown in merchant management and in the stock browser.
        SetSignedIn(QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
        TfrmShop management;
        management.resize(900, 500);
        int row = -1;
        // The row is found by ShopNo, since its position in the window depends on the window's own
        // ordering.
        for (int i = 0; i < management.rdShop.RecordCount(); ++i)
            if (management.rdShop.Value(i, management.rdShop.FieldIndex(QStringLiteral("ShopNo"))) == shopNo)
                row = i;
        QVERIFY(row >= 0);
        GridModel *model = management.grdShop->Model();
        QCOMPARE(model->CellText(row, model->ColumnOfField(QStringLiteral("ShopName"))),
                 shop[QStringLiteral("ShopName")]);
        QCOMPARE(model->CellText(row, model->ColumnOfField(QStringLiteral("AllName"))),
                 shop[QStringLiteral("AllName")]);
        // Scrolled to and selected so the saved image shows the full-width row.
        management.grdShop->View()->scrollTo(model->index(row, 0));
        management.grdShop->View()->selectRow(row);
        GrabToPng(&management, OnSqlServer() ? QStringLiteral("conformance-management-sqlserver")
                                             : QStringLiteral("conformance-management-embedded"));

        TfrmStock browser;
        browser.resize(1100, 400);
        // The browser opens the same statement as the search above, so row 0 is the one matching
        // row.
        OpenStockSearch(browser.rdStock, search);
        model = browser.grdStock->Model();
        QCOMPARE(model->CellText(0, model->ColumnOfField(QStringLiteral("GoodsName"))),
                 stock[QStringLiteral("GoodsName")]);
        QCOMPARE(model->CellText(0, model->ColumnOfField(QStringLiteral("Model"))),
                 stock[QStringLiteral("Model")]);
        GrabToPng(&browser, OnSqlServer() ? QStringLiteral("conformance-stock-sqlserver")
                                          : QStringLiteral("conformance-stock-embedded"));
    }

    // Text of any length goes to the engine and comes back whole, in several pieces where it must.
    void longTextRoundTrip()
    {
        FreshDb db;
        // 9000 characters wrap the pool many times. The ASCII end marker makes a loss at the tail
        // show up in the comparison.
        const QString text = Chinese(9000) + QStringLiteral("end");
        ResultRows rows;
        // Bound as a parameter on the client's connection rather than written into the statement
        // text.
        frmData->rdConn.Run(QStringLiteral("SELECT ? AS t"), {text}, &rows);
        QCOMPARE(rows.rows.at(0).at(0).toString(), text);
    }

    // The same search on the same rows gives the same rows from either engine, in the same order
    // where the sort key has no ties: the embedded demo against the server's copy of it.
    void stockSearchSameOnBothEngines_data()
    {
        QTest::addColumn<StockConditions>("conditions");
        auto add = [](const char *name, const char *goodsNo, const char *model = "", const char *factory = "",
                      const char *base = "") {
            StockConditions c;
            c.goodsNo = QString::fromUtf8(goodsNo);
            c.model = QString::fromUtf8(model);
            c.factory = QString::fromUtf8(factory);
            c.base = QString::fromUtf8(base);
            QTest::newRow(name) << c;
        };
        add("common part name", "刹车片");
        add("name and model", "滤清器", "朗逸");
        add("brand only", "", "", "博世");
        add("origin and brand", "", "", "NGK", "日本");
        add("brand in lower case", "", "", "ngk");
        add("model only", "", "丰田");
        add("every condition", "机油", "大众", "曼", "德国");
        add("part-number fragment", "-1");
        add("user wildcard _", "刹_片");
        add("user wildcard %", "前%片");
        add("nothing found", "没有这种配件");
    }

    void stockSearchSameOnBothEngines()
    {
        QFETCH(StockConditions, conditions);
        // Only the server pass has both engines at hand: FreshDb gives the server, and
        // OpenEmbeddedDemo a demo file in a temporary directory.
        if (!OnSqlServer())
            QSKIP("compares the embedded engine with a T-SQL server: runs in the server pass");
        FreshDb server;
        QTemporaryDir dir;
        Connection embedded;
        OpenEmbeddedDemo(embedded, dir);
        // Order -1 runs without a sort key; 0 to StockOrderCount - 1 cover every sort the search
        // offers.
        for (int order = -1; order < StockOrderCount; ++order) {
            const SearchResult a = RunSearch(embedded, conditions, order);
            const SearchResult b = RunSearch(frmData->rdConn, conditions, order);
            const QString where = QStringLiteral("order %1").arg(order);
            QCOMPARE(b.rows.size(), a.rows.size());
            if (order < 0) {
                // No order: the same rows when all of them fit under the cap.
                if (a.rows.size() < 200) {
                    auto sorted = [](QList<QStringList> rows) {
                        std::sort(rows.begin(), rows.end());
                        return rows;
                    };
                    QVERIFY2(sorted(a.rows) == sorted(b.rows), qPrintable(where));
                }
                continue;
            }
            // Rows whose sort keys tie may come in any order: compare run by run of equal keys. At
            // the cap, the last run may be cut differently.
            const QStringList keys =
                StockOrderBy(order).mid(QStringLiteral(" ORDER BY ").size()).split(QLatin1Char(','));
            // Must list the columns in the order RunSearch returns them, since keys are turned
            // into cell positions through indexOf.
            const QStringList fields{"ShopNo", "ShopName", "GoodsNo", "OemNo", "GoodsName", "Model",
                                     "Base",   "Factory",  "Unit",    "Qty",   "PriceSale", "PriceQen"};
            auto sameKey = [&](const QStringList &x, const QStringList &y) {
                for (const QString &key : keys) {
                    const int c = int(fields.indexOf(key));
                    // Ties are judged with ChineseOrder::Compare rather than QString equality, so
                    // texts that compare equal under that comparison fall into one run.
                    if (ChineseOrder::Compare(x[c], y[c]) != 0) return false;
                }
                return true;
            };
            // Splits engine A's rows into runs of equal keys, e.g. keys a, a, b give rows 0 to 1
            // and row 2. Engine B's rows at the same positions are compared with each run.
            for (int start = 0; start < a.rows.size();) {
                int end = start + 1;
                while (end < a.rows.size() && sameKey(a.rows[end], a.rows[start]))
                    ++end;
                // At 200 rows the final run may continue past the cap differently on each engine,
                // so it is skipped.
                if (end == a.rows.size() && a.rows.size() == 200) break;
                QList<QStringList> runA = a.rows.mid(start, end - start),
                                   runB = b.rows.mid(start, end - start);
                // Both runs are sorted as plain string lists, so only their order within the run
                // is ignored.
                std::sort(runA.begin(), runA.end());
                std::sort(runB.begin(), runB.end());
                QVERIFY2(runA == runB, qPrintable(QStringLiteral("%1, rows %2 to %3: %4 / %5")
                                                      .arg(where)
                                                      .arg(start)
                                                      .arg(end - 1)
                                                      .arg(runA.first().join(QLatin1Char('|')),
                                                           runB.first().join(QLatin1Char('|')))));
                start = end;
            }
        }
    }

    // A statement that waits for rows another user holds ends, after the statement timeout, with a
    // clear message; the connection works again afterwards.
    void statementWaitingOnHeldRowsTimesOut()
    {
        FreshDb db;
        // One second keeps the test short. The elapsed check below allows up to 15 seconds.
        frmData->rdConn.StatementTimeoutSeconds = 1;
        Query lock(&frmData->rdConn);
        lock.SQL << QStringLiteral("UPDATE Sys_Shop SET Locked=:Locked WHERE ShopNo=:ShopNo");
        lock.SetParamBool(QStringLiteral("Locked"), true);
        lock.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        {
            // The other connection holds the row inside this block. Leaving the block without
            // Commit ends its transaction, and the final check expects Tel back at its seeded
            // value.
            DbTransaction other(db.Other());
            db.Exec(QStringLiteral("UPDATE Sys_Shop SET Tel='held' WHERE ShopNo='A001'"));
            QElapsedTimer timer;
            timer.start();
            try {
                lock.ExecSQL();
                QFAIL("the statement did not wait for the held row");
            } catch (const DbError &e) {
                // The statement must end as a timeout, with the same text DbError::Timeout builds
                // for one second.
                QCOMPARE(e.kind(), DbError::Kind::Timeout);
                QCOMPARE(e.text(), DbError::Timeout(1).text());
            }
            QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        }
        // The row is free again and the same Query runs on the same connection, showing the
        // timeout left it usable.
        lock.ExecSQL();
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A001'")).toInt(), 1);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Tel FROM Sys_Shop WHERE ShopNo='A001'")).toString(),
                 QStringLiteral("020-86123456")); // the other user's change was rolled back
    }

    // The login timeout limits reaching the server, not the statements: one that waits longer for
    // a row another user releases still succeeds.
    void statementMayOutlastTheLoginTimeout()
    {
        FreshDb db;
        // Login timeout 1 s and statement timeout 30 s. The other user holds the row for 2.5 s,
        // longer than the login timeout but well inside the statement timeout.
        frmData->rdConn.LoginTimeoutSeconds = 1;
        frmData->rdConn.StatementTimeoutSeconds = 30;
        frmData->rdConn.Open();
        // The main thread waits on this promise until the row is held. The catch below also sets
        // it if the thread fails before signalling, so the wait always ends.
        std::promise<void> held;
        QString failure;
        const QString path = frmData->rdConn.EmbeddedPath();
        std::thread other([&] {
            // The other user works on a connection of its own thread, as another program would.
            bool signalled = false;
            try {
                Connection connection;
                // A connection of the thread's own, configured for the engine in use, so it
                // competes with frmData's connection like a second program.
                if (OnSqlServer())
                    TestServerDb::Instance().Db().ConfigureAdmin(connection);
                else
                    connection.SetEmbeddedPath(path);
                DbTransaction transaction(connection);
                connection.Run(QStringLiteral("UPDATE Sys_Shop SET Tel='held' WHERE ShopNo='A001'"), {});
                held.set_value();
                signalled = true;
                // Holds the row for 2500 ms before committing. The main thread's update must wait
                // for most of that, hence the 1500 ms lower bound below.
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                transaction.Commit();
            } catch (const DbError &e) {
                failure = e.text();
                if (!signalled) held.set_value();
            }
        });
        held.get_future().wait();
        QElapsedTimer timer;
        timer.start();
        Query lock(&frmData->rdConn);
        lock.SQL << QStringLiteral("UPDATE Sys_Shop SET Locked=:Locked WHERE ShopNo=:ShopNo");
        lock.SetParamBool(QStringLiteral("Locked"), true);
        lock.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        try {
            lock.ExecSQL();
        } catch (const DbError &e) {
            // Joined before QFAIL returns from the test: destroying a std::thread that is still
            // joinable calls std::terminate.
            other.join();
            QFAIL(qPrintable(e.text()));
        }
        other.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
        // Tel holds the other user's committed value and Locked this statement's value, so both
        // updates took effect in turn.
        QCOMPARE(db.Row(QStringLiteral("SELECT Tel, Locked FROM Sys_Shop WHERE ShopNo='A001'")),
                 (QStringList{"held", "1"}));
    }

    // The operator may run the scripts again: nothing is lost, the client keeps its rights, and
    // signs in and signs up as before.
    void schemaAndProceduresRunAgain()
    {
        FreshDb db;
        // Runs the schema and procedure scripts again over the live database. The checks that
        // follow expect the data, the client's rights and both procedures to survive.
        if (OnSqlServer()) {
            Connection &admin = db.Other();
            ServerDb::RunScript(admin, QStringLiteral("01_schema.sql"));
            ServerDb::RunScript(admin, QStringLiteral("02_procedures.sql"));
        } else {
            QSqlDatabase file = db.Other().EmbeddedDb();
            EmbeddedServer::CreateSchema(file);
        }
        // The stock rows already present must still be there after the scripts run again.
        QVERIFY(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock")).toInt() > 20000);
        QCOMPARE(SignIn(QStringLiteral("A001"), QStringLiteral("01"),
                        EncodePassword(QStringLiteral("123456")), OtherHost)
                     .runState,
                 QStringLiteral("0"));
        QCOMPARE(SignUp(QStringLiteral("N300")), QStringLiteral("0"));
    }

    // The client binds a procedure's parameters in the order the server declares them, so a
    // database that declares them otherwise works as well.
    void procedureParametersInTheServersOrder()
    {
        // On the embedded engine parameters are matched by name, so the order a procedure declares
        // has nothing to test.
        if (!OnSqlServer()) QSKIP("the embedded procedures take their parameters by name");
        FreshDb db;
        // Dropped and made again by the script, which then grants it to the client again. (Some
        // engines cannot alter a procedure's parameter list in place.)
        bool reinstated = false;
        // Sets the flag first, so the scope guard does not drop and recreate the procedure a
        // second time after an explicit call.
        auto reinstate = [&] {
            reinstated = true;
            db.Exec(QStringLiteral("DROP PROCEDURE dbo.Sp_Sys_Reg"));
            ServerDb::RunScript(db.Other(), QStringLiteral("02_procedures.sql"));
        };
        // Runs when the test returns for any reason, including a failed QCOMPARE. It catches
        // DbError so no exception leaves the guard's destructor.
        const auto restore = qScopeGuard([&] {
            try {
                if (!reinstated) reinstate();
            } catch (const DbError &e) {
                qWarning("could not put Sp_Sys_Reg back: %s", qPrintable(e.text()));
            }
        });
        db.Exec(QStringLiteral("DROP PROCEDURE dbo.Sp_Sys_Reg"));
        // Declares the parameters in reverse order and returns them joined with '|'. Each position
        // in the text shows which value arrived in which parameter; values bound by the client's
        // own order instead of the declared one would appear shifted.
        db.Exec(QStringLiteral(
            "CREATE PROCEDURE dbo.Sp_Sys_Reg @RunState VARCHAR(1000) OUTPUT, @Password VARCHAR(250), "
            "@UserNo VARCHAR(50), @Address VARCHAR(300), @Tel VARCHAR(100), @LinkPer VARCHAR(100), "
            "@AllName VARCHAR(200), @ShopName VARCHAR(100), @ShopNo VARCHAR(50) AS "
            "SET @RunState = @ShopNo + '|' + @ShopName + '|' + @AllName + '|' + @LinkPer + '|' + @Tel + '|' "
            "+ "
            "@Address + '|' + @UserNo + '|' + @Password"));
        // The new procedure is granted to the client's login so SignUp may call it.
        db.Exec(QStringLiteral("GRANT EXECUTE ON dbo.Sp_Sys_Reg TO QenClient"));
        const QString runState = SignUp(QStringLiteral("N400"), QStringLiteral("07"));
        // The expected text lists the values under their parameter names, so it matches only if
        // every value reached the parameter of that name.
        QCOMPARE(runState,
                 QStringList({"N400", "新申请汽配", "新申请汽车配件有限公司", "林小明", "0755-83561234",
                              "深圳市福田区华强北路1号", "07", EncodePassword(QStringLiteral("pass1"))})
                     .join(QLatin1Char('|')));
        // Puts the script's procedure back explicitly, so the last sign-up runs the real
        // Sp_Sys_Reg and answers 0.
        reinstate();
        QCOMPARE(SignUp(QStringLiteral("N400")),
                 QStringLiteral("0")); // the script's procedure, granted again
    }
};

QEN_TEST_MAIN(TestConformance)
#include "test_conformance.moc"
