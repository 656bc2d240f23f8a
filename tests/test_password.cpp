// Change of the own password, checked against the real sign-in procedure on the embedded database.
#include "foundation/untPublic.h"
#include "signin/untPassword.h"
#include "tests/fixture/Fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using Kind = MessagePresenter::Kind;

// Shop and User name the session's user; Current is the password the fresh database holds for
// them, and every refused row of save expects it to still sign in.
const QString Shop = QStringLiteral("A001");
const QString User = QStringLiteral("01");
const QString Current = QStringLiteral("123456");

// These are the exact wordings the dialog must present. save compares the whole list of presented
// texts to one of them, so a changed wording fails every row that expects it.
const QString MsgMismatch = QStringLiteral("新密码与确认密码不一致，请重新输入！");
const QString MsgNoUser = QStringLiteral("对不起,系统中已无此用户,不能进行此操作！");
const QString MsgWrongOld = QStringLiteral("对不起,原密码错误,请重输！");
const QString MsgDone = QStringLiteral("密码修改成功！请您记好新密码！");

// Runs the real sign-in procedure rather than comparing stored forms. A reply of "0" after
// TrimText means the password was accepted; any other reply is a refusal.
bool SignsIn(const QString &password)
{
    return TrimText(SignInThroughProcedure(Shop, User, password)) == QLatin1String("0");
}

// Returned as a QVariant so that a NULL column can still be told apart from an empty string, which
// nullStoredPasswordNeverMatches relies on.
QVariant StoredForm(FreshDb &db)
{
    return db.Scalar(QStringLiteral("SELECT Password FROM Sys_User WHERE ShopNo=? AND UserNo=?"),
                     {Shop, User});
}

// Sets the texts directly, without key events, so leading and trailing blanks reach the dialog
// exactly as given.
void Fill(TfrmPassword &dlg, const QString &oldPass, const QString &newPass, const QString &confirm)
{
    dlg.edtOldPass->setText(oldPass);
    dlg.edtNewPass->setText(newPass);
    dlg.edtConfirm->setText(confirm);
}

} // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function. Clearing the recorded messages makes every
    // Texts() and Count() check see only that function's output, and signing in as Shop/User makes
    // the dialog act for that row.
    void init()
    {
        Messages().Clear();
        SetSignedIn(Shop, User, QStringLiteral("01,03,04,05,06,"));
    }

    void looksAndStartsInTheCurrentPassword()
    {
        FreshDb db;
        TfrmPassword dlg;
        // The global pointer refers to this stack dialog only while it exists and is reset before
        // the dialog goes out of scope.
        frmPassword = &dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), SysSet.AppTitle);
        // The old-password edit must take the focus when the dialog opens.
        QCOMPARE(dlg.focusWidget(), dlg.edtOldPass);
        QCOMPARE(dlg.size(), QSize(392, 208));
        // All three edits mask their input.
        for (QLineEdit *e : {dlg.edtOldPass, dlg.edtNewPass, dlg.edtConfirm})
            QCOMPARE(e->echoMode(), QLineEdit::Password);
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        // The screenshot is taken after the texts are filled in, so it shows the masked echo.
        GrabToPng(&dlg, QStringLiteral("password"));
        frmPassword = nullptr;
    }

    // Each row gives the three typed texts, the one message expected, the edit that must get the
    // focus on refusal (empty on success) and the password that must sign in afterwards.
    void save_data()
    {
        QTest::addColumn<QString>("oldPass");
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");   // where a refusal puts the focus
        QTest::addColumn<QString>("signsIn"); // the password that works afterwards

        // New password and confirmation are compared after trimming: " abc " and "abc\t " both
        // become "abc", which is saved and then signs in.
        QTest::newRow("outer blanks differ") << Current << " abc "
                                             << "abc\t " << MsgDone << ""
                                             << "abc";
        // An empty new password is accepted, and afterwards the empty password signs in.
        QTest::newRow("both empty") << Current << ""
                                    << "" << MsgDone << ""
                                    << "";
        // The typed current password is trimmed before it is checked, so "  123456 " is accepted
        // as Current.
        QTest::newRow("current typed with blanks") << "  123456 "
                                                   << "x9"
                                                   << "x9" << MsgDone << ""
                                                   << "x9";
        QTest::newRow("Chinese password") << Current << "密码口令"
                                          << "密码口令" << MsgDone << ""
                                          << "密码口令";
        // Thirty single-byte characters sit exactly at the limit and are accepted, while the
        // 31-character row below is refused.
        QTest::newRow("30 bytes") << Current << QString(30, u'a') << QString(30, u'a') << MsgDone << ""
                                  << QString(30, u'a');
        // Any refusal leaves the stored password as it was, so Current still signs in.
        QTest::newRow("new and confirmation differ") << Current << "abc"
                                                     << "abd" << MsgMismatch << "edtNewPass" << Current;
        // Trimming does not fold case, so "abc" against "ABC" is a mismatch.
        QTest::newRow("letter case counts") << Current << "abc"
                                            << "ABC" << MsgMismatch << "edtNewPass" << Current;
        // A wrong old password moves the focus to the old-password edit instead of the new one.
        QTest::newRow("wrong current password") << "12345"
                                                << "abc"
                                                << "abc" << MsgWrongOld << "edtOldPass" << Current;
        // Both the old password and the confirmation are wrong, yet only the mismatch is reported,
        // so new and confirmation are compared before the old password is checked.
        QTest::newRow("mismatch is checked first") << "wrong"
                                                   << "a"
                                                   << "b" << MsgMismatch << "edtNewPass" << Current;
        // The filler's form is the empty password's: it would silently equal no password.
        QTest::newRow("the empty-password filler")
            << Current << "30417265831950"
            << " 30417265831950" << QStringLiteral("该密码为系统保留值，不能作为新密码，请重新输入！")
            << "edtNewPass" << Current;
        // The login dialog takes at most 30 characters: a longer password could never sign in.
        QTest::newRow("longer than the login takes")
            << Current << QString(31, u'a') << QString(31, u'a')
            << QStringLiteral("新密码不能超过30个字符(一个汉字占两个字符)，请重新输入！") << "edtNewPass"
            << Current;
        // These are only sixteen characters, but each counts as two, 32 in all, which is past the
        // limit of 30; the thirty-letter row passes.
        QTest::newRow("16 Chinese characters")
            << Current << QString(16, u'密') << QString(16, u'密')
            << QStringLiteral("新密码不能超过30个字符(一个汉字占两个字符)，请重新输入！") << "edtNewPass"
            << Current;
    }
    // Drives the dialog only through its OK button, then checks both the database and the real
    // sign-in.
    void save()
    {
        QFETCH(QString, oldPass);
        QFETCH(QString, newPass);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, signsIn);
        FreshDb db;
        // Raw stored value before the click; a refusal must leave it unchanged, NULL included.
        const QVariant before = StoredForm(db);
        TfrmPassword dlg;
        dlg.show();
        Fill(dlg, oldPass, newPass, confirm);
        dlg.btnOk->click();

        // Exactly one message per click, whichever branch is taken.
        QCOMPARE(Messages().Texts(), QStringList{message});
        if (message == MsgDone) {
            QCOMPARE(Messages().LastKind(), Kind::Info);
            // Success closes the dialog with Accepted.
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            // The stored form is that of the trimmed new password, so " abc " is stored as
            // EncodePassword("abc").
            QCOMPARE(StoredForm(db).toString(), EncodePassword(TrimText(newPass)));
            // The old password must stop working, unless the trimmed new password happens to equal
            // it.
            QVERIFY(!SignsIn(Current) || TrimText(newPass) == Current);
        } else {
            QCOMPARE(Messages().LastKind(), Kind::Warn);
            QVERIFY(dlg.isVisible());
            // The focus goes to the edit named in the row: edtNewPass for mismatch, reserved-value
            // or length refusals, and edtOldPass for a wrong old password.
            QCOMPARE(dlg.focusWidget()->objectName(), focus);
            // Compared as QVariant, so even a change from NULL to an empty string would fail.
            QCOMPARE(StoredForm(db), before);
            QCOMPARE(dlg.edtNewPass->text(), newPass); // the input stays as typed
        }
        // Holds in both branches: the new password after success, Current after a refusal. For
        // "both empty" it is the empty password that must sign in.
        QVERIFY(SignsIn(signsIn));
        // SysSet is untouched: the user stays signed in.
        QCOMPARE(SysSet.UserNo, User);
    }

    // A NULL stored password matches neither an empty typed password nor Current, and no write
    // turns the NULL into a value.
    void nullStoredPasswordNeverMatches()
    {
        FreshDb db;
        db.Exec(QStringLiteral("UPDATE Sys_User SET Password=NULL WHERE ShopNo=? AND UserNo=?"),
                {Shop, User});
        TfrmPassword dlg;
        dlg.show();
        // QString() is a null string; messages are cleared on each pass so each click is checked
        // on its own.
        for (const QString &old : {QString(), Current}) {
            Messages().Clear();
            Fill(dlg, old, QStringLiteral("abc"), QStringLiteral("abc"));
            dlg.btnOk->click();
            QCOMPARE(Messages().Texts(), QStringList{MsgWrongOld});
        }
        // Still NULL after both attempts, so neither click wrote anything.
        QVERIFY(StoredForm(db).isNull());
    }

    // The row is deleted after the dialog is shown, so the user is looked up when OK is clicked,
    // not when the dialog opens.
    void deletedUserIsTold()
    {
        FreshDb db;
        TfrmPassword dlg;
        dlg.show();
        db.Exec(QStringLiteral("DELETE FROM Sys_User WHERE ShopNo=? AND UserNo=?"), {Shop, User});
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        dlg.btnOk->click();
        QCOMPARE(Messages().Texts(), QStringList{MsgNoUser});
        QVERIFY(dlg.isVisible());
        // One user of the shop remains; had the dialog recreated the deleted row, the count would
        // be two.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo=?"), {Shop}).toInt(),
                 1);
    }

    void writeThatReachesNoRowIsNotASuccess()
    {
        FreshDb db;
        // Another user renumbers the row between the check of the old password and the write of the
        // new one (the write changes nothing).
        db.Data()->rdConn.BeforeStatement = [&](const QString &text) {
            // Fires for any statement whose text begins with UPDATE Sys_User and first moves the
            // row away, so the dialog's own update matches no row.
            if (text.startsWith(QLatin1String("UPDATE Sys_User")))
                db.Exec(QStringLiteral("UPDATE Sys_User SET UserNo='gone' WHERE ShopNo=? AND UserNo=?"),
                        {Shop, User});
        };
        TfrmPassword dlg;
        dlg.show();
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        dlg.btnOk->click();
        // A write that changed no row is reported as the missing user, not as a success.
        QCOMPARE(Messages().Texts(), QStringList{MsgNoUser});
        QVERIFY(dlg.isVisible());
        // Cleared before the restore, whose text also begins with UPDATE Sys_User and would pass
        // the hook's test.
        db.Data()->rdConn.BeforeStatement = nullptr;
        db.Exec(QStringLiteral("UPDATE Sys_User SET UserNo=? WHERE ShopNo=? AND UserNo='gone'"),
                {User, Shop});
        QVERIFY(SignsIn(Current)); // the password stayed as it was
    }

    // RefuseWrites makes writes to Sys_User fail with the given text. That text must reach the
    // user as a single Error message, and the dialog stays open for another try.
    void databaseErrorIsShownAndTheDialogStays()
    {
        FreshDb db;
        db.RefuseWrites(QStringLiteral("Sys_User"), QStringLiteral("write refused"));
        TfrmPassword dlg;
        dlg.show();
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        dlg.btnOk->click();
        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), Kind::Error);
        QVERIFY(Messages().LastText().contains(QStringLiteral("write refused")));
        QVERIFY(dlg.isVisible());
    }

    void cancelAndEscChangeNothing_data()
    {
        QTest::addColumn<bool>("useEsc");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Esc") << true;
    }
    // Cancel and Esc both reject the dialog with no message and no write.
    void cancelAndEscChangeNothing()
    {
        QFETCH(bool, useEsc);
        FreshDb db;
        const QVariant before = StoredForm(db);
        TfrmPassword dlg;
        dlg.show();
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        if (useEsc)
            QTest::keyClick(dlg.edtConfirm, Qt::Key_Escape);
        else
            dlg.btnCancel->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(StoredForm(db), before);
    }

    // Return in the confirmation edit must neither close the dialog nor save, so saving needs the
    // OK button.
    void enterInAnEditDoesNotSubmit()
    {
        FreshDb db;
        const QVariant before = StoredForm(db);
        TfrmPassword dlg;
        dlg.show();
        Fill(dlg, Current, QStringLiteral("abc"), QStringLiteral("abc"));
        QTest::keyClick(dlg.edtConfirm, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(StoredForm(db), before);
    }
};

QEN_TEST_MAIN(TestPassword)
#include "test_password.moc"
