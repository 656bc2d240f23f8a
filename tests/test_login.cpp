// The sign-in dialog on the embedded database: focus rules, checks, the server's answer, what
// is remembered, and the keyboard path with real keys.
#include "fixture/Fixture.h"
#include "foundation/Log.h"
#include "foundation/SettingsIni.h"
#include "foundation/untPublic.h"
#include "signin/untLogin.h"
#include "signin/untReg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Qt Test suite for the sign-in dialog (TfrmLogin) and the start-up helper RunLogin, run against
// the fixture's database with its seeded merchants and users. Each test builds its own dialog and
// often its own FreshDb. It drives the dialog by setting text and calling btnOkClick directly, or
// with real key and mouse events. It then checks the recorded messages (Messages()), the global
// SysSet, the settings file behind settingsIni and database rows. init resets SysSet, the message
// recorder and the settings file before every function and data row, so no state carries from one
// case to the next.
const QString MsgShopEmpty = QStringLiteral("商户编号不能为空,请检查!");
const QString MsgUserEmpty = QStringLiteral("用户编号不能为空,请检查!");

// Reads the whole settings file as raw bytes so tests can compare it byte for byte. A file that
// cannot be opened, including one that does not exist, yields an empty array.
QByteArray SettingsBytes()
{
    QFile file(settingsIni->FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Focus assertions read QApplication::focusWidget, which only reports a widget inside the active
// window, so the dialog is shown and the helper waits until it is really active before returning.
void ShowActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Sets all three edits with setText, bypassing the keyboard, so the tests that use it exercise
// validation and the server call rather than typing.
void Fill(TfrmLogin &dlg, const QString &shop, const QString &user, const QString &password)
{
    dlg.edtShopNo->setText(shop);
    dlg.edtUserNo->setText(user);
    dlg.edtPassword->setText(password);
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row. Removing the settings
    // file lets escCancels assert that no file appears, and clearing the SysSet fields keeps
    // remembered numbers or a prior success from leaking into the next case.
    void init()
    {
        Messages().Clear();
        QFile::remove(settingsIni->FileName());
        SysSet.ShopNo.clear();
        SysSet.UserNo.clear();
        SysSet.ShopName.clear();
        SysSet.AllName.clear();
        SysSet.Action.clear();
        SysSet.LoginOk = false;
    }

    void formShowFillsAndFocuses_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("focus");
        QTest::newRow("first run") << ""
                                   << ""
                                   << "edtShopNo";
        QTest::newRow("merchant only") << "A001"
                                       << ""
                                       << "edtUserNo";
        QTest::newRow("both remembered") << "A001"
                                         << "01"
                                         << "edtPassword";
        // The focus goes to the first empty field in the order merchant, user, password, so a user
        // number alone does not move focus past the empty merchant number.
        QTest::newRow("user but no merchant") << ""
                                              << "01"
                                              << "edtShopNo";
        // The test is on the text itself: a blank is not empty.
        QTest::newRow("blank merchant") << " "
                                        << ""
                                        << "edtUserNo";
    }

    // The dialog reads SysSet.ShopNo and SysSet.UserNo when it is built and shown, which is why
    // they are set before construction.
    void formShowFillsAndFocuses()
    {
        QFETCH(QString, shop);
        QFETCH(QString, user);
        QFETCH(QString, focus);
        SysSet.ShopNo = shop;
        SysSet.UserNo = user;
        TfrmLogin dlg;
        ShowActive(&dlg);
        QCOMPARE(dlg.windowTitle(), SysSet.AppTitle);
        QCOMPARE(dlg.edtShopNo->text(), shop);
        QCOMPARE(dlg.edtUserNo->text(), user);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    void controlsAndLimits()
    {
        TfrmLogin dlg;
        // The button must be neither auto-default nor default, otherwise Enter in an edit would
        // press it; keyboardPathSignsIn depends on this.
        QCOMPARE(dlg.size(), QSize(434, 217));
        QCOMPARE(dlg.btnOk->text(), QStringLiteral("确定(&O)"));
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("取消(&C)"));
        QCOMPARE(dlg.Label4->text(), QStringLiteral("注册申请"));
        QCOMPARE(dlg.edtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.btnOk->autoDefault() && !dlg.btnOk->isDefault());
        // Widths count GBK bytes: ten ASCII characters, or five Chinese ones.
        ShowActive(&dlg);
        // Twelve letters typed, ten kept: the merchant field stops at ten bytes.
        QTest::keyClicks(dlg.edtShopNo, QStringLiteral("ABCDEFGHIJKL"));
        QCOMPARE(dlg.edtShopNo->text(), QStringLiteral("ABCDEFGHIJ"));
        dlg.edtUserNo->clear();
        // Six Chinese characters would be twelve GBK bytes; only a prefix that fits in ten bytes
        // (five characters) may remain.
        TypeText(dlg.edtUserNo, QStringLiteral("一二三四五六"));
        QVERIFY(GbkLength(dlg.edtUserNo->text()) <= 10);
        // Forty characters typed, thirty kept: the password limit is thirty.
        QTest::keyClicks(dlg.edtPassword, QString(40, QLatin1Char('x')));
        QCOMPARE(dlg.edtPassword->text().size(), 30);
    }

    void blankNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("merchant empty") << ""
                                        << "01" << MsgShopEmpty << "edtShopNo";
        QTest::newRow("merchant blanks") << "   "
                                         << "01" << MsgShopEmpty << "edtShopNo";
        // The user number is empty too, yet only the merchant message appears: the merchant number
        // is checked first and checking stops at the first failure.
        QTest::newRow("merchant tab and blanks") << "\t \t"
                                                 << "" << MsgShopEmpty << "edtShopNo";
        QTest::newRow("user empty") << "A001"
                                    << "" << MsgUserEmpty << "edtUserNo";
        QTest::newRow("user blanks") << "A001"
                                     << "  " << MsgUserEmpty << "edtUserNo";
    }

    void blankNumbersAreRefused()
    {
        QFETCH(QString, shop);
        QFETCH(QString, user);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        FreshDb db;
        TfrmLogin dlg;
        ShowActive(&dlg);
        Fill(dlg, shop, user, QStringLiteral("123456"));
        // Focus is parked on the password first, so the later focus check proves the refusal moved
        // it to the offending field.
        dlg.edtPassword->setFocus();
        dlg.btnOkClick();
        QCOMPARE(Messages().Texts(), QStringList{message});
        QCOMPARE(Messages().LastKind(), RecordingPresenter::Kind::Info);
        QCOMPARE(Messages().messages.last().caption, SysSet.AppTitle);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(dlg.isVisible());
        QVERIFY(!SysSet.LoginOk);
        QCOMPARE(dlg.edtShopNo->text(), shop); // input left as typed
        // A blank number is refused before any connection is opened.
        QVERIFY(!frmData->rdConn.Connected()); // the server was not asked
    }

    // Values with blanks around them are sent and stored without them; the server records the
    // computer; the numbers are remembered.
    void signInTrimsSendsAndStores()
    {
        FreshDb db;
        TfrmLogin dlg;
        ShowActive(&dlg);
        // Leading and trailing spaces, tabs included, surround every value; the assertions expect
        // "A001", "01" and an accepted password, so all three are trimmed before use.
        Fill(dlg, QStringLiteral("  A001 "), QStringLiteral("\t01 "), QStringLiteral(" 123456  "));
        dlg.btnOkClick();

        QCOMPARE(Messages().Texts(), QStringList());
        QVERIFY(SysSet.LoginOk);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(SysSet.ShopNo, QStringLiteral("A001"));
        QCOMPARE(SysSet.UserNo, QStringLiteral("01"));
        // The permission list comes from the seeded rights of user 01 of A001, written as
        // comma-terminated codes.
        QCOMPARE(SysSet.Action, QStringLiteral("01,03,04,05,06,"));
        QCOMPARE(SysSet.ShopName,
                 db.Scalar(QStringLiteral("SELECT ShopName FROM Sys_Shop WHERE ShopNo='A001'")).toString());
        QCOMPARE(SysSet.AllName,
                 db.Scalar(QStringLiteral("SELECT AllName FROM Sys_Shop WHERE ShopNo='A001'")).toString());
        QVERIFY(!SysSet.AllName.isEmpty());

        // Sp_Sys_Login got the host's identity and name.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT HostName FROM Sys_Login WHERE ShopNo='A001' AND HostId=?"),
                           {HostIdentity()})
                     .toString(),
                 LocalComputerName());
        QCOMPARE(db.Scalar(QStringLiteral("SELECT LastUser FROM Sys_Login WHERE ShopNo='A001' AND HostId=?"),
                           {HostIdentity()})
                     .toString(),
                 QStringLiteral("01"));

        // Remembered in section "Set", and a new dialog starts with them and the focus in the password.
        const QByteArray ini = SettingsBytes();
        // Either line ending is accepted, but the value must end right after "A001", so no
        // trailing blank was stored.
        QVERIFY2(ini.contains("ShopNo=A001\r\n") || ini.contains("ShopNo=A001\n"), ini.constData());
        QVERIFY2(ini.contains("UserNo=01"), ini.constData());
        QVERIFY(ini.contains("[Set]"));
        // Reloading the numbers from section "Set" into SysSet mimics the next start-up before
        // building a second dialog.
        SysSet.ShopNo = settingsIni->ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString());
        SysSet.UserNo = settingsIni->ReadString(QStringLiteral("Set"), QStringLiteral("UserNo"), QString());
        TfrmLogin next;
        ShowActive(&next);
        QCOMPARE(next.edtShopNo->text(), QStringLiteral("A001"));
        QCOMPARE(next.edtUserNo->text(), QStringLiteral("01"));
        QCOMPARE(QApplication::focusWidget(), next.edtPassword);
    }

    // User 02 of A001 has the empty password: it is sent in the empty password's stored form,
    // and any other password is refused.
    void emptyPasswordIsSentAsItsStoredForm_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("something") << "x" << false;
    }

    void emptyPasswordIsSentAsItsStoredForm()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        FreshDb db;
        // The seeded row must hold exactly the stored form of the empty password, otherwise the
        // rows below would test nothing.
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT Password FROM Sys_User WHERE ShopNo='A001' AND UserNo='02'"))
                .toString(),
            EncodePassword(QString()));
        TfrmLogin dlg;
        // The dialog is never shown here: btnOkClick works on a hidden dialog, and no focus is
        // checked.
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("02"), password);
        dlg.btnOkClick();
        QCOMPARE(SysSet.LoginOk, accepted);
        if (accepted) {
            QCOMPARE(SysSet.Action, QStringLiteral("01,03,"));
            QCOMPARE(Messages().Count(), 0);
        } else {
            QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("用户编号或密码错误,请重新输入!")});
        }
    }

    // The server's reason is shown as it wrote it; nothing is stored; the dialog stays open with
    // the input as typed, and a corrected second try succeeds.
    void refusalTouchesNothingThenRetrySucceeds_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "A001"
                                        << "01"
                                        << "654321"
                                        << "用户编号或密码错误,请重新输入!";
        QTest::newRow("unknown user") << "A001"
                                      << "09"
                                      << "123456"
                                      << "用户编号或密码错误,请重新输入!";
        QTest::newRow("unknown merchant") << "Z999"
                                          << "01"
                                          << "123456"
                                          << "商户编号不存在,请检查后重新输入!";
        QTest::newRow("awaiting review") << "B001"
                                         << "01"
                                         << "123456"
                                         << "该商户正在等待审核,审核通过后才能登录!";
        QTest::newRow("blocked") << "C001"
                                 << "01"
                                 << "123456"
                                 << "该商户已被屏蔽,不能登录,请与平台管理员联系!";
    }

    void refusalTouchesNothingThenRetrySucceeds()
    {
        QFETCH(QString, shop);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        FreshDb db;
        // A first successful-looking state (0000/01) is saved to the settings file, so the test
        // can prove a refusal leaves both the file and SysSet as they were.
        SysSet.ShopNo = QStringLiteral("0000");
        SysSet.UserNo = QStringLiteral("01");
        SaveLoginIds();
        const QByteArray iniBefore = SettingsBytes();
        // A full copy of SysSet is taken so the fields can be compared after the refused attempt.
        const TSysSet before = SysSet;

        TfrmLogin dlg;
        ShowActive(&dlg);
        Fill(dlg, shop, user, password);
        dlg.btnOkClick();
        QCOMPARE(Messages().Texts(), QStringList{reason});
        QCOMPARE(Messages().LastKind(), RecordingPresenter::Kind::Warn);
        QVERIFY(!SysSet.LoginOk);
        QCOMPARE(SysSet.ShopNo, before.ShopNo);
        QCOMPARE(SysSet.UserNo, before.UserNo);
        QCOMPARE(SysSet.AllName, before.AllName);
        QCOMPARE(SysSet.Action, before.Action);
        QCOMPARE(SettingsBytes(), iniBefore);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.edtPassword->text(), password); // not cleared

        // The recorder is cleared so the retry's check of zero messages is not confused by the
        // refusal just recorded.
        Messages().Clear();
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        QCOMPARE(Messages().Count(), 0);
        QVERIFY(SysSet.LoginOk);
        QCOMPARE(SysSet.ShopNo, QStringLiteral("A001"));
        QVERIFY(SettingsBytes().contains("ShopNo=A001"));
    }

    // Only "0", once trimmed, is success; anything else is the server's refusal.
    void runStateMeaning_data()
    {
        QTest::addColumn<QString>("runState");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << true;
        // Spaces, tabs, carriage return and newline around "0" are all trimmed: "\t0\r\n" becomes
        // "0" and is accepted, while "00" stays "00" and is refused.
        QTest::newRow("0 with blanks") << "  0 " << true;
        QTest::newRow("0 with tab and newline") << "\t0\r\n" << true;
        QTest::newRow("00") << "00" << false;
        QTest::newRow("empty") << "" << false;
        // A null string is refused just like an empty one.
        QTest::newRow("null") << QString() << false;
        // A double-byte blank is an ordinary character, not trimmed.
        QTest::newRow("0 with ideographic blank") << QStringLiteral("0\u3000") << false;
        QTest::newRow("reason") << "用户编号或密码错误,请重新输入!" << false;
    }

    void runStateMeaning()
    {
        QFETCH(QString, runState);
        QFETCH(bool, accepted);
        QCOMPARE(RunStateAccepted(runState), accepted);
    }

    void unreachableServer()
    {
        FreshDb db;
        // With the server unreachable, the user gets the fixed connection message, and
        // SysSet.ShopNo stays empty because nothing is stored.
        db.MakeUnreachable();
        TfrmLogin dlg;
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("联盟服务器连接失败,请检查！")});
        QCOMPARE(Messages().LastKind(), RecordingPresenter::Kind::Warn);
        QVERIFY(!SysSet.LoginOk);
        QVERIFY(SysSet.ShopNo.isEmpty());
    }

    // A database that was there and has gone is named after the fixed message, and not rebuilt.
    void missingDatabaseIsNamed()
    {
        FreshDb db;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Darel.db"));
        // Only the sibling file with ".created" appended is written; the temporary QFile closes it
        // at the end of the statement. The database path itself stays absent.
        QFile(path + QStringLiteral(".created")).open(QIODevice::WriteOnly);
        frmData->rdConn.SetEmbeddedPath(path);
        // The server name is cleared so the connection uses the embedded path just set.
        frmData->rdConn.Server.clear();
        TfrmLogin dlg;
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        QCOMPARE(Messages().Count(), 1);
        QVERIFY2(Messages().LastText().startsWith(QStringLiteral("联盟服务器连接失败,请检查！\n")),
                 qPrintable(Messages().LastText()));
        QVERIFY(Messages().LastText().contains(QDir::toNativeSeparators(path)));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!SysSet.LoginOk);
    }

    // The user sees the fixed message; the log keeps the driver's own words for support, and never
    // the password or its stored form.
    void failedSignInIsLoggedWithTheDriversText()
    {
        FreshDb db;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.log"));
        Log::Install(path);
        // The fixture makes writes to Sys_Login fail with this driver text, so the login procedure
        // fails after the credentials are accepted.
        db.RefuseWrites(QStringLiteral("Sys_Login"), QStringLiteral("hosts are read-only"));
        TfrmLogin dlg;
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        // Logging is uninstalled before any assertion, so a failing check cannot return early and
        // leave logging pointed at a file in the temporary directory, which is deleted when dir
        // goes out of scope.
        Log::Uninstall();
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("登录失败,请重试！")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        QVERIFY2(log.contains(QStringLiteral("qen.signin warning: sign-in of merchant A001 user 01 failed:")),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("hosts are read-only")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("123456")));
        QVERIFY(!log.contains(EncodePassword(QStringLiteral("123456"))));
    }

    void procedureErrorShowsFixedMessage()
    {
        FreshDb db;
        db.RefuseWrites(QStringLiteral("Sys_Login"), QStringLiteral("hosts are read-only"));
        TfrmLogin dlg;
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("登录失败,请重试！")});
        QCOMPARE(Messages().LastKind(), RecordingPresenter::Kind::Warn);
        QVERIFY(!SysSet.LoginOk);
        QVERIFY(SysSet.ShopNo.isEmpty());
        QVERIFY(SysSet.Action.isEmpty());
    }

    // The server accepted: a settings file that cannot be written is reported, and the
    // sign-in still completes.
    void unwritableSettingsStillSignsIn()
    {
        FreshDb db;
        // The settings path sits under a directory of /proc that does not exist, so the file
        // cannot be created there.
        SettingsIni unwritable(QStringLiteral("/proc/qen-no-such-dir/qen.tmp"));
        SettingsIni *const saved = settingsIni;
        settingsIni = &unwritable;
        TfrmLogin dlg;
        ShowActive(&dlg);
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        dlg.btnOkClick();
        // The global pointer is restored before any check, so an early return from a failed
        // assertion cannot leave settingsIni pointing at the local object after it is destroyed.
        settingsIni = saved;

        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), RecordingPresenter::Kind::Error);
        QVERIFY2(Messages().LastText().contains(QStringLiteral("qen.tmp")),
                 qPrintable(Messages().LastText()));
        QVERIFY(SysSet.LoginOk);
        QCOMPARE(SysSet.ShopNo, QStringLiteral("A001"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    }

    // merchant number, Enter, user number, Enter, password, Enter, Enter: signed in.
    void keyboardPathSignsIn_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("first run") << false;
        QTest::newRow("numbers remembered") << true;
    }

    void keyboardPathSignsIn()
    {
        QFETCH(bool, remembered);
        FreshDb db;
        // With remembered numbers the dialog opens with the focus already in the password, which
        // is why the typing of both numbers is skipped.
        if (remembered) {
            SysSet.ShopNo = QStringLiteral("A001");
            SysSet.UserNo = QStringLiteral("01");
        }
        TfrmLogin dlg;
        ShowActive(&dlg);
        if (!remembered) {
            QCOMPARE(QApplication::focusWidget(), dlg.edtShopNo);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A001"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), dlg.edtUserNo);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("01"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), dlg.edtPassword);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123456"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Enter in the password edit only moves the focus on to OK; it does not sign in.
        QCOMPARE(QApplication::focusWidget(), dlg.btnOk);
        QVERIFY(!SysSet.LoginOk); // Enter in an edit never signs in
        // Enter on the focused OK button presses it, and that is what signs in.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(Messages().Texts(), QStringList());
        QVERIFY(SysSet.LoginOk);
        QCOMPARE(SysSet.ShopNo, QStringLiteral("A001"));
        QVERIFY(!dlg.isVisible());
    }

    void arrowKeysMoveThroughTheTabOrder()
    {
        TfrmLogin dlg;
        ShowActive(&dlg);
        QCOMPARE(QApplication::focusWidget(), dlg.edtShopNo);
        // Expected focus after each Down press starting from the merchant number. The last press
        // wraps from Cancel back to the merchant number.
        const QList<QWidget *> order{dlg.edtUserNo, dlg.edtPassword, dlg.btnOk, dlg.btnCancel, dlg.edtShopNo};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Up from the merchant number, the first in the order, goes to Cancel, the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // wraps to the last
        QCOMPARE(QApplication::focusWidget(), dlg.btnCancel);
        QVERIFY(dlg.isVisible());
    }

    void escCancels_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("merchant number") << "edtShopNo";
        QTest::newRow("password") << "edtPassword";
        QTest::newRow("OK button") << "btnOk";
    }

    void escCancels()
    {
        QFETCH(QString, from);
        FreshDb db;
        TfrmLogin dlg;
        ShowActive(&dlg);
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("123456"));
        QWidget *start = dlg.findChild<QWidget *>(from);
        start->setFocus();
        // Escape is sent to the focused child itself, so the dialog must cancel from an edit as
        // well as from a button.
        QTest::keyClick(start, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!SysSet.LoginOk);
        QCOMPARE(Messages().Count(), 0);
        // The file removed by init must still be missing: cancelling writes no settings.
        QVERIFY(!QFile::exists(settingsIni->FileName()));
    }

    // Start-up's sign-in: cancelling after a failed attempt ends it without success.
    void runLoginCancelledAfterFailure()
    {
        FreshDb db;
        bool sawDialog = false;
        // A zero-delay timer only fires once RunLogin's modal loop is running, so the lambda finds
        // the dialog as the active modal widget and checks that it is the global frmLogin.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            sawDialog = dlg && dlg == frmLogin;
            if (!dlg) return;
            Fill(*dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("bad"));
            dlg->btnOkClick();
            QTest::keyClick(dlg->edtPassword, Qt::Key_Escape);
        });
        // The failed attempt keeps the dialog open, and the Escape that follows makes RunLogin
        // return false; the global is cleared afterwards.
        QVERIFY(!RunLogin());
        QVERIFY(sawDialog);
        QCOMPARE(frmLogin, nullptr);
        QCOMPARE(Messages().Texts(), QStringList{QStringLiteral("用户编号或密码错误,请重新输入!")});
    }

    void runLoginSucceeds()
    {
        FreshDb db;
        QTimer::singleShot(0, [] {
            auto *dlg = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            if (!dlg) return;
            // Merchant 0000 user 01 with password "admin" is a seeded account. btnOk->click() goes
            // through the button's signal rather than calling the slot directly.
            Fill(*dlg, QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("admin"));
            dlg->btnOk->click();
        });
        QVERIFY(RunLogin());
        // This account's rights also include 02, unlike user 01 of A001.
        QCOMPARE(SysSet.Action, QStringLiteral("01,02,03,04,05,06,"));
    }

    // The link opens the application form modally; closing it returns to the login unchanged.
    void registrationLinkReturnsToLogin()
    {
        FreshDb db;
        TfrmLogin dlg;
        ShowActive(&dlg);
        Fill(dlg, QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("pw"));
        bool sawReg = false;
        // The timer fires inside the modal loop of the registration form, checks that it is the
        // global frmReg and closes it with Escape.
        QTimer::singleShot(0, [&] {
            auto *reg = qobject_cast<TfrmReg *>(QApplication::activeModalWidget());
            sawReg = reg && reg == frmReg;
            if (reg) QTest::keyClick(reg, Qt::Key_Escape);
        });
        // Clicking the label opens the form modally, so this call returns only after the form is
        // closed, and only then are the checks below run.
        QTest::mouseClick(dlg.Label4, Qt::LeftButton);
        QVERIFY(sawReg);
        QCOMPARE(frmReg, nullptr);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.edtShopNo->text(), QStringLiteral("A001"));
        QCOMPARE(dlg.edtUserNo->text(), QStringLiteral("01"));
        QCOMPARE(dlg.edtPassword->text(), QStringLiteral("pw"));
        QVERIFY(!SysSet.LoginOk);
    }

    void screenshot()
    {
        SysSet.ShopNo = QStringLiteral("A001");
        SysSet.UserNo = QStringLiteral("01");
        TfrmLogin dlg;
        ShowActive(&dlg);
        QTest::keyClicks(dlg.edtPassword, QStringLiteral("123456"));
        // The grabbed image of the filled dialog must not be null.
        QVERIFY(!QImage(GrabToPng(&dlg, QStringLiteral("login"))).isNull());
    }
};

// Supplies main for this suite; the moc include below is needed because the test class is declared
// in this .cpp file.
QEN_TEST_MAIN(TestLogin)
#include "test_login.moc"
