// Stock import on the database under test: what a file puts into Sys_Stock, what is refused and
// reported, and that a merchant's stock is replaced whole or not at all.
#include "foundation/db/DbError.h"
#include "foundation/db/Query.h"
#include "import/ImportError.h"
#include "import/StockImport.h"
#include "stores/StockQuery.h"
#include "tests/fixture/Database.h"
#include "tests/fixture/QenAdmin.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <xlsxwriter.h>

namespace {

// Header captions in the order the fixture rows hold their fields. The first ten line up with the
// Column values, so Captions[column] is the caption an error message names for that column.
// GoodsNoA, OemNoA and MoreNo come last and have no Column value.
const QStringList Captions{"商品编号", "原厂编号", "商品名称", "适用车型", "产地",   "品牌",  "单位",
                           "库存数",   "零售价",   "联盟价",   "GoodsNoA", "OemNoA", "MoreNo"};
// Positions in Captions and in each fixture row. The workbook test writes a cell as a number when
// its column lies from Qty to PriceQen, so these three must stay next to each other in this order.
enum Column { GoodsNo, OemNo, GoodsName, Model, Base, Factory, Unit, Qty, PriceSale, PriceQen };

// The fixture's rows as a dealer's program might export them: separators, quotes and line breaks
// inside fields, grouped numbers, blanks around values, every text column at its full width in GBK
// bytes, more decimals than the database keeps. (No euro sign: GBK holds it, but the T-SQL engine of
// the tests stores it as "?".)
QList<QStringList> FixtureRows()
{
    // Each row has thirteen fields in Captions order. The second row's name holds CR LF, so in CSV
    // that row spans two file lines; the file line numbers the tests expect depend on this. The
    // fourth row fills each text column exactly: 50 Latin letters for the goods number, 50
    // two-byte characters (100 GBK bytes) for the name, 127 two-byte characters plus "X" (255
    // bytes) for the model, and ten characters (20 bytes) for the unit.
    return {
        {"BP-1001", "1K0698151", "刹车片, 前轮", "大众朗逸/速腾 2012-2018", "国产", "博世", "套", "12",
         "128.5", "99.00", "BP1001", "1K0698151", ""},
        {"OF-2002", "", "机油滤清器\r\n(含密封圈)", "丰田卡罗拉", "日本", "电装", "个", "1,234", "35", "28.5",
         "", "", ""},
        {"SP-3003", "90919-01253", "火花塞 \"铱金\"", "本田雅阁; 思域", "日本", "NGK", "支", "0", "", "", "",
         "", "9091901253"},
        {QString(50, QLatin1Char('W')), "", QString(50, QChar(0x6EE4)), QString(127, QChar(0x8F66)) + "X",
         "欧洲", "博世(Bosch)", "件件件件件件件件件件", "0.125", "9999.995", "1",
         QString(50, QLatin1Char('A')), "", ""},
        {"  WS-5005\t", " ", "\u3000雨刮片", "通用", "", "", "", " 3 ", "9,999,999,999,999,999.99", "+18", "",
         "", QString(255, QLatin1Char('9'))},
    };
}

// What Sys_Stock holds after importing them (NULL for none, numbers as doubles print).
QList<QStringList> Expected()
{
    QList<QStringList> rows{
        {"BP-1001", "1K0698151", "刹车片, 前轮", "大众朗逸/速腾 2012-2018", "国产", "博世", "套", "12",
         "128.5", "99", "BP1001", "1K0698151", "NULL"},
        {"OF-2002", "NULL", "机油滤清器\r\n(含密封圈)", "丰田卡罗拉", "日本", "电装", "个", "1234", "35",
         "28.5", "NULL", "NULL", "NULL"},
        {"SP-3003", "90919-01253", "火花塞 \"铱金\"", "本田雅阁; 思域", "日本", "NGK", "支", "0", "NULL",
         "NULL", "NULL", "NULL", "9091901253"},
        {QString(50, QLatin1Char('W')), "NULL", QString(50, QChar(0x6EE4)), QString(127, QChar(0x8F66)) + "X",
         "欧洲", "博世(Bosch)", "件件件件件件件件件件", "0.13", "10000", "1", QString(50, QLatin1Char('A')),
         "NULL", "NULL"},
        {"WS-5005", "NULL", "\u3000雨刮片", "通用", "NULL", "NULL", "NULL", "3", "1e+16", "18", "NULL",
         "NULL", QString(255, QLatin1Char('9'))},
    };
    // Stock() returns its rows sorted, so the expected rows are sorted the same way before the two
    // lists are compared.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Quotes a field only when it contains the separator, a quote, CR or LF, and doubles any quotes
// inside. For example, 火花塞 "铱金" becomes "火花塞 ""铱金""".
QString CsvField(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    // The parameter is const and replace() changes the string it is called on, so the text is
    // copied first.
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Writes the header and then each row, every line ended by eol, including the last. The header
// goes through the same quoting as the data.
QString CsvText(const QStringList &header, const QList<QStringList> &rows, QChar separator = QLatin1Char(','),
                const QString &eol = QStringLiteral("\r\n"))
{
    QString text;
    for (const QStringList &row : QList<QStringList>{header} + rows) {
        QStringList fields;
        for (const QString &f : row)
            fields << CsvField(f, separator);
        text += fields.join(separator) + eol;
    }
    return text;
}

// qFatal ends the whole test process when the file cannot be written in full, since no check could
// run without it.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Calls the importer in-process on the shared connection frmData->rdConn, bypassing the admin
// tool. A DbError thrown by the import reaches the caller, and replacementIsAtomic depends on
// that.
StockImport::Report Import(const QString &shop, const QString &path,
                           TextEncoding encoding = TextEncoding::Auto)
{
    StockImport::Options options;
    options.shopNo = shop;
    options.file = path;
    options.encoding = encoding;
    return StockImport::Import(frmData->rdConn, options);
}

// Doubles go through QString::number, which uses six significant digits. That is why 1e16 prints
// "1e+16" and 128.5 prints "128.5". A fixture value with more significant digits would compare
// rounded.
QString Text(const QVariant &v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble());
    return v.toString();
}

// The merchant's stock rows as the fixture lists them, sorted.
QList<QStringList> Stock(FreshDb &db, const QString &shop)
{
    // The selected columns follow Captions order, so each row lines up field by field with
    // Expected().
    const ResultRows rows =
        db.Rows(QStringLiteral("SELECT GoodsNo,OemNo,GoodsName,Model,Base,Factory,Unit,Qty,PriceSale,"
                               "PriceQen,GoodsNoA,OemNoA,MoreNo FROM Sys_Stock WHERE ShopNo=?"),
                {shop});
    QList<QStringList> out;
    for (const auto &row : rows.rows) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << Text(v);
        out << texts;
    }
    // The query has no ORDER BY, so the rows are sorted here to make the comparison independent of
    // the table's order.
    std::sort(out.begin(), out.end());
    return out;
}

// What identifies a merchant's stock as it is: its rows' ids.
QVariantList Ids(FreshDb &db, const QString &shop)
{
    // Ordered by Id so two lists compare element by element. An equal list before and after a
    // refused import shows that no row was deleted and none was added.
    return db.Column(QStringLiteral("SELECT Id FROM Sys_Stock WHERE ShopNo=? ORDER BY Id"), {shop});
}

// The owners of the rows another merchant's stock search finds for a part number.
QSet<QString> OwnersFound(const QString &searcher, const QString &goodsNo)
{
    // The search is built the way the stock search builds it for the searching merchant, with only
    // the goods number condition set. Its parameters are bound pair by pair, and each found row
    // adds its ShopNo to the set, so duplicates collapse.
    StockConditions conditions;
    conditions.goodsNo = goodsNo;
    const StockStatement statement = BuildStockQuery(conditions, 0, searcher);
    Query search(&frmData->rdConn);
    search.SQL = statement.lines;
    for (const auto &param : statement.params)
        search.SetParam(param.first, param.second);
    search.Open();
    QSet<QString> owners;
    for (search.First(); !search.Eof(); search.Next())
        owners << search.FieldText(QStringLiteral("ShopNo"));
    return owners;
}

// count generated rows, "NEW-1", "NEW-2", ...
QList<QStringList> Generated(int count)
{
    // Each row's fields follow GeneratedHeader: number NEW-i, a name ending in i, and quantity i.
    // No field needs quoting, so row i always sits on file line i + 1.
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringList{QStringLiteral("NEW-%1").arg(i), QStringLiteral("新配件%1").arg(i),
                            QString::number(i)};
    return rows;
}
// Only the three columns a row needs; every other Sys_Stock column is left to the importer.
const QStringList GeneratedHeader{"商品编号", "商品名称", "库存数"};

// Runs a statement that undoes a test's change to the schema when the scope ends, whatever happened.
auto Undo(FreshDb &db, const QString &statement)
{
    // db is captured by reference, so the guard must be destroyed before db. Declaring it after db
    // inside the test ensures that. A DbError is only logged, because an exception leaving the
    // guard's destructor during unwinding would terminate the process.
    return qScopeGuard([&db, statement] {
        try {
            db.Exec(statement);
        } catch (const DbError &e) {
            qWarning("could not undo a change: %s", qPrintable(e.text()));
        }
    });
}

// Runs the admin tool's import-stock command with the arguments that reach the database under
// test. The results seen in these tests are code 0 for success, 1 for a database failure and 2 for
// a refused call or file, with err and out holding the tool's messages.
QenAdmin::Result ImportThroughTool(FreshDb &db, const QStringList &args)
{
    const QenAdmin::TargetArgs target = QenAdmin::DatabaseUnderTest(db);
    return QenAdmin::Run(QStringList{QStringLiteral("import-stock")} + target.args + args, target.input);
}

} // namespace

// Each test opens its own FreshDb. Tests that use frmData->rdConn assume it is the connection to
// that database.
class TestImport : public QObject {
    Q_OBJECT
private slots:

    // The same stock from every form of CSV a dealer's program writes gives the same rows.
    void csvFormsGiveTheSameRows_data()
    {
        // bytes is the whole file, forced is a TextEncoding value passed as int, and read is the
        // format text the report must give.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("forced");
        QTest::addColumn<QString>("read");
        const int automatic = int(TextEncoding::Auto);
        const QList<QStringList> rows = FixtureRows();
        // A spreadsheet program's trailing row of empty cells is no row.
        const QList<QStringList> trailing =
            rows + QList<QStringList>{QStringList(Captions.size(), QString())};
        QTest::newRow("UTF-8, comma, CR LF")
            << CsvText(Captions, trailing).toUtf8() << automatic << "CSV, UTF-8 (detected), comma-separated";
        // The three UTF-8 byte-order-mark bytes are prepended to the already encoded text, so they
        // appear only at the very start of the file.
        QTest::newRow("UTF-8 with a byte-order mark, semicolon, LF")
            << "\xEF\xBB\xBF" + CsvText(Captions, rows, QLatin1Char(';'), "\n").toUtf8() << automatic
            << "CSV, UTF-8 (detected), semicolon-separated";
        QTest::newRow("UTF-8, tab, CR") << CsvText(Captions, rows, QLatin1Char('\t'), "\r").toUtf8()
                                        << automatic << "CSV, UTF-8 (detected), tab-separated";
        QTest::newRow("GBK, comma") << ToGbk(CsvText(Captions, trailing)) << automatic
                                    << "CSV, GBK (detected), comma-separated";
        // GBK is named here, so the expected format text lacks "(detected)".
        QTest::newRow("GBK named, semicolon") << ToGbk(CsvText(Captions, rows, QLatin1Char(';')))
                                              << int(TextEncoding::Gbk) << "CSV, GBK, semicolon-separated";
        // The database's names in any case, another order, a column the import leaves out.
        const QList<int> order{2, 0, 12, 7, 1, 3, 4, 5, 6, 8, 9, 10, 11};
        const QStringList names{"goodsname", "GOODSNO", "MoreNo",    "qty",      "OemNo",    "Model", "base",
                                "Factory",   "unit",    "PriceSale", "priceqen", "GoodsNoA", "OEMNOA"};
        QList<QStringList> shuffled;
        for (const QStringList &row : rows) {
            QStringList r;
            for (const int c : order)
                r << row[c];
            // The extra column is inserted at the same index in each row as in the header, so it
            // becomes the sixth column (1-based). The report names it "成本价 (column 6)".
            r.insert(5, QStringLiteral("17.5"));
            shuffled << r;
        }
        QStringList header = names;
        header.insert(5, QStringLiteral("成本价"));
        QTest::newRow("database names, another order, a column left out")
            << CsvText(header, shuffled).toUtf8() << automatic << "CSV, UTF-8 (detected), comma-separated";
    }
    void csvFormsGiveTheSameRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, forced);
        QFETCH(QString, read);
        FreshDb db;
        QTemporaryDir dir;
        // The int from the data row is cast back to TextEncoding; Auto lets the importer detect
        // the encoding.
        const StockImport::Report report = Import(
            QStringLiteral("A001"), WriteFile(dir, QStringLiteral("stock.csv"), bytes), TextEncoding(forced));
        QCOMPARE(report.outcome, StockImport::Report::Outcome::Imported);
        QCOMPARE(report.format, read);
        QCOMPARE(report.rows, 5);
        QCOMPARE(report.imported, 5);
        // Only the data row with the unmatched 成本价 column reports an ignored column; every other
        // form reports none.
        QCOMPARE(report.ignoredColumns,
                 QTest::currentDataTag() == QByteArray("database names, another order, a column left out")
                     ? QStringList{"成本价 (column 6)"}
                     : QStringList());
        QCOMPARE(Stock(db, QStringLiteral("A001")), Expected());
    }

    // A workbook written as a spreadsheet program writes one (shared strings, numbers as numbers)
    // gives the rows its CSV gives.
    void workbookEqualsItsCsv()
    {
        FreshDb db;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.xlsx"));
        // libxlsxwriter takes a UTF-8 path and sheet name. The header goes on row 0 and fixture
        // row r on row r + 1.
        lxw_workbook *workbook = workbook_new(path.toUtf8().constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "库存");
        for (int c = 0; c < Captions.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), Captions[c].toUtf8().constData(), nullptr);
        const QList<QStringList> rows = FixtureRows();
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString cell = rows[r][c];
                // Grouping commas and "+" are removed and blanks trimmed, so "1,234", "+18" and "
                // 3 " are written as the numbers 1234, 18 and 3. Columns outside Qty to PriceQen
                // stay strings even when they look numeric, such as MoreNo 9091901253.
                QString plain = cell;
                plain.remove(QLatin1Char(',')).remove(QLatin1Char('+'));
                bool number = false;
                const double value = plain.trimmed().toDouble(&number);
                // A double holds no more than 15 digits: a larger number stays text, as it must in a sheet.
                if (c >= Qty && c <= PriceQen && number && value < 1e15)
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), value, nullptr);
                else if (!cell.isEmpty())
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.toUtf8().constData(),
                                           nullptr);
            }
        // The file exists on disk only once workbook_close succeeds, so the import must come after
        // this check.
        QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

        const StockImport::Report report = Import(QStringLiteral("A001"), path);
        QCOMPARE(report.outcome, StockImport::Report::Outcome::Imported);
        QCOMPARE(report.format, QStringLiteral("Excel workbook, sheet \"库存\""));
        // The same fixture as GBK CSV goes to another merchant, A002. The two merchants' rows are
        // compared with each other as well as with Expected().
        QVERIFY(Import(QStringLiteral("A002"),
                       WriteFile(dir, QStringLiteral("stock.csv"), ToGbk(CsvText(Captions, FixtureRows()))))
                    .imported == 5);
        QCOMPARE(Stock(db, QStringLiteral("A001")), Stock(db, QStringLiteral("A002")));
        QCOMPARE(Stock(db, QStringLiteral("A001")), Expected());
    }

    // A bad cell is reported with its file line (the line its row starts on) and column; the file is
    // refused as a whole and the merchant's stock stays as it was.
    void badCellIsReportedAndNothingChanges_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // value is put into the given column of an otherwise good row. A value starting with
        // "gbk:" means its remainder is written into the file as GBK bytes. Each message shows
        // sizes in GBK bytes, two per Chinese character; for example, 51 characters are 102 bytes
        // against the name's 100.
        QTest::newRow("outside GBK") << int(GoodsName) << "刹车片😀"
                                     << "text GBK cannot hold: \"😀\" (U+1F600)";
        QTest::newRow("Korean") << int(Model) << "현대 쏘나타"
                                << "text GBK cannot hold: \"현\" (U+D604)";
        QTest::newRow("goods number too wide") << int(GoodsNo) << QString(51, QLatin1Char('A'))
                                               << "too wide: 51 GBK bytes where the column holds 50";
        QTest::newRow("name too wide") << int(GoodsName) << QString(51, QChar(0x6EE4))
                                       << "too wide: 102 GBK bytes where the column holds 100";
        QTest::newRow("unit too wide")
            << int(Unit) << QString(11, QChar(0x4EF6)) << "too wide: 22 GBK bytes where the column holds 20";
        QTest::newRow("no number") << int(Qty) << "十二"
                                   << "not a number: \"十二\"";
        QTest::newRow("a decimal comma") << int(PriceSale) << "12,5"
                                         << "not a number: \"12,5\"";
        QTest::newRow("negative") << int(PriceQen) << "-3"
                                  << "a negative number: \"-3\"";
        QTest::newRow("too large") << int(Qty) << "12345678901234567"
                                   << "too large";
        QTest::newRow("no goods number") << int(GoodsNo) << " \t"
                                         << "the goods number is empty";
        QTest::newRow("no goods name") << int(GoodsName) << ""
                                       << "the goods name is empty";
        // GBK bytes in a file read as UTF-8.
        QTest::newRow("not UTF-8") << int(Base) << "gbk:国产"
                                   << "bytes that are not valid UTF-8";
    }
    void badCellIsReportedAndNothingChanges()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FreshDb db;
        // The old rows' ids are taken before the import, so the check at the end shows the import
        // deleted nothing and added nothing.
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        QList<QStringList> rows = FixtureRows();
        // The bad row copies the first fixture row with goods number BAD-1, so only the chosen
        // cell is wrong. When the chosen column is GoodsNo, that cell replaces BAD-1.
        QStringList bad = rows[0];
        bad[GoodsNo] = QStringLiteral("BAD-1");
        const bool gbk = value.startsWith(QLatin1String("gbk:"));
        // A QString cannot carry raw GBK bytes, so an ASCII placeholder takes their place. It
        // encodes to the same bytes in UTF-8 and is swapped for the GBK bytes once the text is a
        // byte array.
        bad[column] = gbk ? QStringLiteral("@@@") : value;
        rows.insert(2, bad); // line 5: the header, a row, a row over two lines, then this one
        QByteArray bytes = CsvText(Captions, rows).toUtf8();
        if (gbk) bytes.replace("@@@", ToGbk(value.mid(4)));
        QTemporaryDir dir;
        QStringList args{QStringLiteral("--shop"), QStringLiteral("A001")};
        // Naming UTF-8 stops detection from reading the file as GBK, so the GBK bytes must be
        // reported as invalid UTF-8.
        if (gbk) args << QStringLiteral("--encoding") << QStringLiteral("utf-8");
        const QenAdmin::Result r =
            ImportThroughTool(db, args + QStringList{WriteFile(dir, QStringLiteral("stock.csv"), bytes)});
        QCOMPARE(r.code, 2);
        // Columns are reported 1-based with their caption. For example, GoodsName (index 2) is
        // "column 3 (商品名称)".
        const QString where =
            QStringLiteral("line 5, column %1 (%2): ").arg(column + 1).arg(Captions[column]);
        QVERIFY2(r.err.contains(where + message), qPrintable(r.err));
        // Six rows: the five fixture rows and the bad one.
        QVERIFY2(r.err.contains(QStringLiteral("1 problems in 1 of 6 rows; the stock of A001 (")),
                 qPrintable(r.err));
        // A refused file prints nothing on standard output; every message goes to the error
        // stream.
        QCOMPARE(r.out, QString());
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);
    }

    // The first fifty problems are listed, and how many there are in all.
    void firstFiftyProblemsAndTheirCount()
    {
        FreshDb db;
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        QList<QStringList> rows = Generated(62);
        for (int i = 1; i <= 60; ++i)
            rows[i][1].clear(); // every row but the first and last without a name
        QTemporaryDir dir;
        const QenAdmin::Result r =
            ImportThroughTool(db, {QStringLiteral("--shop"), QStringLiteral("A001"),
                                   WriteFile(dir, "stock.csv", CsvText(GeneratedHeader, rows).toUtf8())});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err.count(QStringLiteral("the goods name is empty")), 50);
        QVERIFY2(r.err.contains(QStringLiteral("line 3, column 2 (商品名称): the goods name is empty")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("line 52, column 2 (商品名称)")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("line 53,")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("... and 10 more problems")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("60 problems in 60 of 62 rows")), qPrintable(r.err));
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);
    }

    void skipBadImportsTheRest()
    {
        FreshDb db;
        QList<QStringList> rows = FixtureRows();
        // noName copies the first row with no name. wide copies the second row, whose name spans
        // two lines, with a 60-byte goods number. Both have new goods numbers so neither is a
        // duplicate.
        QStringList noName = rows[0], wide = rows[1];
        noName[GoodsNo] = QStringLiteral("BAD-1");
        noName[GoodsName].clear();
        wide[GoodsNo] = QString(60, QLatin1Char('B'));
        rows.insert(1, noName); // line 3
        rows.insert(3, wide);   // line 6, after the row over two lines
        QTemporaryDir dir;
        const QenAdmin::Result r = ImportThroughTool(
            db, {QStringLiteral("--shop"), QStringLiteral("A001"), QStringLiteral("--skip-bad"),
                 WriteFile(dir, "stock.csv", ToGbk(CsvText(Captions, rows)))});
        QCOMPARE(r.code, 0);
        QVERIFY2(
            r.err.contains(QStringLiteral("skipped line 3, column 3 (商品名称): the goods name is empty")),
            qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QStringLiteral("skipped line 6, column 1 (商品编号): too wide: 60 GBK bytes")),
            qPrintable(r.err));
        // With --skip-bad the tool exits 0 and replaces the stock with the five good rows only.
        // The final comparison with Expected() shows that the skipped rows left no trace.
        QVERIFY2(r.out.contains(QStringLiteral("has now 5 rows in place of its")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("skipped 2 rows with problems")), qPrintable(r.out));
        QCOMPARE(Stock(db, QStringLiteral("A001")), Expected());
    }

    void dryRunWritesNothing()
    {
        FreshDb db;
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        QTemporaryDir dir;
        // A dry run of a good file must exit 0 and say what it would do: five rows in place of the
        // current count.
        const QString good = WriteFile(dir, "good.csv", CsvText(Captions, FixtureRows()).toUtf8());
        const QenAdmin::Result checked = ImportThroughTool(
            db, {QStringLiteral("--shop"), QStringLiteral("A001"), QStringLiteral("--dry-run"), good});
        QCOMPARE(checked.code, 0);
        QVERIFY2(checked.out.contains(
                     QStringLiteral("would get 5 rows in place of its %1 rows").arg(before.size())),
                 qPrintable(checked.out));
        QVERIFY2(checked.out.contains(QStringLiteral("dry run: nothing was written")),
                 qPrintable(checked.out));
        QList<QStringList> rows = FixtureRows();
        rows[1][Qty] = QStringLiteral("many");
        const QenAdmin::Result refused = ImportThroughTool(
            db, {QStringLiteral("--shop"), QStringLiteral("A001"), QStringLiteral("--dry-run"),
                 WriteFile(dir, "bad.csv", CsvText(Captions, rows).toUtf8())});
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("line 3, column 8 (库存数): not a number")),
                 qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("would be refused")), qPrintable(refused.err));
        // Both dry runs, the passing one and the refused one, leave every old row in place.
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);
    }

    // While the import runs, everybody else still sees the old stock; a failure half-way leaves it,
    // and the connection can import again at once.
    void replacementIsAtomic()
    {
        FreshDb db;
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        QTemporaryDir dir;
        // Three statements or more on either engine: ten rows a statement embedded, 125 on a server.
        const QString path = WriteFile(dir, "stock.csv", CsvText(GeneratedHeader, Generated(300)).toUtf8());
        Connection &connection = frmData->rdConn;
        // As a large import does, the embedded engine writes past its page cache into the file at once;
        // readers must not be locked out by that. (They would wait at most two seconds here.)
        if (connection.IsEmbedded()) connection.Run(QStringLiteral("PRAGMA cache_size=5"), {});
        // Statements on db.Other() give up after two seconds, so a read that the import's writes
        // lock out ends in an error instead of waiting.
        db.Other().StatementTimeoutSeconds = 2;
        int inserts = 0;
        QVariantList seenMeanwhile;
        QVariant newSeenMeanwhile;
        // Runs before each statement the connection sends, counting only inserts into Sys_Stock.
        // At the second insert it reads the stock from outside the import, which must see the old
        // ids and no NEW- rows. At the third it throws a lost-link error, so the import fails with
        // some new rows already inserted.
        connection.BeforeStatement = [&](const QString &text) {
            if (!text.startsWith(QLatin1String("INSERT INTO Sys_Stock"))) return;
            if (++inserts == 2) {
                seenMeanwhile = Ids(db, QStringLiteral("A001"));
                newSeenMeanwhile =
                    db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE GoodsNo LIKE 'NEW-%'"));
            }
            if (inserts == 3) throw DbError(QStringLiteral("the link broke"), DbError::Kind::LinkLost);
        };
        // The hook captures local variables by reference, so the guard removes it on every way out
        // of the test, including a failed check that returns early.
        const auto unhook = qScopeGuard([&] { connection.BeforeStatement = nullptr; });
        try {
            Import(QStringLiteral("A001"), path);
            // Reached only if Import returns normally, which it must not after its statement
            // threw.
            QFAIL("the import went on after its statement failed");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("the link broke"));
        }
        QCOMPARE(seenMeanwhile, before);
        QCOMPARE(newSeenMeanwhile.toInt(), 0);
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);

        // Cleared before the retry so the second import runs on the same connection without the
        // hook. This shows the failed import left the connection able to import again.
        connection.BeforeStatement = nullptr;
        const StockImport::Report report = Import(QStringLiteral("A001"), path);
        QCOMPARE(report.imported, 300);
        // replaced counts the old rows removed, and the two counts that follow show that all of
        // them are gone and all 300 new rows are there.
        QCOMPARE(report.replaced, before.size());
        QCOMPARE(db.Scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo='A001' AND GoodsNo LIKE 'NEW-%'"))
                     .toInt(),
                 300);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo='A001'")).toInt(),
                 300);
    }

    // The database refuses a row near the end (a trigger, as a constraint or a full disk would): the
    // tool fails and the old stock is all there.
    void databaseFailureLeavesTheOldStock()
    {
        FreshDb db;
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        // The trigger refuses NEW-280, so earlier rows are already written when the failure comes:
        // on a server it is in the third batch of 125, on the embedded engine in the 28th batch of
        // ten. The old stock can only survive if the whole replacement is undone. Each engine gets
        // its own trigger syntax.
        if (OnSqlServer())
            db.Exec(QStringLiteral("CREATE TRIGGER qen_test_refuse ON dbo.Sys_Stock AFTER INSERT AS "
                                   "IF EXISTS (SELECT 1 FROM inserted WHERE GoodsNo = 'NEW-280') "
                                   "THROW 50000, N'row refused by the database', 1;"));
        else
            db.Exec(QStringLiteral(
                "CREATE TRIGGER qen_test_refuse BEFORE INSERT ON Sys_Stock WHEN NEW.GoodsNo = 'NEW-280' "
                "BEGIN SELECT RAISE(ABORT, 'row refused by the database'); END"));
        // The guard drops the trigger when the test ends, even if a check returns early.
        const auto drop = Undo(db, QStringLiteral("DROP TRIGGER qen_test_refuse"));
        QTemporaryDir dir;
        const QenAdmin::Result r = ImportThroughTool(
            db, {QStringLiteral("--shop"), QStringLiteral("A001"),
                 WriteFile(dir, "stock.csv", CsvText(GeneratedHeader, Generated(300)).toUtf8())});
        // Code 1, a database failure, as opposed to code 2 for a refused file.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("row refused by the database")), qPrintable(r.err));
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);
    }

    // An index kept by triggers on Sys_Stock (the embedded engine's full-text search index, a table
    // of its own on a server) stays in step with the table: the import deletes and inserts through
    // ordinary statements.
    void indexKeptByTriggersStaysInStep()
    {
        FreshDb db;
        QTemporaryDir dir;
        const QString file = WriteFile(dir, "stock.csv", CsvText(Captions, FixtureRows()).toUtf8());
        // On a server, a plain table mirrors Id and GoodsName, is filled from the current stock,
        // and is then kept by an insert trigger and a delete trigger. The guards are destroyed in
        // reverse order, so both triggers are dropped before their table.
        if (OnSqlServer()) {
            db.Exec(QStringLiteral(
                "CREATE TABLE dbo.Qen_Test_Index (Id INT PRIMARY KEY, GoodsName VARCHAR(100))"));
            const auto drop = Undo(db, QStringLiteral("DROP TABLE dbo.Qen_Test_Index"));
            db.Exec(QStringLiteral("INSERT INTO dbo.Qen_Test_Index SELECT Id, GoodsName FROM dbo.Sys_Stock"));
            db.Exec(QStringLiteral("CREATE TRIGGER qen_test_index_i ON dbo.Sys_Stock AFTER INSERT AS "
                                   "INSERT INTO dbo.Qen_Test_Index SELECT Id, GoodsName FROM inserted"));
            const auto dropInsert = Undo(db, QStringLiteral("DROP TRIGGER qen_test_index_i"));
            db.Exec(QStringLiteral("CREATE TRIGGER qen_test_index_d ON dbo.Sys_Stock AFTER DELETE AS "
                                   "DELETE FROM dbo.Qen_Test_Index WHERE Id IN (SELECT Id FROM deleted)"));
            const auto dropDelete = Undo(db, QStringLiteral("DROP TRIGGER qen_test_index_d"));
            // As the operator's tool: on this engine a trigger writes with the rights of whoever inserts.
            const QenAdmin::Result r =
                ImportThroughTool(db, {QStringLiteral("--shop"), QStringLiteral("A001"), file});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // The full join counts rows present on one side only or with differing names; zero
            // means the mirror matches Sys_Stock exactly after the import.
            QCOMPARE(db.Scalar(QStringLiteral(
                                   "SELECT COUNT(*) FROM dbo.Sys_Stock s FULL JOIN dbo.Qen_Test_Index i "
                                   "ON i.Id = s.Id WHERE s.Id IS NULL OR i.Id IS NULL OR "
                                   "i.GoodsName <> s.GoodsName"))
                         .toInt(),
                     0);
            // The name fragment comes from the second fixture row, so after the import the mirror
            // must lead only to A001's new row.
            QCOMPARE(
                db.Column(QStringLiteral("SELECT s.ShopNo FROM dbo.Qen_Test_Index i JOIN dbo.Sys_Stock s ON "
                                         "s.Id = i.Id WHERE i.GoodsName LIKE '%含密封圈%'")),
                QVariantList{QStringLiteral("A001")});
            // Leaving here fires the three guards, and the embedded engine's statements below
            // never run on a server.
            return;
        }
        // An external-content FTS5 table over Sys_Stock with a trigram tokenizer. "rebuild" fills
        // it from the existing rows, the insert trigger adds each new row, and the delete trigger
        // issues FTS5's 'delete' command with the old values.
        for (const char *statement : {
                 "CREATE VIRTUAL TABLE qen_test_fts USING fts5(GoodsNo, GoodsName, content='Sys_Stock', "
                 "content_rowid='Id', tokenize='trigram')",
                 "INSERT INTO qen_test_fts(qen_test_fts) VALUES ('rebuild')",
                 "CREATE TRIGGER qen_test_fts_i AFTER INSERT ON Sys_Stock BEGIN INSERT INTO "
                 "qen_test_fts(rowid, "
                 "GoodsNo, GoodsName) VALUES (new.Id, new.GoodsNo, new.GoodsName); END",
                 "CREATE TRIGGER qen_test_fts_d AFTER DELETE ON Sys_Stock BEGIN INSERT INTO "
                 "qen_test_fts(qen_test_fts, "
                 "rowid, GoodsNo, GoodsName) VALUES ('delete', old.Id, old.GoodsNo, old.GoodsName); END",
             })
            db.Exec(QString::fromUtf8(statement));
        // The goods number of A001's first old row, read before the import replaces it. Once the
        // import has deleted that row, the index must no longer find it.
        const QString oldNumber =
            db.Scalar(QStringLiteral("SELECT GoodsNo FROM Sys_Stock WHERE ShopNo='A001' ORDER BY Id LIMIT 1"))
                .toString();
        QCOMPARE(Import(QStringLiteral("A001"), file).imported, 5);
        // The index against its table, row by row (SQLite's own check; it fails on any difference).
        db.Exec(QStringLiteral("INSERT INTO qen_test_fts(qen_test_fts, rank) VALUES ('integrity-check', 1)"));
        const QString match = QStringLiteral("SELECT s.ShopNo FROM qen_test_fts JOIN Sys_Stock s ON s.Id = "
                                             "qen_test_fts.rowid WHERE qen_test_fts MATCH ?");
        // A trigram match limited to the GoodsName column. Only A001's new second row contains
        // this fragment.
        QCOMPARE(db.Column(match, {QStringLiteral("GoodsName : \"含密封圈\"")}),
                 QVariantList{QStringLiteral("A001")});
        // No match for the old number shows the delete trigger removed the old rows' text from the
        // index.
        QCOMPARE(db.Column(match, {QStringLiteral("GoodsNo : \"%1\"").arg(oldNumber)}), QVariantList());
    }

    // The embedded engine's own search index after an import that replaces a small part of the stock
    // (kept row by row) and one that replaces most of it (its sort indexes made anew): the text index
    // holds exactly the table's rows, every sort index and trigger is back, and later rows are indexed.
    void searchIndexAfterImport_data()
    {
        QTest::addColumn<bool>("mostOfTheStock");
        QTest::newRow("a small part of the stock") << false;
        QTest::newRow("most of the stock") << true;
    }
    void searchIndexAfterImport()
    {
        QFETCH(bool, mostOfTheStock);
        if (OnSqlServer()) QSKIP("the search index is the embedded engine's own; the server case is above");
        FreshDb db;
        // With every other merchant's rows deleted, A001 and A002 hold the whole table, so
        // replacing A001's stock replaces most of it.
        if (mostOfTheStock)
            db.Exec(QStringLiteral("DELETE FROM Sys_Stock WHERE ShopNo NOT IN ('A001', 'A002')"));
        QTemporaryDir dir;
        const QString file = WriteFile(dir, "stock.csv", CsvText(Captions, FixtureRows()).toUtf8());
        QCOMPARE(Import(QStringLiteral("A001"), file).imported, 5);

        // SQLite's own check: every row's text in the index and nothing else (the old rows gone).
        db.Exec(
            QStringLiteral("INSERT INTO Sys_StockText (Sys_StockText, rank) VALUES ('integrity-check', 1)"));
        // Triggers named Sys_Stock_Text% and sort indexes named IX_Sys_Stock_Sort_% are counted
        // together. The check therefore only proves their total.
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND name "
                                     "LIKE 'Sys_Stock_Text%') OR (type = 'index' AND name LIKE "
                                     "'IX_Sys_Stock_Sort_%')"))
                .toInt(),
            3 + 6);
        const QString match = QStringLiteral("SELECT s.ShopNo FROM Sys_StockText JOIN Sys_Stock s ON s.Id = "
                                             "Sys_StockText.rowid WHERE Sys_StockText MATCH ?");
        QCOMPARE(db.Column(match, {QStringLiteral("密封圈")}), QVariantList{QStringLiteral("A001")});
        // A row inserted after the import, under another merchant, must reach the text index
        // through its triggers, which shows they are back in place.
        db.Exec(QStringLiteral("INSERT INTO Sys_Stock (ShopNo, GoodsNo, GoodsName, State) "
                               "VALUES ('A002', 'LATER-77', '后来的', 1)"));
        QCOMPARE(db.Column(match, {QStringLiteral("后来的")}), QVariantList{QStringLiteral("A002")});
    }

    // The rows take the merchant's short name and are visible only while it is online, as the merchant
    // editor keeps them; another merchant's stock search finds them then.
    void visibilityFollowsTheMerchantsState_data()
    {
        // given is the merchant number passed to the import, shop is the number the rows must
        // carry, and visible says whether they get State 1.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<bool>("visible");
        QTest::newRow("online") << "A001"
                                << "A001" << true;
        // The lower-case number finds merchant A001, and the rows are stored under A001.
        QTest::newRow("number in another case") << "a001"
                                                << "A001" << true;
        QTest::newRow("awaiting review") << "B001"
                                         << "B001" << false;
        QTest::newRow("blocked") << "C001"
                                 << "C001" << false;
    }
    void visibilityFollowsTheMerchantsState()
    {
        QFETCH(QString, given);
        QFETCH(QString, shop);
        QFETCH(bool, visible);
        FreshDb db;
        QTemporaryDir dir;
        const StockImport::Report report =
            Import(given, WriteFile(dir, "stock.csv", CsvText(Captions, FixtureRows()).toUtf8()));
        QCOMPARE(report.visible, visible);
        QCOMPARE(report.shopNo, shop);
        const ResultRows rows =
            db.Rows(QStringLiteral("SELECT s.ShopNo, s.ShopName, s.State, h.ShopName FROM Sys_Stock s "
                                   "JOIN Sys_Shop h ON h.ShopNo = s.ShopNo WHERE s.ShopNo = ?"),
                    {shop});
        // All five fixture rows are stored whatever the merchant's state; only their State
        // differs.
        QCOMPARE(rows.rows.size(), size_t(5));
        for (const auto &row : rows.rows) {
            QCOMPARE(row[0].toString(), shop);
            // Each row's ShopName is the merchant's name from Sys_Shop after TrimText.
            QCOMPARE(row[1].toString(), TrimText(row[3].toString()));
            QCOMPARE(row[2].toInt(), visible ? 1 : 0);
        }
        // A002 searches by a goods number and by a name fragment. The importing merchant appears
        // in the results only when its rows are visible.
        QCOMPARE(OwnersFound(QStringLiteral("A002"), QStringLiteral("SP-3003")).contains(shop), visible);
        QCOMPARE(OwnersFound(QStringLiteral("A002"), QStringLiteral("含密封圈")).contains(shop), visible);
    }

    // What the tool refuses before or instead of importing; the stock stays as it was every time.
    void refusedCallsAndFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each file is given as text and written as UTF-8. message is a part of the error output
        // that must appear.
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("message");
        const QString good = CsvText(Captions, FixtureRows());
        QTest::newRow("unknown merchant")
            << QStringList{"--shop", "Z999"} << good << "there is no merchant Z999";
        QTest::newRow("no --shop") << QStringList{} << good << "usage: import-stock";
        QTest::newRow("unknown encoding") << QStringList{"--shop", "A001", "--encoding", "latin1"} << good
                                          << "--encoding takes utf-8 or gbk";
        QTest::newRow("unknown option")
            << QStringList{"--shop", "A001", "--force"} << good << "unknown option --force";
        QTest::newRow("no name column")
            << QStringList{"--shop", "A001"} << QStringLiteral("商品编号,产地\nA-1,国产\n")
            << "no column for 商品名称 GoodsName";
        // Columns 1 and 3 name the same database column, once by caption and once by database
        // name.
        QTest::newRow("a column named twice")
            << QStringList{"--shop", "A001"} << QStringLiteral("商品编号,商品名称,GoodsNo\nA-1,x,A-1\n")
            << "columns 1 and 3 both name 商品编号 GoodsNo";
        QTest::newRow("no header") << QStringList{"--shop", "A001"}
                                   << QStringLiteral("A-1,刹车片\nA-2,滤清器\n")
                                   << "its first row is no header";
        QTest::newRow("header only") << QStringList{"--shop", "A001"} << QStringLiteral("商品编号,商品名称\n")
                                     << "holds no row to import; the stock of A001";
        // The only row has no name, so skipping it leaves nothing; --skip-bad does not turn an
        // empty import into a success.
        QTest::newRow("every row bad, skipping")
            << QStringList{"--shop", "A001", "--skip-bad"} << QStringLiteral("商品编号,商品名称\nA-1,\n")
            << "holds no row to import";
        QTest::newRow("a quote left open")
            << QStringList{"--shop", "A001"} << QStringLiteral("商品编号,商品名称\nA-1,\"刹车片\nA-2,x\n")
            << "line 2: a quoted field is never closed";
        QTest::newRow("empty file") << QStringList{"--shop", "A001"} << QString() << "holds no rows";
    }
    void refusedCallsAndFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, bytes);
        QFETCH(QString, message);
        FreshDb db;
        const QVariantList before = Ids(db, QStringLiteral("A001"));
        QTemporaryDir dir;
        const QenAdmin::Result r =
            ImportThroughTool(db, args + QStringList{WriteFile(dir, "stock.csv", bytes.toUtf8())});
        // Every case here, usage errors included, ends with code 2 and leaves the stock as it was.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(Ids(db, QStringLiteral("A001")), before);
    }

    // The progress a terminal shows is told as the rows are read, and ends at the end of the file.
    void progressIsTold()
    {
        FreshDb db;
        QTemporaryDir dir;
        StockImport::Options options;
        options.shopNo = QStringLiteral("A001");
        // 20000 rows in a dry run give the importer enough rows to report progress several times
        // without writing anything. Each report is kept for the checks below.
        options.file = WriteFile(dir, "stock.csv", CsvText(GeneratedHeader, Generated(20000)).toUtf8());
        options.dryRun = true;
        QList<StockImport::Progress> told;
        const StockImport::Report report =
            StockImport::Import(frmData->rdConn, options, [&](const StockImport::Progress &p) { told << p; });
        QCOMPARE(report.outcome, StockImport::Report::Outcome::Checked);
        // Rows and bytes never go back, and bytes done never exceed the total. The first report
        // comes before the end of the file, and the last one counts every row and every byte.
        QVERIFY(told.size() >= 4);
        for (qsizetype i = 1; i < told.size(); ++i) {
            QVERIFY(told[i].rows >= told[i - 1].rows);
            QVERIFY(told[i].bytesDone >= told[i - 1].bytesDone);
            QVERIFY(told[i].bytesDone <= told[i].bytesTotal);
        }
        QVERIFY(told.first().bytesDone < told.first().bytesTotal);
        QCOMPARE(told.last().rows, 20000);
        QCOMPARE(told.last().bytesDone, told.last().bytesTotal);
    }
};

QEN_UNIT_TEST_MAIN(TestImport)
#include "test_import.moc"
