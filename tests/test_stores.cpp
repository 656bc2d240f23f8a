// The statements the windows send, through their stores and without any window, on either engine:
// each statement's text exactly as the alliance database expects it, and what it reads or writes.
#include "fixture/Database.h"
#include "foundation/db/Query.h"
#include "stores/LoginHostStore.h"
#include "stores/MerchantStore.h"
#include "stores/StockStore.h"
#include "stores/UserStore.h"

namespace {

// Returns one field's value from every row of an opened query, as text and in the query's row
// order. A query with no records gives an empty list, which is why merchantLists also checks
// RecordCount separately.
QStringList Column(const Query &q, const QString &field)
{
    QStringList values;
    for (int row = 0; row < q.RecordCount(); ++row)
        values << q.Value(row, q.FieldIndex(field)).toString();
    return values;
}

} // namespace

// Registers the listing enum with Qt's metatype system so that QTest::addColumn and QFETCH can
// carry it as a data column.
Q_DECLARE_METATYPE(MerchantStore::Listing)

class TestStores : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a listing with the exact statement the store must send and with the state
    // every returned row must have. Only AsStored has no ORDER BY, so merchantLists skips the sort
    // check for that row alone.
    void merchantLists_data()
    {
        QTest::addColumn<MerchantStore::Listing>("listing");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("state"); // every row's state, or empty for any
        QTest::newRow("as stored") << MerchantStore::Listing::AsStored << "SELECT * FROM Sys_Shop"
                                   << "";
        QTest::newRow("by number") << MerchantStore::Listing::ByNumber
                                   << "SELECT * FROM Sys_Shop ORDER BY ShopNo"
                                   << "";
        QTest::newRow("pending") << MerchantStore::Listing::Pending
                                 << "SELECT * FROM Sys_Shop WHERE State='待审核' ORDER BY ShopNo"
                                 << "待审核";
        QTest::newRow("online") << MerchantStore::Listing::Online
                                << "SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo"
                                << "已上线";
        QTest::newRow("blocked") << MerchantStore::Listing::Blocked
                                 << "SELECT * FROM Sys_Shop WHERE State='已屏蔽' ORDER BY ShopNo"
                                 << "已屏蔽";
    }

    void merchantLists()
    {
        QFETCH(MerchantStore::Listing, listing);
        QFETCH(QString, statement);
        QFETCH(QString, state);
        FreshDb db;
        Query list(&frmData->rdConn);
        MerchantStore::OpenList(list, listing);
        // The statement text must match character for character, including the quoted state
        // literal and the clause order.
        QCOMPARE(list.StatementText(), statement);
        // The expected count comes from a separate COUNT(*) that binds the state as a parameter.
        // For example, Pending counts with "SELECT COUNT(*) FROM Sys_Shop WHERE State=?" and the
        // pending state bound. An empty state leaves both the clause and the values empty, so the
        // whole table is counted.
        const QString where = state.isEmpty() ? QString() : QStringLiteral(" WHERE State=?");
        const QVariantList values = state.isEmpty() ? QVariantList() : QVariantList{state};
        QCOMPARE(list.RecordCount(),
                 db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Shop") + where, values).toInt());
        // Without rows in the fixture, the equal counts and the state check below would pass
        // vacuously.
        QVERIFY(list.RecordCount() > 0);
        // After duplicates are removed, the column is a one-entry list equal to the state only if
        // every row carries exactly that state.
        if (!state.isEmpty()) {
            QStringList states = Column(list, QStringLiteral("State"));
            states.removeDuplicates();
            QCOMPARE(states, QStringList{state});
        }
        // The test sorts a copy of the ShopNo column with QString's operator< and compares it with
        // the column, so the database order must agree with plain code-unit order for these
        // numbers.
        if (listing != MerchantStore::Listing::AsStored) {
            const QStringList numbers = Column(list, QStringLiteral("ShopNo"));
            QStringList sorted = numbers;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(numbers, sorted);
        }
    }

    // OpenDirectory sends the same statement as Listing::Online. Its record count is kept as the
    // upper bound for the wildcard search further down.
    void directory()
    {
        FreshDb db;
        Query list(&frmData->rdConn);
        MerchantStore::OpenDirectory(list);
        QCOMPARE(list.StatementText(),
                 QStringLiteral("SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo"));
        const int online = list.RecordCount();
        // A telephone fragment, the user's own wildcard and a text nobody has.
        MerchantStore::SearchDirectory(list, QStringLiteral("0571"));
        // The telephone fragment matches a single merchant, which shows that telephone columns are
        // searched as well as names.
        QCOMPARE(Column(list, QStringLiteral("ShopNo")), QStringList{"A006"});
        // After a search the statement holds three SQL lines, and Tel02 is bound with the fragment
        // wrapped in % on both sides, so the match is a substring match anywhere in the field.
        QCOMPARE(list.SQL.size(), 3);
        QCOMPARE(list.Param(QStringLiteral("Tel02")).toString(), QStringLiteral("%0571%"));
        // A % typed by the user is kept inside the pattern and acts as a wildcard between the two
        // parts. It must match more than one merchant but fewer than all online ones.
        MerchantStore::SearchDirectory(list, QStringLiteral("汽%公司"));
        QVERIFY(list.RecordCount() > 1 && list.RecordCount() < online);
        MerchantStore::SearchDirectory(list, QStringLiteral("没有这家"));
        // A text that no merchant has gives an empty result rather than an error.
        QCOMPARE(list.RecordCount(), 0);
    }

    void merchantFlags()
    {
        FreshDb db;
        // rdPublic serves as a shared scratch query for the single-value checks and updates. It is
        // reused from call to call, so each store call must reopen it rather than rely on what it
        // held before.
        Query &scratch = frmData->rdPublic;
        QVERIFY(MerchantStore::IsAdministrator(scratch, QStringLiteral("0000")));
        QVERIFY(!MerchantStore::IsAdministrator(scratch, QStringLiteral("A001")));
        // A merchant number that does not exist reads as not administrator; the call does not
        // fail.
        QVERIFY(!MerchantStore::IsAdministrator(scratch, QStringLiteral("Z999"))); // no such merchant
        // NULL in Admin and in Locked must both read as false.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Admin=NULL, Locked=NULL WHERE ShopNo='A002'"));
        QVERIFY(!MerchantStore::IsAdministrator(scratch, QStringLiteral("A002")));
        QVERIFY(!MerchantStore::IsLocked(scratch, QStringLiteral("A002")));
        MerchantStore::SetLocked(scratch, QStringLiteral("a002"), true); // the number in any case
        QVERIFY(MerchantStore::IsLocked(scratch, QStringLiteral("A002")));
        // Locking stores the integer 1, checked directly in the table and not only through
        // IsLocked.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A002'")).toInt(), 1);
        MerchantStore::SetLocked(scratch, QStringLiteral("A002"), false);
        QVERIFY(!MerchantStore::IsLocked(scratch, QStringLiteral("A002")));

        Query one(&frmData->rdConn);
        MerchantStore::OpenMerchant(one, QStringLiteral("A001"));
        // A single merchant is fetched through a named parameter, not by splicing the number into
        // the text. FieldText then reads from the record the query is on.
        QCOMPARE(one.StatementText(), QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo"));
        QCOMPARE(one.FieldText(QStringLiteral("AllName")), QStringLiteral("广州市骏达汽车配件有限公司"));
    }

    void usersAndTheirNumbers()
    {
        FreshDb db;
        Query list(&frmData->rdConn);
        UserStore::OpenUsers(list, QStringLiteral("A001"));
        QCOMPARE(list.StatementText(),
                 QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo"));
        // Only the users of A001 come back, sorted by UserNo.
        QCOMPARE(Column(list, QStringLiteral("UserNo")), (QStringList{"01", "02"}));
        Query &scratch = frmData->rdPublic;
        QVERIFY(UserStore::UserNoTaken(scratch, QStringLiteral("A001"), QStringLiteral("02")));
        QVERIFY(UserStore::UserNoTaken(scratch, QStringLiteral("a001"),
                                       QStringLiteral("02"))); // as the key compares
        QVERIFY(!UserStore::UserNoTaken(scratch, QStringLiteral("A001"), QStringLiteral("03")));
        // The optional fourth argument is a number to leave out of the check. When a user whose
        // own number is 02 is edited, 02 does not count as taken. When user 01 is edited and given
        // 02, it does count as taken.
        QVERIFY(!UserStore::UserNoTaken(scratch, QStringLiteral("A001"), QStringLiteral("02"),
                                        QStringLiteral("02")));
        QVERIFY(UserStore::UserNoTaken(scratch, QStringLiteral("A001"), QStringLiteral("02"),
                                       QStringLiteral("01")));

        Query hosts(&frmData->rdConn);
        LoginHostStore::OpenHosts(hosts, QStringLiteral("A001"));
        QCOMPARE(hosts.StatementText(),
                 QStringLiteral("SELECT * FROM Sys_Login WHERE ShopNo=:ShopNo ORDER BY HostId"));
        // The two host ids come back in text order, because the statement ends with ORDER BY
        // HostId.
        QCOMPARE(Column(hosts, QStringLiteral("HostId")),
                 (QStringList{"178BFBFF00A50F00", "BFEBFBFF000906EA"}));
    }

    void passwordForms()
    {
        FreshDb db;
        Query &scratch = frmData->rdPublic;
        // The stored form equals EncodePassword applied to the plain password. An unknown user
        // gives nullopt rather than an empty form.
        QCOMPARE(UserStore::PasswordForm(scratch, QStringLiteral("A001"), QStringLiteral("01")),
                 std::optional(EncodePassword(QStringLiteral("123456"))));
        QCOMPARE(UserStore::PasswordForm(scratch, QStringLiteral("A001"), QStringLiteral("99")),
                 std::nullopt);
        // The call returns true once a row has been updated. The statement text, including its
        // double space before WHERE, is compared exactly afterwards.
        QVERIFY(UserStore::SetPasswordForm(scratch, QStringLiteral("A001"), QStringLiteral("01"),
                                           EncodePassword(QStringLiteral("new"))));
        QCOMPARE(scratch.StatementText(),
                 QStringLiteral(
                     "UPDATE Sys_User SET PassWord=:PassWord  WHERE ShopNo=:ShopNo AND UserNo=:UserNo"));
        // Signing in through the procedure with the new plain password must yield the text 0 once
        // trimmed. This shows that the form written by SetPasswordForm is the one the procedure
        // checks against.
        QCOMPARE(TrimText(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("01"),
                                                 QStringLiteral("new"))),
                 QStringLiteral("0"));
        // No row matches user 99, so the update reports false. "{}" is the form ToQuotedLiteral
        // gives for no bytes.
        QVERIFY(!UserStore::SetPasswordForm(scratch, QStringLiteral("A001"), QStringLiteral("99"),
                                            QStringLiteral("{}")));
    }

    void stockVisibility()
    {
        FreshDb db;
        const QString visible =
            QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo='A002' AND State=1");
        const QString others =
            QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo<>'A002' AND State=1");
        // All of A002's stock rows are counted whatever their state. Showing the stock must
        // therefore set State=1 on every one of them, and hiding it must leave none at 1.
        const int rows =
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo='A002'")).toInt();
        const int othersVisible = db.Scalar(others).toInt();
        StockStore::SetVisible(frmData->rdPublic, QStringLiteral("A002"), false);
        QCOMPARE(db.Scalar(visible).toInt(), 0);
        StockStore::SetVisible(frmData->rdPublic, QStringLiteral("A002"), true);
        QCOMPARE(db.Scalar(visible).toInt(), rows);
        // Other merchants' visible rows stay exactly as many as before, so SetVisible touches one
        // merchant only.
        QCOMPARE(db.Scalar(others).toInt(), othersVisible);

        Query browser(&frmData->rdConn);
        StockStore::PrepareBrowser(browser);
        // The browser statement is a fixed column list with no WHERE clause. Only its text is
        // checked; no rows are read.
        QCOMPARE(browser.StatementText(),
                 QStringLiteral("SELECT ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,"
                                "Factory,Unit,Qty,PriceSale,PriceQen FROM Sys_Stock"));
    }
};

QEN_UNIT_TEST_MAIN(TestStores)
#include "test_stores.moc"
