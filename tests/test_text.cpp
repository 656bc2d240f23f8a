// Text helpers, GBK handling, the stored password form and the computer identity.
#include "foundation/Log.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untPublic.h"
#include "tests/fixture/Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cpuid.h>

namespace {
// The key is passed explicitly to XorWithKey in xorWithKey. It is 7 bytes long, which the
// eight-byte checks there rely on.
const QByteArray kKey("\x35\xCA\xFD\xBE\xDD\x51\x6D", 7); // "5数据Qm" in GBK
}

class TestText : public QObject {
    Q_OBJECT
private slots:
    void trimRemovesOnlyControlsAndBlanks()
    {
        // Tab, CR, LF, spaces and the 0x01 control are stripped from both ends. The blank between
        // A and B stays.
        QCOMPARE(TrimText(QStringLiteral(" \t\r\n A B \x01")), QStringLiteral("A B"));
        // The ideographic space U+3000 and the no-break space U+00A0 are not treated as blanks, so
        // they survive trimming.
        QCOMPARE(TrimText(QStringLiteral("\u3000A\u3000")), QStringLiteral("\u3000A\u3000"));
        QCOMPARE(TrimText(QStringLiteral("\u00A0A")), QStringLiteral("\u00A0A"));
        // Text made only of blanks trims to an empty string.
        QCOMPARE(TrimText(QStringLiteral("   ")), QString());
    }

    // The rows show the rules of ContainsText. Both the text and the search are trimmed before
    // comparing, as the " b " row shows. An empty or blank search is never found. With exact false
    // only ASCII case is folded, so Ä and ä still differ. A leading U+3000 is kept on both sides
    // and still matches.
    void containsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("found");
        QTest::newRow("code in list") << " 01,03,06, "
                                      << "03" << true << true;
        QTest::newRow("code absent") << "01,03,"
                                     << "02" << true << false;
        QTest::newRow("empty search") << "01,02,"
                                      << "" << true << false;
        QTest::newRow("blank search") << "01,02,"
                                      << "   " << true << false;
        QTest::newRow("empty text") << ""
                                    << "01" << true << false;
        QTest::newRow("both trimmed") << "  abc  "
                                      << " b " << true << true;
        QTest::newRow("exact case") << "ABC"
                                    << "b" << true << false;
        QTest::newRow("folded case") << "ABC"
                                     << "b" << false << true;
        QTest::newRow("only ascii folded") << "Ä"
                                           << "ä" << false << false;
        QTest::newRow("chinese") << "商户管理"
                                 << "管理" << true << true;
        QTest::newRow("wide blank kept") << "\u3000管理"
                                         << "\u3000管" << true << true;
    }
    void containsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, sub);
        QFETCH(bool, exact);
        QFETCH(bool, found);
        QCOMPARE(ContainsText(text, sub, exact), found);
    }

    void gbkBoundaries()
    {
        // The euro sign counts as representable, so GbkCanHold accepts this mixed text.
        QVERIFY(GbkCanHold(QStringLiteral("商户A001€")));
        // GbkLength counts bytes, not characters: 2 Chinese characters at 2 bytes each plus "A1"
        // at 1 byte each gives 6.
        QCOMPARE(GbkLength(QStringLiteral("商户A1")), 6);
        QCOMPARE(ToGbk(QStringLiteral("€")), QByteArray("\x80"));
        // Characters that GBK cannot hold are refused, whether they sit outside the BMP or inside
        // it. EncodePassword then throws invalid_argument instead of substituting a character.
        QVERIFY(!GbkCanHold(QStringLiteral("😀")));      // outside the BMP
        QVERIFY(!GbkCanHold(QStringLiteral("\u0E01"))); // Thai
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePassword(QStringLiteral("a😀")));
        // A question mark of the text's own is no substitute for a missing character.
        QCOMPARE(ToGbk(QStringLiteral("密码?")), QByteArray("\xC3\xDC\xC2\xEB?"));
        QCOMPARE(FromGbk("\xC9\xCC\xBB\xA7"
                         "A1"),
                 QStringLiteral("商户A1"));
        // Empty input converts to empty output in both directions.
        QCOMPARE(ToGbk(QString()), QByteArray());
        QCOMPARE(FromGbk(QByteArray()), QString());
    }

    // The computer's name as the system gives it: on Windows its own (NetBIOS) name, the one
    // %COMPUTERNAME% holds, not the DNS host name; elsewhere the host name.
    void computerName()
    {
        // The name must never be empty on any platform.
        QVERIFY(!LocalComputerName().isEmpty());
#ifdef Q_OS_WIN
        QCOMPARE(LocalComputerName(), qEnvironmentVariable("COMPUTERNAME"));
#else
        QCOMPARE(LocalComputerName(), QSysInfo::machineHostName());
#endif
    }

    // The rows show the literal form. The bytes are wrapped in braces, and runs of bytes from 0x20
    // to 0x7F go inside single quotes with any apostrophe doubled. Every other byte is written as
    // #$ plus uppercase hex without leading zeros. For example, a, 0x05, b'c, 0xC8, 0x1F becomes
    // {'a'#$5'b''c'#$C8#$1F}.
    void quotedLiteral_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("form");
        QTest::newRow("plain") << QByteArray("abc") << "{'abc'}";
        QTest::newRow("apostrophe doubled") << QByteArray("it's") << "{'it''s'}";
        QTest::newRow("mixed") << QByteArray("a\x05"
                                             "b'c\xC8\x1F")
                               << "{'a'#$5'b''c'#$C8#$1F}";
        QTest::newRow("zero byte") << QByteArray(1, '\0') << "{#$0}";
        QTest::newRow("empty") << QByteArray() << "{}";
        QTest::newRow("0x7F printable") << QByteArray("a\x7F") << "{'a\x7F'}";
        QTest::newRow("0x80 coded") << QByteArray("\x80") << "{#$80}";
        QTest::newRow("0x1F and 0x20") << QByteArray("\x1F ") << "{#$1F' '}";
    }
    void quotedLiteral()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, form);
        QCOMPARE(ToQuotedLiteral(bytes), form);
    }

    // Expected forms computed with an independent implementation of the rule.
    void encodePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("form");
        const QString emptyForm = QStringLiteral("{#$6#$FA#$C9#$8F#$EA'c['#$0#$F2#$CE#$8F#$E4'd]'}");
        // An empty password gives the same form as the 14-digit filler, because the filler is used
        // in its place.
        QTest::newRow("empty is the filler's form") << "" << emptyForm;
        QTest::newRow("the filler itself") << "30417265831950" << emptyForm;
        QTest::newRow("digits") << "123456"
                                << "{#$4#$F8#$CE#$8A#$E8'g'}";
        QTest::newRow("admin") << "admin"
                               << "{'T'#$AE#$90#$D7#$B3}";
        // The first six bytes give the same form as "123456". Since the key has 7 bytes, the
        // eighth byte is combined with key byte 0 again.
        QTest::newRow("8 bytes reuse key byte 0") << "12345678"
                                                  << "{#$4#$F8#$CE#$8A#$E8'gZ'#$D}";
        QTest::newRow("letters, key wraps") << "abcdefgh"
                                            << "{'T'#$A8#$9E#$DA#$B8'7'#$A']'}";
        QTest::newRow("leading blank") << " 123456"
                                       << "{#$15#$FB#$CF#$8D#$E9'd['}";
        // Blanks are not trimmed. A trailing blank only adds to the end of the "123456" form,
        // while a leading blank shifts every byte onto a different key byte and changes the whole
        // form.
        QTest::newRow("trailing blank") << "123456 "
                                        << "{#$4#$F8#$CE#$8A#$E8'gM'}";
        QTest::newRow("chinese") << "密码"
                                 << "{#$F6#$16'?U'}";
        QTest::newRow("chinese and digits") << "汽配联盟2017"
                                            << "{#$F3'18Z'#$1C#$FB#$AE#$FE#$F8#$CD#$8F#$EA}";
        // The row shows that an apostrophe produced by the XOR is doubled inside the quotes like
        // any other apostrophe.
        QTest::newRow("apostrophe after xor") << "\x12"
                                              << "{''''}";
        QTest::newRow("key byte gives zero") << "5"
                                             << "{#$0}";
    }
    void encodePassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, form);
        QCOMPARE(EncodePassword(password), form);
    }

    void xorWithKey()
    {
        QCOMPARE(XorWithKey(QByteArray("\x35\x7F\xB5", 3), kKey), QByteArray("\x00\xB5\x48", 3));
        // Empty input is replaced by the 14-character filler before the XOR, so the result has 14
        // bytes.
        QCOMPARE(XorWithKey(QByteArray(), kKey).size(), 14); // the filler stands in
        // With the 7-byte key, bytes 0 and 7 meet the same key byte, so eight equal input bytes
        // must give equal results at those two positions.
        const QByteArray eight = XorWithKey(QByteArray(8, 'x'), kKey);
        QCOMPARE(eight[7], eight[0]);
        QVERIFY(IsPasswordFiller(QStringLiteral("30417265831950")));
        // Only the complete filler is recognised as the filler; dropping its last digit is enough
        // to fail.
        QVERIFY(!IsPasswordFiller(QStringLiteral("3041726583195")));
    }

    void formIsBounded()
    {
        // 30 bytes give at most 4 * 30 + 2 characters.
        QVERIFY(EncodePassword(QStringLiteral("密码密码密码密码密码密码密码密")).size() <= 122);
        QVERIFY(ToQuotedLiteral(QByteArray(30, '\x01')).size() <= 122);
    }

    void hostIdentity()
    {
        const QString id = HostIdentity();
        // The identity is 16 uppercase hex digits and the same on every call.
        QCOMPARE(id.size(), 16);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(id).hasMatch());
        QCOMPARE(HostIdentity(), id);
        // The test rebuilds the identity from CPUID leaf 1: EDX and then EAX, each padded with
        // zeros to 8 hex digits and uppercased. The check needs cpuid.h and so x86.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        QVERIFY(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
        QCOMPARE(id, QStringLiteral("%1%2")
                         .arg(edx, 8, 16, QLatin1Char('0'))
                         .arg(eax, 8, 16, QLatin1Char('0'))
                         .toUpper());
    }

    // The log keeps to its size: a full file becomes .1 (and .1 becomes .2), no more than keep of them.
    void logRotates()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.log"));
        // The arguments are a limit of 2000 bytes per file and at most 2 rotated files. The 200
        // lines overflow the limit several times, so the oldest rotations must already have been
        // dropped when the check runs.
        Log::Install(path, 2000, 2);
        for (int i = 0; i < 200; ++i)
            qCInfo(lcUi) << "line" << i;
        // Uninstall comes before the files are listed and read, so that everything written has
        // reached the files.
        Log::Uninstall();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"qen.log", "qen.log.1", "qen.log.2"}));
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY(QFileInfo(dir.filePath(name)).size() <= 2000);
        QFile last(path);
        QVERIFY(last.open(QIODevice::ReadOnly));
        // The newest line ends the current file and carries the category prefix shown here.
        QVERIFY(last.readAll().trimmed().endsWith("qen.ui info: line 199"));
    }

    // The rows show when a full stop is added. It is added after a last character whose code is
    // above '.', such as the digit 7 or a Chinese character. It is not added after '.' itself,
    // after characters below it such as '!' and '-', or after the Chinese full stop U+3002. Empty
    // text stays empty.
    void errorBoxFullStop_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("appended") << "Connection refused"
                                  << "Connection refused.";
        QTest::newRow("already ends in one") << "Done."
                                             << "Done.";
        QTest::newRow("ends below full stop") << "Really!"
                                              << "Really!";
        QTest::newRow("hyphen below") << "a-"
                                      << "a-";
        QTest::newRow("digit above") << "code 7"
                                     << "code 7.";
        QTest::newRow("chinese above") << "无法连接"
                                       << "无法连接.";
        QTest::newRow("chinese full stop") << "请稍后重试。"
                                           << "请稍后重试。";
        QTest::newRow("empty stays") << ""
                                     << "";
    }
    void errorBoxFullStop()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The message store is shared by all tests, so it is cleared first; otherwise the count
        // and LastText would include earlier messages.
        Messages().Clear();
        // Guard catches the exception and shows exactly one Error message, with the exception text
        // adjusted and the application title as its caption.
        Guard([&] { throw std::runtime_error(text.toStdString()); });
        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Error);
        QCOMPARE(Messages().LastText(), shown);
        QCOMPARE(Messages().messages.last().caption, SysSet.AppTitle);
    }

    void messageKindsAndAnswers()
    {
        Messages().Clear();
        MsgInfo(QStringLiteral("信息"));
        MsgWarn(QStringLiteral("警告"));
        // Answers are taken from the queue in order. Once the queue is empty, every question is
        // answered No. Each question is still recorded among the texts, whatever the answer.
        Messages().answers = {true, false};
        QVERIFY(MsgAsk(QStringLiteral("确定吗?")));
        QVERIFY(!MsgAsk(QStringLiteral("确定吗?")));
        QVERIFY(!MsgAsk(QStringLiteral("no answer queued is No")));
        QCOMPARE(Messages().Texts(),
                 QStringList({"信息", "警告", "确定吗?", "确定吗?", "no answer queued is No"}));
        QCOMPARE(Messages().messages[0].kind, MessagePresenter::Kind::Info);
        QCOMPARE(Messages().messages[1].kind, MessagePresenter::Kind::Warn);
        QCOMPARE(Messages().messages[2].kind, MessagePresenter::Kind::Ask);
    }
};

QEN_TEST_MAIN(TestText)
#include "test_text.moc"
