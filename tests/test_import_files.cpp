// Reading stock files: GBK by table, numbers, CSV records and encodings, Excel workbooks. No database.
#include "foundation/untPublic.h"
#include "import/CsvParser.h"
#include "import/CsvSource.h"
#include "import/GbkCodec.h"
#include "import/ImportError.h"
#include "import/StockFile.h"
#include "import/StockNumber.h"
#include "import/XlsxSource.h"
#include "tests/fixture/Database.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <zip.h>

namespace {

// Truncate empties any file already at the path, and comparing the written count with the size
// catches a short write before a test reads the file.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "line:field|field" for each record.
QStringList Records(const QByteArray &bytes, char separator)
{
    // CsvParser reads from a QIODevice, so the bytes are wrapped in a QBuffer, which takes a
    // non-const QByteArray pointer; hence the local copy of the const argument.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CsvParser parser(buffer, separator);
    // Only the first count entries of fields belong to the current record, so the loop below stops
    // at count, not at fields.size().
    std::vector<std::string> fields;
    qsizetype count = 0;
    qint64 line = 0;
    QStringList records;
    while (parser.Next(fields, count, line)) {
        QStringList texts;
        for (qsizetype i = 0; i < count; ++i)
            texts << QString::fromUtf8(fields[i].data(), qsizetype(fields[i].size()));
        // A record is printed as its starting line, a colon and its fields joined by '|':
        // "a,b\r\n" gives "1:a|b", and three empty fields give "1:||".
        records << QStringLiteral("%1:%2").arg(line).arg(texts.join(QLatin1Char('|')));
    }
    return records;
}

// A zip archive of the given members, pieced together by hand.
void WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &members)
{
    int code = 0;
    // ZIP_TRUNCATE discards any archive already at the path, so only the given members end up in
    // it.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(archive);
    for (const auto &[name, bytes] : members) {
        // The final 0 tells libzip not to free the buffer, so the bytes stay owned by members and
        // must stay alive until zip_close below.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        QVERIFY(source);
        // ZIP_FL_ENC_UTF_8 marks member names as UTF-8; a negative result means the member was not
        // added.
        QVERIFY(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QCOMPARE(zip_close(archive), 0); // reads the members' bytes, which live until here
}

// Every row of a source: "row:cell|cell", a number cell as "#value".
QStringList Rows(RowSource &source)
{
    QStringList rows;
    SourceRow row;
    // row.line is the row number the source reports, not a count of rows read, so rows a sheet
    // skips appear as gaps, as in workbookCells' 1, 3, 4, 5.
    while (source.Next(row)) {
        QStringList cells;
        for (const SourceCell &c : row.cells)
            cells << (c.kind == SourceCell::Kind::Number
                          ? QStringLiteral("#") +
                                QString::number(c.number, 'g', QLocale::FloatingPointShortest)
                          : c.text);
        rows << QStringLiteral("%1:%2").arg(row.line).arg(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// The namespaces of the parts, written in as placeholders (moc takes "//" in a raw string for a comment).
QByteArray Xml(QByteArray text)
{
    // Each replace edits text in place and returns it, so the chain fills in all three
    // placeholders; text is taken by value, so the shared constants are left as written.
    return text
        .replace("{main}", "http:"
                           "//schemas.openxmlformats.org/spreadsheetml/2006/main")
        .replace("{pkg}", "http:"
                          "//schemas.openxmlformats.org/package/2006/relationships")
        .replace("{rel}", "http:"
                          "//schemas.openxmlformats.org/officeDocument/2006/relationships");
}

// Package-level relationship that points at xl/workbook.xml; truncatedSheet leaves it out, and its
// workbook still opens.
const QByteArray Rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="{pkg}"><Relationship Id="rId1" Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

} // namespace

// QTest runs each private slot as a test; a slot ending in _data fills a table, and the slot of
// the same name then runs once per row, reading that row's columns with QFETCH.
class TestImportFiles : public QObject {
    Q_OBJECT
private slots:
    // The tables hold exactly what the converter of the rest of the program says, for every character
    // and every byte pair.
    void gbkTablesAgreeWithTheTextHelpers()
    {
        // Every single UTF-16 code unit up to 0xFFFF, lone surrogates included, must get from
        // Width the GBK length the helpers give, or -1 where GbkCanHold says GBK cannot hold it.
        const GbkCodec &codec = GbkCodec::Instance();
        for (char32_t c = 0; c < 0x10000; ++c) {
            const QString one(1, QChar(char16_t(c)));
            const int expected = GbkCanHold(one) ? GbkLength(one) : -1;
            // Stops at the first disagreement; the field width 4 pads the hex code with spaces,
            // not zeros.
            if (codec.Width(one) != expected) QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16)));
        }
        // Width counts GBK bytes: three Chinese characters at two bytes each plus the four ASCII
        // characters " A-1" gives 6 + 4 = 10.
        QCOMPARE(codec.Width(QStringLiteral("刹车片 A-1")), 10);
        qsizetype bad = -1;
        // The emoji follows two characters, so bad receives its index, 2.
        QCOMPARE(codec.Width(QStringLiteral("刹车😀片"), &bad), -1);
        QCOMPARE(bad, 2);
        QCOMPARE(codec.Width(QStringLiteral("한"), &bad), -1);

        int valid = 0;
        // Leads 0x81 to 0xFE and trails 0x40 to 0xFE cover the whole two-byte grid; each pair the
        // codec decodes must go back to the same two bytes through ToGbk.
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const QByteArray bytes{char(lead), char(trail)};
                QString decoded;
                if (codec.Decode(bytes, decoded)) {
                    ++valid;
                    QCOMPARE(ToGbk(decoded), bytes);
                } else {
                    // For a pair the codec refuses, the helper must not yield a character that
                    // turns back into those same bytes either; the hex of the pair names any
                    // failure.
                    const QString helper = FromGbk(bytes);
                    QVERIFY2(!GbkCanHold(helper) || ToGbk(helper) != bytes, bytes.toHex().constData());
                }
            }
        QVERIFY2(valid > 21000, qPrintable(QString::number(valid))); // GBK's 21 886 characters, less a few
        QString text;
        // A mixed string goes out through ToGbk and back through Decode unchanged.
        QVERIFY(codec.Decode(ToGbk(QStringLiteral("机油滤清器 €5")), text));
        QCOMPARE(text, QStringLiteral("机油滤清器 €5"));
        QVERIFY(!codec.Decode(QByteArray("\xB2"), text));     // a lead byte and nothing after it
        QVERIFY(!codec.Decode(QByteArray("\xB2\x20"), text)); // a blank is no trail byte
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("value");
        // Statuses are kept as int in the table, so QTest compares plain integers.
        const int ok = int(StockNumber::Status::Ok), nan = int(StockNumber::Status::NotANumber);
        const int negative = int(StockNumber::Status::Negative), large = int(StockNumber::Status::TooLarge);
        struct Case {
            const char *text;
            int status;
            const char *value;
        };
        // Values carry exactly two decimals; thousands groups must follow a first group of one to
        // three digits with groups of three, so "1,234,567" passes while "1234,567" and "1,2345"
        // fail; "9999999999999999.99" is the largest accepted, and one more half cent rounds past
        // it to TooLarge.
        const Case cases[] = {
            {"12", ok, "12.00"},
            {"12.5", ok, "12.50"},
            {".5", ok, "0.50"},
            {"12.", ok, "12.00"},
            {"+7", ok, "7.00"},
            {"0012", ok, "12.00"},
            {"1,234.50", ok, "1234.50"},
            {"1,234,567", ok, "1234567.00"},
            {"0.125", ok, "0.13"}, // half away from zero
            {"0.124", ok, "0.12"},
            {"9.995", ok, "10.00"},
            {"-0", ok, "0.00"},
            {"-0.001", ok, "0.00"}, // rounds to zero, which is no negative number
            {"9999999999999999.99", ok, "9999999999999999.99"},
            {"9999999999999999.995", large, ""},
            {"10000000000000000", large, ""},
            {"", int(StockNumber::Status::Empty), ""},
            {"-3", negative, ""},
            {"-1,000.5", negative, ""},
            {"abc", nan, ""},
            {"1.2.3", nan, ""},
            {"12,5", nan, ""}, // a decimal comma is refused, never read as twelve thousand five
            {"1,23", nan, ""},
            {",123", nan, ""},
            {"1234,567", nan, ""},
            {"1,2345", nan, ""},
            {"1e5", nan, ""},
            {"¥12", nan, ""},
            {"12%", nan, ""},
            {"１２", nan, ""},
            {".", nan, ""},
            {"+", nan, ""},
            {"1 000", nan, ""},
            {"--1", nan, ""},
        };
        for (const Case &c : cases)
            QTest::newRow(c.text[0] ? c.text : "(empty)")
                << QString::fromUtf8(c.text) << c.status << QString::fromLatin1(c.value);
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(QString, value);
        // Parse returns status and value together; value is checked on every row, so a failed
        // parse must leave it empty.
        const StockNumber n = StockNumber::Parse(text);
        QCOMPARE(int(n.status), status);
        QCOMPARE(n.value, value);
    }

    // A workbook's numeric cell is the double's shortest decimal form, then the same rules.
    void numbersFromWorkbookCells()
    {
        QCOMPARE(StockNumber::FromDouble(12.345).value, QStringLiteral("12.35"));
        // The double from 0.1 + 0.2 has a shortest form with a stray last digit, yet rounding to
        // two places still gives "0.30".
        QCOMPARE(StockNumber::FromDouble(0.1 + 0.2).value, QStringLiteral("0.30"));
        // Parse refuses exponent text such as "1e5", yet this tiny double must still come out as
        // "0.00".
        QCOMPARE(StockNumber::FromDouble(1e-7).value, QStringLiteral("0.00"));
        QCOMPARE(StockNumber::FromDouble(123456789.0).value, QStringLiteral("123456789.00"));
        // 1.5e16 is above the largest value Parse accepts, 9999999999999999.99.
        QCOMPARE(StockNumber::FromDouble(1.5e16).status, StockNumber::Status::TooLarge);
        QCOMPARE(StockNumber::FromDouble(-2.5).status, StockNumber::Status::Negative);
        QCOMPARE(StockNumber::FromDouble(std::nan("")).status, StockNumber::Status::NotANumber);
    }

    void csvRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("CR LF") << QByteArray("a,b\r\nc,d\r\n") << QStringList{"1:a|b", "2:c|d"};
        QTest::newRow("no line end at the end") << QByteArray("a,b\nc,d") << QStringList{"1:a|b", "2:c|d"};
        // A lone CR ends a record just as LF and CR LF do.
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"1:a", "2:b"};
        QTest::newRow("quoted separator and quotes")
            << QByteArray("\"x,y\",\"say \"\"hi\"\"\"\n") << QStringList{"1:x,y|say \"hi\""};
        QTest::newRow("line breaks inside quotes")
            << QByteArray("\"l1\r\nl2\nl3\",z\r\nnext,1\r\n") << QStringList{"1:l1\r\nl2\nl3|z", "4:next|1"};
        // LF, LF and CR LF each end a separate empty record, so blank lines stay as records with
        // their own numbers instead of being skipped.
        QTest::newRow("blank lines") << QByteArray("a\n\n\r\nb\n") << QStringList{"1:a", "2:", "3:", "4:b"};
        QTest::newRow("empty fields") << QByteArray(",,\n\"\",x\n") << QStringList{"1:||", "2:|x"};
        // Text after a closing quote is joined to the field rather than refused, and a quote
        // inside an unquoted field is kept as it stands.
        QTest::newRow("text after a closing quote") << QByteArray("\"ab\"cd,e\n") << QStringList{"1:abcd|e"};
        QTest::newRow("quote inside a field") << QByteArray("ab\"c,d\n") << QStringList{"1:ab\"c|d"};
        // The parser passes bytes through without decoding them, so the expected text is whatever
        // QString::fromUtf8 in Records makes of bytes that are not UTF-8.
        QTest::newRow("GBK bytes") << QByteArray("\xB2\xE2,\xCA\xD4\n")
                                   << QStringList{"1:\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD"};
    }
    void csvRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QCOMPARE(Records(bytes, ','), records);
    }

    // Records and line numbers hold across the pieces the file is read in.
    void csvAcrossPieces()
    {
        const qsizetype piece = 1 << 20;
        // Four bytes of "h\r\n\"" plus piece - 5 x's put the CR on the last byte of a 1 << 20
        // piece and its LF on the first byte of the next, both inside the quoted field; read as
        // two breaks, they would number "b" 5, not 4.
        QByteArray bytes =
            "h\r\n\"" + QByteArray(piece - 5, 'x') + "\r\ny\"\r\nb\r\n"; // CR LF across the end
        QCOMPARE(bytes.at(piece - 1), '\r');
        const QStringList records = Records(bytes, ',');
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[2], QStringLiteral("4:b"));
    }

    void csvQuoteLeftOpen()
    {
        try {
            Records("a,b\nc,\"d\ne,f\n", ',');
            QFAIL("an unclosed quote was accepted");
        } catch (const ImportError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("line 2")), qPrintable(e.text()));
        }
    }

    // The encoding is decided by the whole file, not by its first piece.
    void encodingOfTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("lastCell");
        // Nine bytes per "A-1,part\n" times (1 << 20) / 9 + 1 = 116509 repeats makes 1048581 bytes
        // of ASCII, so the first piece holds no GBK byte at all.
        const QByteArray ascii = "GoodsNo,GoodsName\n" + QByteArray("A-1,part\n").repeated((1 << 20) / 9 + 1);
        QTest::newRow("UTF-8") << QByteArray("商品编号,商品名称\nA-1,刹车片\n") << int(TextEncoding::Utf8)
                               << QStringLiteral("刹车片");
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF商品编号,商品名称\nA-1,刹车片\n") << int(TextEncoding::Utf8)
            << QStringLiteral("刹车片");
        QTest::newRow("GBK") << ToGbk(QStringLiteral("商品编号,商品名称\nA-1,刹车片\n"))
                             << int(TextEncoding::Gbk) << QStringLiteral("刹车片");
        QTest::newRow("GBK after a megabyte of ASCII")
            << ascii + ToGbk(QStringLiteral("A-2,机油滤清器\n")) << int(TextEncoding::Gbk)
            << QStringLiteral("机油滤清器");
        // A character whose bytes are split between the first piece and the second.
        const QByteArray head = "GoodsNo,GoodsName\nA-1,";
        // 22 bytes of head, 1048548 x's and the 5 bytes of "\nA-2," make 1048575, so the first
        // character of the three-byte UTF-8 sequence starts on the last byte of the first piece;
        // judged by that piece alone, the encoding would look broken.
        QByteArray split = head + QByteArray((1 << 20) - 1 - head.size() - 5, 'x') + "\nA-2,";
        QCOMPARE(split.size(), (1 << 20) - 1);
        split += QStringLiteral("滤清器\n").toUtf8();
        QTest::newRow("UTF-8 across pieces") << split << int(TextEncoding::Utf8) << QStringLiteral("滤清器");
    }
    void encodingOfTheWholeFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, lastCell);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        WriteBytes(path, bytes);
        // Auto leaves the choice to CsvSource; the test then reads every row and checks that the
        // last row's second cell was decoded right.
        CsvSource source(path, TextEncoding::Auto);
        QCOMPARE(int(source.Encoding()), encoding);
        SourceRow row, last;
        while (source.Next(row))
            last = row;
        QCOMPARE(last.cells.at(1).text, lastCell);
        // After the last Next the progress counters must meet, so progress ends at full.
        QCOMPARE(source.BytesDone(), source.BytesTotal());
    }

    void separators_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<char>("separator");
        QTest::newRow("comma") << QStringLiteral("商品编号,商品名称,品牌") << ',';
        QTest::newRow("semicolon") << QStringLiteral("商品编号;商品名称;品牌") << ';';
        QTest::newRow("tab") << QStringLiteral("商品编号\t商品名称\t品牌") << '\t';
        // Commas inside the names of a semicolon file: the separator that finds the columns wins.
        QTest::newRow("semicolon with commas") << QStringLiteral("商品编号;商品名称;备注,说明,其他") << ';';
    }
    void separators()
    {
        QFETCH(QString, header);
        QFETCH(char, separator);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        WriteBytes(path, (header + QStringLiteral("\nA-1\n")).toUtf8());
        // The source is built as a temporary, and only its Separator is read.
        QCOMPARE(CsvSource(path, TextEncoding::Auto).Separator(), separator);
    }

    void filesThatAreNoStockFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The length is given because the data holds zero bytes, where the char * constructor
        // would stop.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFEG\0o\0", 6) << QStringLiteral("UTF-16");
        // The file is named stock.csv, so OpenStockFile must go by the leading bytes, not by the
        // extension.
        QTest::newRow("old Excel") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")
                                   << QStringLiteral(".xls");
        // A zip signature with no archive after it must be refused as a broken workbook, not read
        // as CSV.
        QTest::newRow("a broken zip")
            << QByteArray("PK\x03\x04 and nothing else") << QStringLiteral("workbook");
    }
    void filesThatAreNoStockFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        WriteBytes(path, bytes);
        try {
            // The returned source is dropped; the call is expected to throw.
            OpenStockFile(path, TextEncoding::Auto);
            QFAIL("opened");
        } catch (const ImportError &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

    // What a workbook may hold beyond plain cells: the first sheet not named sheet1, shared strings in
    // rich-text runs with a phonetic guide, inline strings, characters written as _xHHHH_, numbers in
    // exponent form, cells without references, rows that skip numbers, a formula's cached text.
    void workbookCells()
    {
        // The first sheet listed is 库存 with sheetId 2 and r:id rId7, so the source must follow the
        // first sheet element's r:id through the relations, not pick by sheetId or by the name
        // sheet1.
        const QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="{main}" xmlns:r="{rel}">
<sheets><sheet name="库存" sheetId="2" r:id="rId7"/><sheet name="其他" sheetId="1" r:id="rId1"/></sheets></workbook>)";
        // rId7's target is absolute from the package root and rId1's is relative to xl/; both
        // forms must resolve to the members written below.
        const QByteArray relations = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="{pkg}">
<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId7" Type="{rel}/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)";
        // The phonetic run must be dropped and the rich-text runs joined, "刹车" plus "片 前" giving
        // "刹车片 前"; _x000D_ becomes a CR, which with the literal line break after it gives "\r\n".
        const QByteArray strings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="{main}" count="4" uniqueCount="4">
<si><t>商品编号</t></si>
<si><t>商品名称</t></si>
<si><r><rPr><b/></rPr><t>刹车</t></r><r><t xml:space="preserve">片 前</t></r><rPh sb="0" eb="2"><t>シャシャ</t></rPh></si>
<si><t>机油_x000D_
滤清器</t></si>
</sst>)";
        // Chosen by mistake, this sheet would make the first row "1:wrong sheet".
        const QByteArray first = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="{main}"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>wrong sheet</t></is></c></row></sheetData></worksheet>)";
        // C1 is absent and comes out empty; D3's "1.2345E1" reads as 12.345; row 4's cells lack
        // references and take consecutive columns, its formula gives its cached "X-9" and t="b"
        // with 1 gives TRUE; the last row has no r and follows as 5, its cell in column 27.
        const QByteArray second = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="{main}"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="inlineStr"><is><t>零售价</t></is></c></row>
<row r="3" spans="1:4"><c r="A3"><v>12345</v></c><c r="B3" t="s"><v>2</v></c><c r="D3" s="1"><v>1.2345E1</v></c></row>
<row r="4"><c t="str"><f>"X-"&amp;"9"</f><v>X-9</v></c><c t="s"><v>3</v></c><c/><c t="b"><v>1</v></c></row>
<row><c r="AA5" t="inlineStr"><is><r><t>富</t></r><r><t>文本</t></r></is></c></row>
</sheetData></worksheet>)";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.xlsx"));
        WriteZip(path, {{"_rels/.rels", Xml(Rels)},
                        {"xl/workbook.xml", Xml(workbook)},
                        {"xl/_rels/workbook.xml.rels", Xml(relations)},
                        {"xl/sharedStrings.xml", Xml(strings)},
                        {"xl/worksheets/sheet1.xml", Xml(first)},
                        {"xl/worksheets/sheet2.xml", Xml(second)}});
        const std::unique_ptr<RowSource> source = OpenStockFile(path, TextEncoding::Auto);
        // Description names the sheet that was chosen.
        QCOMPARE(source->Description(), QStringLiteral("Excel workbook, sheet \"库存\""));
        QStringList expected{
            "1:商品编号|商品名称||零售价",
            "3:#12345|刹车片 前||#12.345",
            "4:X-9|机油\r\n滤清器||TRUE",
            QStringLiteral("5:") + QString(26, QLatin1Char('|')) + QStringLiteral("富文本"),
        };
        QCOMPARE(Rows(*source), expected);
        // ColumnName takes a zero-based index, so 26 is the 27th column, AA.
        QCOMPARE(source->ColumnName(26), QStringLiteral("AA"));
        QCOMPARE(source->BytesDone(), source->BytesTotal());
    }

    void brokenWorkbooks_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("no workbook part") << "xl/other.xml" << QByteArray("<x/>") << "xl/workbook.xml";
        QTest::newRow("a workbook without sheets")
            << "xl/workbook.xml" << QByteArray("<workbook><sheets/></workbook>") << "no sheet";
    }
    void brokenWorkbooks()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.xlsx"));
        // Only the package relationships and one member are written; the XlsxSource constructor
        // itself must throw.
        WriteZip(path, {{"_rels/.rels", Xml(Rels)}, {member, bytes}});
        try {
            XlsxSource source(path);
            QFAIL("opened");
        } catch (const ImportError &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

    // A sheet whose XML breaks off half-way is reported with the row it reached.
    void truncatedSheet()
    {
        // These parts have no namespaces and no package relationships, and the relation Type is a
        // bare "worksheet", so they go in without Xml() and the workbook still opens.
        const QByteArray workbook =
            R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
        const QByteArray relations =
            R"(<Relationships><Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
        const QByteArray sheet =
            R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>GoodsNo</t></is></c></row>
<row r="2"><c t="inlineStr"><is><t>A-1</t></is></c></row><row r="3"><c t="inlineStr"><is><t>A-)";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.xlsx"));
        WriteZip(path, {{"xl/workbook.xml", workbook},
                        {"xl/_rels/workbook.xml.rels", relations},
                        {"xl/worksheets/sheet1.xml", sheet}});
        // Construction and the first two rows succeed although the sheet's XML breaks off; the
        // break shows only on the third Next.
        XlsxSource source(path);
        SourceRow row;
        QVERIFY(source.Next(row));
        QVERIFY(source.Next(row));
        QCOMPARE(row.line, 2);
        try {
            source.Next(row);
            QFAIL("read past the break");
        } catch (const ImportError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("row 3")), qPrintable(e.text()));
        }
    }
};

QEN_UNIT_TEST_MAIN(TestImportFiles)
#include "test_import_files.moc"
