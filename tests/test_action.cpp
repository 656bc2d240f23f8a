// Users, permissions and login hosts: the users dialog and the user editor on the embedded database.
#include "foundation/ui/DBGrid.h"
#include "foundation/untPublic.h"
#include "merchants/untAction.h"
#include "merchants/untActionEdit.h"
#include "shell/untMain.h"
#include "signin/untPassword.h"
#include "tests/fixture/Fixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

namespace {

using Kind = MessagePresenter::Kind;

// The users dialog held in frmAction, as the shell holds it while it runs.
struct ActionDialog {
    // The dialog is built before the constructor body runs, so frmAction points to it only once
    // its construction is finished. The destructor clears the pointer so that no later test
    // reaches a destroyed dialog.
    TfrmAction dlg;
    ActionDialog() { frmAction = &dlg; }
    ~ActionDialog() { frmAction = nullptr; }
};

// Runs body on the user editor once it is shown modally by start (btnAddClick, btnEditClick, a
// double click). Returns whether the editor was still open when body returned; it is then
// cancelled so that start returns.
bool WithEditor(const std::function<void()> &start, const std::function<void(TfrmActionEdit &)> &body)
{
    // stillOpen reports the editor's state after body; ran records whether body ran at all, for
    // the warning below.
    bool stillOpen = false;
    bool ran = false;
    QTimer timer; // dies with this call, so a body never outlives its test
    timer.setSingleShot(true);
    // A zero interval fires on the first pass of an event loop, which is the modal loop that start
    // enters while the editor is shown.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TfrmActionEdit *editor = frmActionEdit;
        // If the editor is not visible when the timer fires, body is skipped for good, since the
        // timer is single shot, and the warning below reports it.
        if (!editor || !editor->isVisible()) return;
        ran = true;
        body(*editor);
        // body may already have closed the editor by an accepted OK. Otherwise Cancel ends the
        // modal loop, so start returns instead of blocking the test.
        if (frmActionEdit && frmActionEdit->isVisible()) {
            stillOpen = true;
            frmActionEdit->btnCancel->click();
        }
    });
    timer.start();
    start();
    // ran also stays false when start returned without showing an editor while the timer could
    // fire.
    if (!ran) qWarning("the user editor was not shown");
    return stillOpen;
}

// Replaces an edit's text as typed, so that the bound field follows.
void Retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // Select-all and then Backspace clear the edit through key events, so its own change handling
    // updates the bound field as a user's typing would.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // An empty text leaves the edit cleared.
    if (!text.isEmpty()) TypeText(edit, text);
}

// Selects a row of a grid by the value of its first column.
bool SelectRow(Query &list, const QString &field, const QString &value)
{
    for (int row = 0; row < list.RecordCount(); ++row) {
        // Moving the list's current row is the selection. On a miss, the last row stays current
        // and the function returns false.
        list.MoveTo(row);
        if (list.FieldText(field) == value) return true;
    }
    return false;
}

int UserCount(FreshDb &db, const QString &shopNo)
{
    // Counts the merchant's users straight from the database, apart from the dialog's list.
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo=?"), {shopNo}).toInt();
}

QVariant UserColumn(FreshDb &db, const QString &column, const QString &shopNo, const QString &userNo)
{
    // The column is spliced into the text, so passing COUNT(*) gives 1 or 0 for whether the user
    // exists.
    return db.Scalar(QStringLiteral("SELECT %1 FROM Sys_User WHERE ShopNo=? AND UserNo=?").arg(column),
                     {shopNo, userNo});
}

} // namespace

class TestAction : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Messages().Clear();
        // Every test starts as user 01 of merchant A001, whose codes do not include 02.
        SetSignedIn(QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("01,03,04,05,06,"));
    }

    void opensOnUsersPageWithTheMerchantsRows()
    {
        FreshDb db;
        ActionDialog a;
        TfrmAction &dlg = a.dlg;
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("用户权限"));
        QCOMPARE(dlg.pgEdit->currentIndex(), 0);
        QCOMPARE(dlg.pgEdit->tabText(0), QStringLiteral("用户管理"));
        QCOMPARE(dlg.pgEdit->tabText(1), QStringLiteral("登录管理"));
        // The list holds exactly A001's users and starts on its first row, user 01.
        QCOMPARE(dlg.rdUser.RecordCount(), UserCount(db, QStringLiteral("A001")));
        QCOMPARE(dlg.rdUser.RecNo(), 0);
        QCOMPARE(dlg.rdUser.FieldText(QStringLiteral("UserNo")), QStringLiteral("01"));
        QCOMPARE(dlg.rdLogin.RecordCount(), 2); // only A001's computers
        QCOMPARE(dlg.rdLogin.FieldText(QStringLiteral("HostId")), QStringLiteral("178BFBFF00A50F00"));

        // Expected pixel widths of the user grid's two columns and the host grid's four.
        const QList<int> userWidths{90, 150}, hostWidths{120, 120, 145, 140};
        for (int c = 0; c < userWidths.size(); ++c)
            QCOMPARE(dlg.grdUser->View()->columnWidth(c), userWidths[c]);
        for (int c = 0; c < hostWidths.size(); ++c)
            QCOMPARE(dlg.grdLogin->View()->columnWidth(c), hostWidths[c]);
        QCOMPARE(dlg.grdUser->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("用户名称"));
        // The host grid shows the last sign-in time down to the second.
        QCOMPARE(dlg.grdLogin->Model()->CellText(0, 3), QStringLiteral("2024-03-16 14:30:08"));

        dlg.show();
        // On the hosts page only the cancel button stays visible; the user buttons come back with
        // the users page.
        dlg.pgEdit->setCurrentIndex(1);
        for (QPushButton *b : {dlg.btnAdd, dlg.btnEdit, dlg.btnDel})
            QVERIFY(!b->isVisible());
        QVERIFY(dlg.btnCancel->isVisible());
        GrabToPng(&dlg, QStringLiteral("action_hosts"));
        dlg.pgEdit->setCurrentIndex(0);
        for (QPushButton *b : {dlg.btnAdd, dlg.btnEdit, dlg.btnDel, dlg.btnCancel})
            QVERIFY(b->isVisible());
        GrabToPng(&dlg, QStringLiteral("action_users"));

        QTest::keyClick(&dlg, Qt::Key_Escape); // "返回" closes both lists
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.rdUser.Active());
        QVERIFY(!dlg.rdLogin.Active());
    }

    void deleteUser_data()
    {
        // Columns: the signed-in user, the row to delete, the answer to the question, whether the
        // question was asked, and whether the row went.
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("the signed-in user") << "01"
                                            << "01" << true << false << false;
        QTest::newRow("another user, yes") << "01"
                                           << "02" << true << true << true;
        QTest::newRow("another user, no") << "01"
                                          << "02" << false << true << false;
        // Sign-in matches numbers without letter case; the guard must see the same user.
        QTest::newRow("signed in with other letter case") << "XY"
                                                          << "xy" << true << false << false;
    }
    void deleteUser()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, target);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, deleted);
        FreshDb db;
        // A lower-case number for A001, so the last row can sign in as "XY" and try to delete
        // "xy".
        db.Exec(QStringLiteral("INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) "
                               "VALUES ('A001', 'xy', '小杨', '', '01,')"));
        // Replaces the user number that init signed in with.
        SysSet.UserNo = signedIn;
        const int before = UserCount(db, QStringLiteral("A001"));
        ActionDialog a;
        QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), target));
        // The next question receives the queued answer; when the guard refuses first, the answer
        // is never used.
        Messages().answers = {answer};
        // The click runs the guard, then the question, then the deletion.
        a.dlg.btnDel->click();

        if (asked) {
            QCOMPARE(Messages().Count(), 1);
            QCOMPARE(Messages().LastKind(), Kind::Ask);
            QCOMPARE(Messages().LastText(), QStringLiteral("确认要删除当前用户吗?"));
        } else {
            QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("对不起,禁止删除当前登录用户!")});
            QCOMPARE(Messages().LastKind(), Kind::Info);
        }
        // The database and the list both shrink by one, and only when the row was deleted.
        QCOMPARE(UserCount(db, QStringLiteral("A001")), before - (deleted ? 1 : 0));
        QCOMPARE(a.dlg.rdUser.RecordCount(), before - (deleted ? 1 : 0));
        // COUNT(*) for the target shows whether that exact row is still stored.
        QCOMPARE(UserColumn(db, QStringLiteral("COUNT(*)"), QStringLiteral("A001"), target).toInt(),
                 deleted ? 0 : 1);
    }

    void deleteHost_data()
    {
        QTest::addColumn<bool>("thisComputer");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("this computer") << true << true << false;
        QTest::newRow("another computer, yes") << false << true << true;
        QTest::newRow("another computer, no") << false << false << false;
    }
    void deleteHost()
    {
        QFETCH(bool, thisComputer);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        FreshDb db;
        // This computer's identity is inserted again under A001, so exactly one row for it exists
        // whatever the fixture held.
        const QString here = HostIdentity();
        db.Exec(QStringLiteral("DELETE FROM Sys_Login WHERE HostId=?"), {here});
        db.Exec(QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser, LastDate) "
                               "VALUES ('A001', ?, 'HERE', '01', '2024-04-01 10:00:00')"),
                {here});
        // The other computer is one of the fixture's two A001 hosts.
        const QString target = thisComputer ? here : QStringLiteral("BFEBFBFF000906EA");
        ActionDialog a;
        QVERIFY(SelectRow(a.dlg.rdLogin, QStringLiteral("HostId"), target));
        Messages().answers = {answer};
        // The handler is called directly; the next test covers the double-click route.
        a.dlg.grdLoginDblClick();

        // This computer gets a refusal and no question; another computer gets the question.
        if (thisComputer)
            QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("对不起,禁止删除当前登录机器信息!")});
        else
            QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("确认要删除当前登录记录吗?")});
        const int left =
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE ShopNo='A001' AND HostId=?"),
                      {target})
                .toInt();
        // The target row under A001 is gone only when the deletion was confirmed.
        QCOMPARE(left, deleted ? 0 : 1);
        // Three rows with this computer added, two after a deletion.
        QCOMPARE(a.dlg.rdLogin.RecordCount(), deleted ? 2 : 3);
    }

    void doubleClickOnHostGridDeletes()
    {
        FreshDb db;
        ActionDialog a;
        a.dlg.show();
        a.dlg.pgEdit->setCurrentIndex(1);
        QTableView *view = a.dlg.grdLogin->View();
        const QRect cell = view->visualRect(view->model()->index(1, 0));
        Messages().answers = {true};
        // The first click makes row 1 current, so the double click acts on that row, the host
        // checked below.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("确认要删除当前登录记录吗?")});
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE HostId='BFEBFBFF000906EA'"))
                     .toInt(),
                 0);
    }

    void lockIsStoredAtOnce()
    {
        FreshDb db;
        auto locked = [&] {
            // Read as an integer, so a NULL lock would read as 0.
            return db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A001'")).toInt();
        };
        // Stored before the dialog opens, so the box must show it.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Locked=1 WHERE ShopNo='A001'"));
        {
            ActionDialog a;
            QVERIFY(a.dlg.chkLocked->isChecked());
            QCOMPARE(locked(), 1); // the write made while opening stores the same value
            // Each click writes at once, without any OK, and flips the stored value.
            a.dlg.chkLocked->click();
            QCOMPARE(locked(), 0);
            a.dlg.chkLocked->click();
            QCOMPARE(locked(), 1);
            QCOMPARE(Messages().Count(), 0);
        }
        // A NULL lock must read as unticked.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Locked=NULL WHERE ShopNo='A001'"));
        ActionDialog a;
        QVERIFY(!a.dlg.chkLocked->isChecked());
        // Opening with NULL did not store 0 in its place.
        QVERIFY(db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A001'")).isNull());
    }

    void refusedLockWriteLeavesTheBoxAsStored()
    {
        FreshDb db;
        ActionDialog a;
        // Writes are refused only after opening, so the write made while opening still goes
        // through.
        db.RefuseWrites(QStringLiteral("Sys_Shop"), QStringLiteral("lock refused"));
        const bool before = a.dlg.chkLocked->isChecked();
        a.dlg.chkLocked->click();
        // Exactly one error message, carrying the database's refusal text.
        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), Kind::Error);
        QVERIFY(Messages().LastText().contains(QStringLiteral("lock refused")));
        // After the error, the box goes back to its stored state instead of keeping the click.
        QCOMPARE(a.dlg.chkLocked->isChecked(), before);
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT ISNULL(Locked,0) FROM Sys_Shop WHERE ShopNo='A001'")).toBool(),
            before);
    }

    void addedUserIsStoredAndSignsInWithEmptyPassword_data()
    {
        QTest::addColumn<QList<int>>("ticked"); // box numbers 1..6
        QTest::addColumn<QString>("action");
        QTest::newRow("no box") << QList<int>{} << "";
        // Clicked in the order 6 then 1, yet stored in ascending order with a comma after each
        // code.
        QTest::newRow("01 and 06") << QList<int>{6, 1} << "01,06,";
        QTest::newRow("all but 02") << QList<int>{1, 3, 4, 5, 6} << "01,03,04,05,06,";
    }
    void addedUserIsStoredAndSignsInWithEmptyPassword()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, action);
        FreshDb db;
        ActionDialog a;
        // The row count before the add, so the new row's position can be checked.
        const int before = a.dlg.rdUser.RecordCount();
        const bool open =
            WithEditor([&] { a.dlg.btnAddClick(); },
                       [&](TfrmActionEdit &e) {
                           QCOMPARE(e.EditMode, QStringLiteral("Add"));
                           QCOMPARE(e.pgEdit->tabText(0), QStringLiteral("增加"));
                           QCOMPARE(e.focusWidget(), e.edtUserNo);
                           QVERIFY(e.edtUserNo->text().isEmpty());
                           // "00" would sort before "01", so the checks below show that the new
                           // row is appended, not sorted in.
                           Retype(e.edtUserNo, QStringLiteral("00"));
                           Retype(e.edtUserName, QStringLiteral("新来的库管"));
                           QList<QCheckBox *> boxes{e.chk01, e.chk02, e.chk03, e.chk04, e.chk05, e.chk06};
                           // The boxes are clicked in the order given, by their 1-based numbers.
                           for (int n : ticked)
                               boxes[n - 1]->click();
                           e.btnOk->click();
                       });
        // OK closed the editor, so WithEditor had nothing to cancel.
        QVERIFY(!open);
        QCOMPARE(Messages().Count(), 0);

        const QVariant stored =
            UserColumn(db, QStringLiteral("Action"), QStringLiteral("A001"), QStringLiteral("00"));
        QVERIFY(!stored.isNull()); // the empty string, not NULL
        QCOMPARE(stored.toString(), action);
        QCOMPARE(UserColumn(db, QStringLiteral("UserName"), QStringLiteral("A001"), QStringLiteral("00"))
                     .toString(),
                 QStringLiteral("新来的库管"));
        QCOMPARE(UserColumn(db, QStringLiteral("Password"), QStringLiteral("A001"), QStringLiteral("00"))
                     .toString(),
                 EncodePassword(QString()));

        // Shown at the end of the list, not sorted in, and nothing pending.
        QCOMPARE(a.dlg.rdUser.RecordCount(), before + 1);
        // RecNo is 0-based, so index before is the row just appended.
        QCOMPARE(a.dlg.rdUser.RecNo(), before);
        QCOMPARE(a.dlg.rdUser.FieldText(QStringLiteral("UserNo")), QStringLiteral("00"));
        // Browse state: the insert was posted, not left pending.
        QCOMPARE(a.dlg.rdUser.GetState(), Query::State::Browse);

        QString granted = QStringLiteral("unset");
        // The sign-in procedure answers "0" on success and hands back the granted codes.
        QCOMPARE(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("00"), QString(), &granted),
                 QStringLiteral("0"));
        QCOMPARE(granted, action);
        if (action.isEmpty()) { // nothing granted: only the about entry
            SetSignedIn(QStringLiteral("A001"), QStringLiteral("00"), granted);
            TfrmMain main(false);
            main.show(); // the navigation bar is built as the window shows
            QCOMPARE(main.NavButtons().size(), 1);
            QCOMPARE(main.NavButtons().first()->text(), QStringLiteral("关于系统"));
        }
        // A non-empty wrong password is refused.
        QVERIFY(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("00"), QStringLiteral("x")) !=
                QStringLiteral("0"));
    }

    void platformAdministratorGrants02()
    {
        FreshDb db;
        // Signing in under merchant 0000 makes the 02 box usable, as the checks below require.
        SetSignedIn(QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
        ActionDialog a;
        WithEditor([&] { a.dlg.btnAddClick(); },
                   [&](TfrmActionEdit &e) {
                       QVERIFY(e.chk02->isEnabled());
                       // Box 02 sits 24 pixels below box 01, and box 03 another 24 pixels below
                       // that.
                       QCOMPARE(e.chk02->pos(), QPoint(e.chk01->x(), e.chk01->y() + 24));
                       QCOMPARE(e.chk03->y(), e.chk01->y() + 48);
                       GrabToPng(&e, QStringLiteral("actionedit_admin"));
                       Retype(e.edtUserNo, QStringLiteral("09"));
                       Retype(e.edtUserName, QStringLiteral("平台审核员"));
                       e.chk02->click();
                       e.btnOk->click();
                   });
        QCOMPARE(
            UserColumn(db, QStringLiteral("Action"), QStringLiteral("0000"), QStringLiteral("09")).toString(),
            QStringLiteral("02,"));
    }

    void ordinaryMerchantKeepsButCantGrant02()
    {
        FreshDb db;
        // User 02 already holds code 02, which this merchant's editor can neither show nor clear.
        db.Exec(QStringLiteral("UPDATE Sys_User SET Action='01,02,03,' WHERE ShopNo='A001' AND UserNo='02'"));
        ActionDialog a;
        QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), QStringLiteral("02")));
        WithEditor([&] { a.dlg.btnEditClick(); },
                   [&](TfrmActionEdit &e) {
                       QCOMPARE(e.pgEdit->tabText(0), QStringLiteral("修改"));
                       QVERIFY(!e.chk02->isEnabled());
                       // Moved far to the left rather than removed, so its ticked state still goes
                       // into the stored codes.
                       QCOMPARE(e.chk02->x(), -1000);
                       QVERIFY(e.chk02->isChecked()); // hidden, keeps its state
                       // The remaining boxes close ranks, 24 pixels apart.
                       const QList<QCheckBox *> shown{e.chk01, e.chk03, e.chk04, e.chk05, e.chk06};
                       for (int i = 1; i < shown.size(); ++i)
                           QCOMPARE(shown[i]->y(), shown[0]->y() + 24 * i);
                       // The editor shows user 02's stored codes 01 and 03 ticked and 04 unticked.
                       QVERIFY(e.chk01->isChecked() && e.chk03->isChecked() && !e.chk04->isChecked());
                       GrabToPng(&e, QStringLiteral("actionedit_edit"));
                       e.chk04->click();
                       e.btnOk->click();
                   });
        // 04 is added, and the hidden 02 stays in the stored list.
        QCOMPARE(
            UserColumn(db, QStringLiteral("Action"), QStringLiteral("A001"), QStringLiteral("02")).toString(),
            QStringLiteral("01,02,03,04,"));

        WithEditor([&] { a.dlg.btnAddClick(); },
                   [&](TfrmActionEdit &e) {
                       QVERIFY(!e.chk02->isEnabled());
                       e.chk02->click(); // a disabled box ignores the click
                       // Neither the click nor the space key ticks a disabled box, so the new user
                       // gets the empty string.
                       QTest::keyClick(e.chk02, Qt::Key_Space);
                       Retype(e.edtUserNo, QStringLiteral("03"));
                       Retype(e.edtUserName, QStringLiteral("王五"));
                       e.btnOk->click();
                   });
        QCOMPARE(
            UserColumn(db, QStringLiteral("Action"), QStringLiteral("A001"), QStringLiteral("03")).toString(),
            QString(QLatin1String("")));
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("userNo");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<QString>("focus");
        // Each row holds the typed number, the typed name, the expected message (empty when the
        // user is stored) and the widget that must get the focus.
        QTest::newRow("number of blanks") << "   "
                                          << "张三"
                                          << "用户编号不能为空,请检查！"
                                          << "edtUserNo";
        QTest::newRow("empty number") << ""
                                      << "张三"
                                      << "用户编号不能为空,请检查！"
                                      << "edtUserNo";
        QTest::newRow("name of blanks") << "08"
                                        << "  "
                                        << "用户名称不能为空,请检查！"
                                        << "edtUserName";
        QTest::newRow("both blank: number first") << " "
                                                  << " "
                                                  << "用户编号不能为空,请检查！"
                                                  << "edtUserNo";
        QTest::newRow("blanks around the number: it could never sign in")
            << " 08"
            << "张三"
            << "用户编号的前后不能有空格,请检查！"
            << "edtUserNo";
        QTest::newRow("blanks after the number") << "08 "
                                                 << "张三"
                                                 << "用户编号的前后不能有空格,请检查！"
                                                 << "edtUserNo";
        // Blanks around a name are accepted, unlike blanks around a number.
        QTest::newRow("blanks around the name stored") << "08"
                                                       << " 张三 "
                                                       << ""
                                                       << "";
        // A double-byte blank is an ordinary character.
        QTest::newRow("double-byte blank name") << "08"
                                                << "\u3000"
                                                << ""
                                                << "";
    }
    void requiredFields()
    {
        QFETCH(QString, userNo);
        QFETCH(QString, userName);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        FreshDb db;
        ActionDialog a;
        const int before = UserCount(db, QStringLiteral("A001"));
        const bool open = WithEditor([&] { a.dlg.btnAddClick(); },
                                     [&](TfrmActionEdit &e) {
                                         Retype(e.edtUserNo, userNo);
                                         Retype(e.edtUserName, userName);
                                         e.btnOk->click();
                                         // Only the refused rows check the editor after OK.
                                         if (!message.isEmpty()) {
                                             // A refused save puts the focus back on the faulty
                                             // field and clears neither edit.
                                             QCOMPARE(e.focusWidget()->objectName(), focus);
                                             QCOMPARE(e.edtUserNo->text(), userNo); // input kept
                                             QCOMPARE(e.edtUserName->text(), userName);
                                         }
                                     });
        if (message.isEmpty()) {
            // A stored user leaves the editor closed and shows no message.
            QVERIFY(!open);
            QCOMPARE(Messages().Count(), 0);
            QString stored = userName;
            // When KeepsTrailingBlanks() is false, the expected name loses its trailing blanks;
            // leading blanks stay.
            while (!KeepsTrailingBlanks() && stored.endsWith(QLatin1Char(' ')))
                stored.chop(1);
            QCOMPARE(UserColumn(db, QStringLiteral("UserName"), QStringLiteral("A001"), userNo).toString(),
                     stored);
        } else {
            // A refusal leaves the editor open, so WithEditor cancels it.
            QVERIFY(open);
            // Exactly the expected message, shown as information.
            QCOMPARE(Messages().Texts(), QStringList{message});
            QCOMPARE(Messages().LastKind(), Kind::Info);
            QCOMPARE(UserCount(db, QStringLiteral("A001")), before);
            QCOMPARE(a.dlg.rdUser.RecordCount(), before); // the cancelled new row is dropped
        }
    }

    void duplicateNumberIsRefusedBeforeStoring_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("edited"); // the user edited ("" for a new one)
        QTest::addColumn<QString>("userNo");
        QTest::addColumn<bool>("refused");
        QTest::newRow("add an existing number") << "Add"
                                                << ""
                                                << "02" << true;
        // "AB" is refused because it matches A001's "ab" regardless of letter case.
        QTest::newRow("add with other letter case") << "Add"
                                                    << ""
                                                    << "AB" << true;
        QTest::newRow("rename onto another user") << "Edit"
                                                  << "02"
                                                  << "01" << true;
        QTest::newRow("keep the own number") << "Edit"
                                             << "02"
                                             << "02" << false;
        // Changing one's own number only in letter case is not a clash.
        QTest::newRow("own number in other case") << "Edit"
                                                  << "ab"
                                                  << "AB" << false;
        // "07" belongs only to A002, so A001 may use it.
        QTest::newRow("another merchant's number is free") << "Add"
                                                           << ""
                                                           << "07" << false;
    }
    void duplicateNumberIsRefusedBeforeStoring()
    {
        QFETCH(QString, mode);
        QFETCH(QString, edited);
        QFETCH(QString, userNo);
        QFETCH(bool, refused);
        FreshDb db;
        // Two extra users: A001's lower-case "ab" and A002's "07".
        db.Exec(
            QStringLiteral("INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) "
                           "VALUES ('A001', 'ab', '小白', '', '01,'), ('A002', '07', '别家', '', '01,')"));
        ActionDialog a;
        // Edit mode needs the edited user to be the current row before the editor opens.
        if (!edited.isEmpty()) QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), edited));
        const int before = UserCount(db, QStringLiteral("A001"));
        const QString name = QStringLiteral("改过的名字");
        const bool open = WithEditor(
            [&] {
                if (mode == QLatin1String("Add"))
                    a.dlg.btnAddClick();
                else
                    a.dlg.btnEditClick();
            },
            [&](TfrmActionEdit &e) {
                Retype(e.edtUserNo, userNo);
                Retype(e.edtUserName, name);
                e.btnOk->click();
                // An accepted save closes the editor here; only the refused cases go on.
                if (!refused) return;
                // The refused number stays typed and focused, and the name is kept.
                QCOMPARE(e.focusWidget(), e.edtUserNo);
                QCOMPARE(e.edtUserNo->text(), userNo);
                QCOMPARE(e.edtUserName->text(), name);
                // Still pending: a free number is then stored from the same dialog.
                Retype(e.edtUserNo, QStringLiteral("99"));
                e.btnOk->click();
            });
        QVERIFY(!open);
        if (refused) {
            // One information message names the clash; the retry with 99 adds no message.
            QCOMPARE(Messages().Count(), 1);
            QCOMPARE(Messages().LastKind(), Kind::Info);
            QVERIFY(Messages().LastText().contains(QStringLiteral("已被本商户的其他用户使用")));
            // After a refusal, the stored user is the one saved as 99.
            userNo = QStringLiteral("99");
        } else {
            QCOMPARE(Messages().Count(), 0);
        }
        QCOMPARE(UserColumn(db, QStringLiteral("UserName"), QStringLiteral("A001"), userNo).toString(), name);
        // Adding raises the count by one; editing renumbers in place.
        QCOMPARE(UserCount(db, QStringLiteral("A001")), before + (mode == QLatin1String("Add") ? 1 : 0));
        // When the number really changed (ignoring letter case), no row may remain under the old
        // one. For "ab" to "AB" the check is skipped.
        if (!edited.isEmpty() && edited.compare(userNo, Qt::CaseInsensitive) != 0)
            QCOMPARE(UserColumn(db, QStringLiteral("COUNT(*)"), QStringLiteral("A001"), edited).toInt(), 0);
    }

    void editOfAVanishedUserIsReportedAndKeepsTheInput()
    {
        FreshDb db;
        ActionDialog a;
        QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), QStringLiteral("02")));
        const QString oldName = a.dlg.rdUser.FieldText(QStringLiteral("UserName"));
        const bool open = WithEditor(
            [&] { a.dlg.btnEditClick(); },
            [&](TfrmActionEdit &e) {
                // Another administrator deletes the user meanwhile.
                db.Exec(QStringLiteral("DELETE FROM Sys_User WHERE ShopNo='A001' AND UserNo='02'"));
                Retype(e.edtUserName, QStringLiteral("新名字"));
                // The save fails because the row is gone. The editor stays open with the typed
                // name, and the list row stays in edit state.
                e.btnOk->click();
                QCOMPARE(e.edtUserName->text(), QStringLiteral("新名字"));
                QCOMPARE(frmAction->rdUser.GetState(), Query::State::Edit);
            });
        // The editor was still open, so WithEditor cancelled it.
        QVERIFY(open);
        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), Kind::Error);
        // The test does not fix the error text; it only requires that the text is not empty.
        QVERIFY(!Messages().LastText().isEmpty());
        // Closing the editor undid the pending change in the list; nothing was written.
        QCOMPARE(a.dlg.rdUser.GetState(), Query::State::Browse);
        // The list row shows the old name again.
        QCOMPARE(a.dlg.rdUser.FieldText(QStringLiteral("UserName")), oldName);
        // Only user 01 remains of A001's two fixture users.
        QCOMPARE(UserCount(db, QStringLiteral("A001")), 1);
    }

    void cancelDropsTheNewRowAndUndoesTheEdit()
    {
        FreshDb db;
        ActionDialog a;
        const int before = a.dlg.rdUser.RecordCount();
        WithEditor([&] { a.dlg.btnAddClick(); },
                   [&](TfrmActionEdit &e) {
                       Retype(e.edtUserNo, QStringLiteral("05"));
                       Retype(e.edtUserName, QStringLiteral("不要了"));
                       // Escape in an edit cancels the whole editor.
                       QTest::keyClick(e.edtUserName, Qt::Key_Escape);
                   });
        // The appended row is removed from the list and never reached the database.
        QCOMPARE(a.dlg.rdUser.RecordCount(), before);
        QCOMPARE(UserCount(db, QStringLiteral("A001")), before);

        QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), QStringLiteral("02")));
        const QString name = a.dlg.rdUser.FieldText(QStringLiteral("UserName"));
        WithEditor([&] { a.dlg.btnEditClick(); },
                   [&](TfrmActionEdit &e) {
                       Retype(e.edtUserName, QStringLiteral("改了又取消"));
                       // The list field follows the typing before any save, and Cancel must undo
                       // that.
                       QCOMPARE(frmAction->rdUser.FieldText(QStringLiteral("UserName")),
                                QStringLiteral("改了又取消"));
                       e.btnCancel->click();
                   });
        QCOMPARE(a.dlg.rdUser.FieldText(QStringLiteral("UserName")), name);
        QCOMPARE(UserColumn(db, QStringLiteral("UserName"), QStringLiteral("A001"), QStringLiteral("02"))
                     .toString(),
                 name);
        // Neither cancel produced a message.
        QCOMPARE(Messages().Count(), 0);
    }

    void doubleClickOnUserGridEditsTheRow()
    {
        FreshDb db;
        ActionDialog a;
        a.dlg.show();
        QTableView *view = a.dlg.grdUser->View();
        // Row 1 of the list, sorted by number, is user 02.
        const QRect cell = view->visualRect(view->model()->index(1, 0));
        QString shown;
        // A single click first makes row 1 current for the double click that opens the editor.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        WithEditor([&] { QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center()); },
                   [&](TfrmActionEdit &e) {
                       QCOMPARE(e.EditMode, QStringLiteral("Edit"));
                       shown = e.edtUserNo->text();
                       // User 02's fixture codes include 03 but not 05.
                       QCOMPARE(e.chk03->isChecked(), true);
                       QCOMPARE(e.chk05->isChecked(), false);
                   });
        // The editor opened on the row that was double-clicked.
        QCOMPARE(shown, QStringLiteral("02"));
    }

    void renamedSignedInUserStaysProtected()
    {
        FreshDb db;
        ActionDialog a;
        QVERIFY(SelectRow(a.dlg.rdUser, QStringLiteral("UserNo"), QStringLiteral("01")));
        WithEditor([&] { a.dlg.btnEditClick(); },
                   [&](TfrmActionEdit &e) {
                       Retype(e.edtUserNo, QStringLiteral("10"));
                       e.btnOk->click();
                   });
        // Saving a new number for the signed-in user updates SysSet.UserNo as well.
        QCOMPARE(SysSet.UserNo, QStringLiteral("10"));
        Messages().answers = {true};
        // The guard compares against the updated number, so user 10 is refused before any question
        // and stays stored.
        a.dlg.btnDelClick();
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("对不起,禁止删除当前登录用户!")});
        QCOMPARE(
            UserColumn(db, QStringLiteral("COUNT(*)"), QStringLiteral("A001"), QStringLiteral("10")).toInt(),
            1);
    }

    void emptyListOffersNothingToEditOrDelete()
    {
        FreshDb db;
        db.Exec(QStringLiteral("DELETE FROM Sys_User WHERE ShopNo='A001'"));
        ActionDialog a;
        Messages().answers = {true};
        // On an empty list both buttons do nothing: no editor, no question, and no row inserted or
        // edited.
        a.dlg.btnEditClick();
        a.dlg.btnDelClick();
        QCOMPARE(frmActionEdit, nullptr);
        // The queued yes would have been recorded if a question had been asked.
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(a.dlg.rdUser.GetState(), Query::State::Browse);
    }

    // A merchant's administrator adds a user with codes 01 and 06; the user signs in without a
    // password, sets one, signs in with it; the login lock then keeps unknown computers out.
    void newUserSetsAPasswordAndTheLockKeepsUnknownComputersOut()
    {
        FreshDb db;
        {
            ActionDialog a;
            WithEditor([&] { a.dlg.btnAddClick(); },
                       [&](TfrmActionEdit &e) {
                           Retype(e.edtUserNo, QStringLiteral("03"));
                           Retype(e.edtUserName, QStringLiteral("仓库小刘"));
                           // Codes 01 and 06 give the user the entries checked below.
                           e.chk01->click();
                           e.chk06->click();
                           e.btnOk->click();
                       });
        }
        QString action;
        QCOMPARE(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("03"), QString(), &action),
                 QStringLiteral("0"));
        QCOMPARE(action, QStringLiteral("01,06,"));

        // The new user's navigation bar, and the password set through its 修改密码 entry.
        SetSignedIn(QStringLiteral("A001"), QStringLiteral("03"), action);
        {
            TfrmMain main(false);
            main.show(); // the navigation bar is built as the window shows
            QStringList entries;
            TNavButton *change = nullptr;
            // Collects the entry texts and finds the password entry by its hint.
            for (TNavButton *b : main.NavButtons()) {
                entries << b->text();
                if (b->Hint == QLatin1String("-frmPassword")) change = b;
            }
            QCOMPARE(entries, (QStringList{QStringLiteral("联盟库存"), QStringLiteral("修改密码"),
                                           QStringLiteral("关于系统")}));
            QVERIFY(change);
            bool shown = false;
            QTimer timer;
            timer.setSingleShot(true);
            // The password dialog runs modally from the click. A zero-delay timer fills it in and
            // submits it, then cancels it if it is still open, so that the click returns.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (!frmPassword || !frmPassword->isVisible()) return;
                shown = true;
                frmPassword->edtNewPass->setText(QStringLiteral("liu2024"));
                frmPassword->edtConfirm->setText(QStringLiteral("liu2024"));
                frmPassword->btnOk->click();
                if (frmPassword->isVisible()) frmPassword->btnCancel->click();
            });
            timer.start(0);
            change->click();
            // shown proves that the timer found the dialog visible.
            QVERIFY(shown);
            QCOMPARE(Messages().LastText(), QStringLiteral("密码修改成功！请您记好新密码！"));
        }
        // Once the password is set, the empty password no longer signs in, while the new one does.
        QVERIFY(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("03"), QString()) !=
                QStringLiteral("0"));
        QCOMPARE(
            SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("03"), QStringLiteral("liu2024")),
            QStringLiteral("0"));

        // Lock as the administrator; this computer has signed in above, another one has not.
        SetSignedIn(QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("01,03,04,05,06,"));
        {
            ActionDialog a;
            // Ticking the box stores the lock at once, so the dialog can close right after.
            if (!a.dlg.chkLocked->isChecked()) a.dlg.chkLocked->click();
        }
        const QString unknown = QStringLiteral("0000000000000001");
        // The fifth argument supplies a host identity with no sign-in record, and the lock refuses
        // it.
        QVERIFY(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("03"),
                                       QStringLiteral("liu2024"), nullptr, unknown) != QStringLiteral("0"));
        // The same sign-in from this computer still succeeds.
        QCOMPARE(
            SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("03"), QStringLiteral("liu2024")),
            QStringLiteral("0"));
    }

    void editorKeysMoveThroughTheFields()
    {
        FreshDb db;
        ActionDialog a;
        WithEditor([&] { a.dlg.btnAddClick(); },
                   [&](TfrmActionEdit &e) {
                       e.activateWindow();
                       // The editor must be the active window for the key clicks to move its
                       // focus.
                       QVERIFY(QTest::qWaitForWindowActive(&e));
                       e.edtUserNo->setFocus();
                       // Return in the number edit moves the focus to the name.
                       QTest::keyClick(e.edtUserNo, Qt::Key_Return);
                       QCOMPARE(e.focusWidget(), e.edtUserName);
                       QTest::keyClick(e.edtUserName, Qt::Key_Down);
                       QCOMPARE(e.focusWidget(), e.chk01);
                       QTest::keyClick(e.chk01, Qt::Key_Down); // chk02 is disabled here
                       QCOMPARE(e.focusWidget(), e.chk03);
                       // Up also skips back over the disabled box.
                       QTest::keyClick(e.chk03, Qt::Key_Up);
                       QCOMPARE(e.focusWidget(), e.chk01);
                       // Enter on a permission moves on and leaves it as it was.
                       const bool ticked = e.chk01->isChecked();
                       QTest::keyClick(e.chk01, Qt::Key_Return);
                       QCOMPARE(e.chk01->isChecked(), ticked);
                       QCOMPARE(e.focusWidget(), e.chk03);
                   });
        // WithEditor cancelled the editor, so A001 keeps its two users.
        QCOMPARE(UserCount(db, QStringLiteral("A001")), 2);
    }
};

QEN_TEST_MAIN(TestAction)
#include "test_action.moc"
