// The lists as their users work with them: sorting by a column title, copying rows and cells,
// exporting to CSV and Excel, reading cut cells, keeping widths, and what an empty stock list says.
// Every list is driven with mouse clicks and keys on its grid.
#include "fixture/Fixture.h"
#include "fixture/Platform.h"
#include "foundation/ListState.h"
#include "foundation/SettingsIni.h"
#include "foundation/TableExport.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/FileDialogs.h"
#include "foundation/untPublic.h"
#include "merchants/untAction.h"
#include "merchants/untShop.h"
#include "merchants/untShopAll.h"
#include "stock/untStock.h"
#include "stock/untStockFind.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QXmlStreamReader>
#include <functional>
#include <zip.h>

namespace {

// Answers the save dialog from the test: a path (empty: cancelled) and the filter chosen.
class SaveAnswer : public FileDialogPresenter {
public:
    // path is what the dialog answers, empty meaning cancelled; filter is written back as the
    // filter the user chose.
    QString path, filter;
    // asked counts the dialogs shown; suggested and filters keep what the code offered, so a test
    // can check the proposed name and pick one of the offered filters.
    int asked = 0;
    QString suggested;
    QStringList filters;

    QString SaveFileName(QWidget *, const QString &, const QString &suggestedPath, const QStringList &offered,
                         QString *chosenFilter) override
    {
        ++asked;
        suggested = suggestedPath;
        filters = offered;
        // The caller may pass no out parameter for the filter.
        if (chosenFilter) *chosenFilter = filter;
        return path;
    }
};

SaveAnswer &SaveDialog()
{
    // One instance for the whole run: initTestCase installs its address, and init resets it by
    // assignment so that address stays valid.
    static SaveAnswer answer;
    return answer;
}

// ---- reading an exported workbook back: the zip's entries, the sheet's XML ---------------------

QByteArray ZipEntry(const QString &path, const char *name)
{
    int error = 0;
    // An empty array comes back when the archive cannot be opened, the entry is missing or the
    // read comes up short.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) return {};
    QByteArray data;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            // The buffer is sized from the entry's stat, and a read of fewer bytes clears it.
            data.resize(qsizetype(stat.size));
            if (zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size)) data.clear();
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return data;
}

// The first sheet's cells as text by row and column, and which of them are numbers.
struct Sheet {
    // rows and isNumber have the same shape, one flag per cell.
    QList<QStringList> rows;
    QList<QList<bool>> isNumber;
};

Sheet ReadSheet(const QString &path)
{
    QStringList shared;
    // Each shared string is the concatenation of all its text runs, stored at the index cells
    // refer to; a workbook without shared strings gives an empty list.
    QXmlStreamReader strings(ZipEntry(path, "xl/sharedStrings.xml"));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("si")) {
            QString text;
            // Reads on to the closing si, gathering every t inside it.
            while (!(strings.readNext() == QXmlStreamReader::EndElement &&
                     strings.name() == QLatin1String("si")))
                if (strings.isStartElement() && strings.name() == QLatin1String("t"))
                    text += strings.readElementText();
            shared << text;
        }

    Sheet sheet;
    QXmlStreamReader xml(ZipEntry(path, "xl/worksheets/sheet1.xml"));
    QString type;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // Each row element opens a new empty row; cells fill it by their reference, not by their
        // order.
        if (xml.name() == QLatin1String("row")) {
            sheet.rows.append(QStringList());
            sheet.isNumber.append(QList<bool>());
        } else if (xml.name() == QLatin1String("c")) {
            // A cell's type and column stay set until the next cell, so the value element that
            // follows is stored in that cell.
            type = xml.attributes().value(QLatin1String("t")).toString();
            column = 0;
            // The letters of the reference are read base 26: "C5" gives 3 and column index 2,
            // "AA3" gives 1*26+1 = 27 and index 26.
            for (QChar ch : xml.attributes().value(QLatin1String("r")).toString())
                if (ch.isLetter()) column = column * 26 + (ch.unicode() - 'A' + 1);
            --column;
            // Cells the sheet leaves out become empty text marked as not a number, so later
            // indexes line up with the columns.
            while (sheet.rows.last().size() <= column) {
                sheet.rows.last() << QString();
                sheet.isNumber.last() << false;
            }
        } else if (xml.name() == QLatin1String("v")) {
            const QString value = xml.readElementText();
            // A shared-string cell holds an index into the list; an index out of range yields an
            // empty string.
            sheet.rows.last()[column] = type == QLatin1String("s") ? shared.value(value.toInt()) : value;
            // A cell with no type or type n is a number.
            sheet.isNumber.last()[column] = type.isEmpty() || type == QLatin1String("n");
        }
    }
    return sheet;
}

// ---- driving a grid ---------------------------------------------------------------------------

void ShowActive(QWidget *w)
{
    w->show();
    // Waits until the window is active so keys and clicks that follow reach it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void ClickTitle(TDBGrid *grid, int column)
{
    QHeaderView *header = grid->View()->horizontalHeader();
    // Clicks the middle of the section in header viewport coordinates, which
    // sectionViewportPosition gives even when the header is scrolled.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QPoint CellCentre(TDBGrid *grid, int row, int column)
{
    return grid->View()->visualRect(grid->Model()->index(row, column)).center();
}

void ClickRow(TDBGrid *grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    // Clicks column 0; Ctrl adds the row to the selection, Shift extends it.
    QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, modifiers, CellCentre(grid, row, 0));
}

// Right-clicks a cell and picks the entry of the context menu named action with the mouse.
// Returns the entries the menu offered, enabled ones only.
QStringList PickFromMenu(TDBGrid *grid, int row, int column, const QString &action)
{
    QStringList offered;
    // The timer is set before the menu opens, so it fires from the event loop that runs while the
    // menu is up and can read and answer it.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction *pick = nullptr;
        for (QAction *a : menu->actions()) {
            // Separators and disabled entries are left out of what the menu is said to offer.
            if (a->isEnabled() && !a->isSeparator()) offered << a->text();
            if (a->objectName() == action) pick = a;
        }
        // A missing or disabled entry closes the menu instead, so the test does not wait on an
        // open menu.
        if (pick && pick->isEnabled())
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pick).center());
        else
            menu->close();
    });
    QWidget *viewport = grid->View()->viewport();
    const QPoint at = CellCentre(grid, row, column);
    // The press and release move the current cell as a real right click would; QTest's mouse
    // events bring no context-menu event, so one is sent by hand.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    // offered was filled by the timer while the menu was showing.
    return offered;
}

QStringList Texts(TDBGrid *grid, const QString &field)
{
    const GridModel *model = grid->Model();
    const int column = model->ColumnOfField(field);
    QStringList texts;
    // Rows are read in the model's present order, so after a sort the list shows the sorted order.
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->CellText(row, column);
    return texts;
}

QString CurrentText(TDBGrid *grid, const QString &field)
{
    // Reads the field from the view's current row, whatever column the current index is in.
    const QModelIndex current = grid->View()->currentIndex();
    return grid->Model()->CellText(current.row(), grid->Model()->ColumnOfField(field));
}

// ---- stock rows of the tests ------------------------------------------------------------------

void AddStock(FreshDb &db, const QString &shopNo, const QString &goodsNo, const QString &goodsName,
              const QString &factory, double price, const QString &model = QStringLiteral("通用"))
{
    // Shop number and name are copied from the Sys_Shop row, so a shop number without such a row
    // adds nothing; quantity is always 2, state 1, and the second price is 80% of the first, 100
    // giving 80.
    db.Exec(QStringLiteral("INSERT INTO Sys_Stock (ShopNo, ShopName, GoodsNo, OemNo, GoodsName, Model, Base, "
                           "Factory, Unit, Qty, PriceSale, PriceQen, State, GoodsNoA, OemNoA, MoreNo) "
                           "SELECT ShopNo, ShopName, ?, '', ?, ?, '国产', ?, '个', 2, ?, ?, 1, '', '', '' "
                           "FROM Sys_Shop WHERE ShopNo = ?"),
            {goodsNo, goodsName, model, factory, price, price * 0.8, shopNo});
}

// Long enough to be cut in the model column at the browser widths the tests use.
const QString LongModel =
    QStringLiteral("大众帕萨特B5 1.8T/2.8 V6、奥迪A6 C5 2.4/2.8、斯柯达昊锐 1.8TSI 2009-2013款");

// Five rows found by "LST-", read in goods number order.
void AddListRows(FreshDb &db)
{
    // The prices are 100, 9.5, 10, 1200 and 55: as numbers they sort 9.5, 10, 55, 100, 1200, but
    // as text they would sort 10, 100, 1200, 55, 9.5, so a sort shows which one it did.
    AddStock(db, QStringLiteral("A002"), QStringLiteral("LST-1"), QStringLiteral("轴承"),
             QStringLiteral("冠盛"), 100);
    AddStock(db, QStringLiteral("A003"), QStringLiteral("LST-2"), QStringLiteral("刹车片"),
             QStringLiteral("博世"), 9.5);
    AddStock(db, QStringLiteral("A002"), QStringLiteral("LST-3"), QStringLiteral("变速箱"),
             QStringLiteral("冠盛"), 10, LongModel);
    AddStock(db, QStringLiteral("A004"), QStringLiteral("LST-4"), QStringLiteral("安全气囊"),
             QStringLiteral("博世"), 1200);
    // A comma and quotes in a name exercise the quoting of copied and exported text.
    AddStock(db, QStringLiteral("A003"), QStringLiteral("LST-5"), QStringLiteral("刹车盘,\"前\""),
             QStringLiteral("冠盛"), 55);
}

void Search(TfrmStock &browser, const QString &goodsNo)
{
    // The dialog searches into the browser's own query; RunSearch runs without the dialog being
    // shown, and the dialog must end up accepted.
    TfrmStockFind dialog(&browser.rdStock);
    dialog.edtGoodsNo->setText(goodsNo);
    dialog.edtOrder->setCurrentIndex(0);
    dialog.RunSearch(0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

} // namespace

class TestLists : public QObject {
    Q_OBJECT

private slots:
    // One presenter for all tests; init only resets its answers.
    void initTestCase() { SetFileDialogPresenter(&SaveDialog()); }

    void init()
    {
        Messages().Clear();
        SaveDialog() = SaveAnswer();
        // Widths and sort orders remembered by an earlier test must not carry over into this one.
        QFile::remove(ListStateFilePath());
        SetSignedIn(QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("01,03,04,05,06,"));
        // The stored Set/Order value is put back to 0 before every test.
        settingsIni->WriteString(QStringLiteral("Set"), QStringLiteral("Order"), QStringLiteral("0"));
    }

    // ---- the text handed on ---------------------------------------------------------------------

    void delimitedText_data()
    {
        // Tab-delimited text quotes a cell only for a tab, quote or line break; CSV only for a
        // comma, quote or line break; inside quotes each quote is doubled, so 12" becomes "12""".
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("tsv");
        QTest::addColumn<QString>("csv");
        QTest::newRow("plain") << "刹车片"
                               << "刹车片"
                               << "刹车片";
        QTest::newRow("comma") << "A,B"
                               << "A,B"
                               << "\"A,B\"";
        QTest::newRow("tab") << "A\tB"
                             << "\"A\tB\""
                             << "A\tB";
        QTest::newRow("quote") << "12\""
                               << "\"12\"\"\""
                               << "\"12\"\"\"";
        QTest::newRow("line break") << "A\nB"
                                    << "\"A\nB\""
                                    << "\"A\nB\"";
        QTest::newRow("carriage return") << "A\rB"
                                         << "\"A\rB\""
                                         << "\"A\rB\"";
        // An empty cell stays empty, with no quotes.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void delimitedText()
    {
        QFETCH(QString, cell);
        QFETCH(QString, tsv);
        QFETCH(QString, csv);
        Table table;
        table.titles = QStringList{QStringLiteral("编号"), QStringLiteral("名称")};
        // The first cell has a numeric value of 1.0 and is written as 1.
        table.rows = {{TableCell{QStringLiteral("1"), 1.0}, TableCell{cell, std::nullopt}}};
        // The line ending given is also written after the last row.
        QCOMPARE(DelimitedText(table, QLatin1Char('\t'), QStringLiteral("\n")),
                 QStringLiteral("编号\t名称\n1\t") + tsv + QLatin1Char('\n'));
        QCOMPARE(DelimitedText(table, QLatin1Char(','), QStringLiteral("\r\n")),
                 QStringLiteral("编号,名称\r\n1,") + csv + QStringLiteral("\r\n"));
    }

    // A file that cannot be written is an error naming it; nothing is left behind.
    void refusedWrites()
    {
        QTemporaryDir dir;
        Table table;
        table.titles = QStringList{QStringLiteral("编号")};
        for (const QString &name : {QStringLiteral("x.csv"), QStringLiteral("x.xlsx")}) {
            // The missing folder is never created, so both writers must fail.
            const QString path = dir.filePath(QStringLiteral("missing/") + name);
            try {
                name.endsWith(QLatin1String(".csv")) ? WriteCsv(path, table) : WriteXlsx(path, table);
                QFAIL("no error");
            } catch (const ExportError &e) {
                // The error must name the path it could not write.
                QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
            }
            // A failed write leaves no partial file behind.
            QVERIFY(!QFile::exists(path));
        }
    }

    // ---- sorting --------------------------------------------------------------------------------

    // A click on a title sorts the rows read, ascending, then descending, then back to the order
    // read; numbers as numbers, Chinese by pinyin; no statement runs; the current row stays.
    void stockSortsByTitle()
    {
        if (RunsUnderWine()) QSKIP("its orders are pinyin, which Wine's Chinese collation lacks");
        FreshDb db;
        AddListRows(db);
        TfrmStock browser;
        browser.resize(1100, 500);
        ShowActive(&browser);
        Search(browser, QStringLiteral("LST-"));
        TDBGrid *grid = browser.grdStock;
        const QStringList read{"LST-1", "LST-2", "LST-3", "LST-4", "LST-5"};
        QCOMPARE(Texts(grid, QStringLiteral("GoodsNo")), read);

        // LST-3 is made current before any sort, so each step can show that it stays current.
        ClickRow(grid, 2);
        QCOMPARE(browser.rdStock.FieldText(QStringLiteral("GoodsNo")), QStringLiteral("LST-3"));
        // With the Reset spy and the statement kept, the test can show that sorting never queries
        // again.
        QSignalSpy resets(&browser.rdStock, &Query::Reset);
        const QString statement = browser.rdStock.StatementText();

        const int price = grid->Model()->ColumnOfField(QStringLiteral("PriceSale"));
        const int name = grid->Model()->ColumnOfField(QStringLiteral("GoodsName"));
        const int brand = grid->Model()->ColumnOfField(QStringLiteral("Factory"));
        // indicator is the section expected to carry the sort arrow, -1 for none; order is checked
        // only when there is one.
        struct Step {
            int column;
            const char *field;
            QStringList texts;
            int indicator;
            Qt::SortOrder order;
        };
        // Three clicks on the price cycle ascending, descending and back to the order read,
        // checked by goods number; by pinyin an, bian, sha pan, sha pian, zhou sorts the names; by
        // brand, bo before guan, each keeping its order by name.
        const Step steps[] = {
            {price, "PriceSale", {"9.5", "10", "55", "100", "1200"}, price, Qt::AscendingOrder},
            {price, "PriceSale", {"1200", "100", "55", "10", "9.5"}, price, Qt::DescendingOrder},
            {price, "GoodsNo", read, -1, Qt::AscendingOrder},
            {name,
             "GoodsName",
             {"安全气囊", "变速箱", "刹车盘,\"前\"", "刹车片", "轴承"},
             name,
             Qt::AscendingOrder},
            // Stable: within a brand the rows keep their order by name.
            {brand,
             "GoodsName",
             {"安全气囊", "刹车片", "变速箱", "刹车盘,\"前\"", "轴承"},
             brand,
             Qt::AscendingOrder},
        };
        for (const Step &step : steps) {
            ClickTitle(grid, step.column);
            QCOMPARE(Texts(grid, QLatin1String(step.field)), step.texts);
            QCOMPARE(grid->View()->horizontalHeader()->sortIndicatorSection(), step.indicator);
            if (step.indicator >= 0)
                QCOMPARE(grid->View()->horizontalHeader()->sortIndicatorOrder(), step.order);
            // The same row is current, in the grid and in the query.
            QCOMPARE(CurrentText(grid, QStringLiteral("GoodsNo")), QStringLiteral("LST-3"));
            QCOMPARE(browser.rdStock.FieldText(QStringLiteral("GoodsNo")), QStringLiteral("LST-3"));
            // The query's record number must match the grid's row after every sort.
            QCOMPARE(grid->View()->currentIndex().row(), browser.rdStock.RecNo());
            QCOMPARE(grid->View()->selectionModel()->selectedRows().size(), 1);
        }
        // No reset and an unchanged statement: all sorting happened on the rows already read.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(browser.rdStock.StatementText(), statement);

        // A new search comes sorted the same way, its first row current.
        ClickTitle(grid, price);
        ClickTitle(grid, price); // descending
        Search(browser, QStringLiteral("LST-"));
        QCOMPARE(Texts(grid, QStringLiteral("PriceSale")), (QStringList{"1200", "100", "55", "10", "9.5"}));
        QCOMPARE(browser.rdStock.RecNo(), 0);
        QCOMPARE(grid->View()->currentIndex().row(), 0);
        QCOMPARE(Messages().Count(), 0);
    }

    // Merchant management: the state colours and the footer follow the sorted rows.
    void merchantsSortWithTheirColours()
    {
        if (RunsUnderWine()) QSKIP("its orders are pinyin, which Wine's Chinese collation lacks");
        FreshDb db;
        SetSignedIn(QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
        TfrmShop dialog;
        ShowActive(&dialog);
        TDBGrid *grid = dialog.grdShop;
        // The footer is read before sorting and must not change with the order of the rows.
        const QString footer = grid->Model()->Footer(2);
        const int state = grid->Model()->ColumnOfField(QStringLiteral("State"));
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            ClickTitle(grid, state);
            QStringList states = Texts(grid, QStringLiteral("State"));
            QStringList expected = states;
            std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
                // 待审核 (dai) < 已屏蔽 (yi ping) < 已上线 (yi shang)
                const QStringList rank{"待审核", "已屏蔽", "已上线"};
                // A state not in the list ranks -1 and sorts first.
                return rank.indexOf(a) < rank.indexOf(b);
            });
            // Ties are equal strings, so reversing the ascending order gives the expected
            // descending one.
            if (order == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
            QCOMPARE(states, expected);
            for (int row = 0; row < grid->Model()->rowCount(); ++row) {
                // The colour of column 0 in each row must match that row's state, which shows the
                // colours move with their rows.
                const QColor colour = grid->Model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
                QCOMPARE(colour, TfrmShop::StateColor(states[row]));
            }
            QCOMPARE(grid->Model()->Footer(2), footer);
        }
        // At least one pending merchant is there, so its colour is among those checked.
        QVERIFY(Texts(grid, QStringLiteral("State")).contains(QStringLiteral("待审核")));
    }

    // Users and login hosts sort too; the last login date in time order.
    void usersAndHostsSort()
    {
        if (RunsUnderWine()) QSKIP("its orders are pinyin, which Wine's Chinese collation lacks");
        FreshDb db;
        // With the users the signed-in shop already has, these two make four.
        db.Exec(
            QStringLiteral("INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) "
                           "VALUES ('A001', '03', '张伟', '', '01,'), ('A001', '10', '艾丽', '', '01,')"));
        // Only the three hosts below are left, their dates out of time order.
        db.Exec(QStringLiteral("DELETE FROM Sys_Login WHERE ShopNo='A001'"));
        db.Exec(QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser, LastDate) VALUES "
                               "('A001', 'H1', 'PC-1', '01', '2023-05-02 08:00:00'), "
                               "('A001', 'H2', 'PC-2', '01', '2024-01-15 17:30:00'), "
                               "('A001', 'H3', 'PC-3', '02', '2022-11-30 09:15:00')"));
        TfrmAction dialog;
        ShowActive(&dialog);
        const QStringList names = Texts(dialog.grdUser, QStringLiteral("UserName"));
        QCOMPARE(names.size(), 4);
        // Two clicks on the name column give descending: zhang before ai.
        ClickTitle(dialog.grdUser, 1);
        ClickTitle(dialog.grdUser, 1);
        QStringList descending = Texts(dialog.grdUser, QStringLiteral("UserName"));
        QCOMPARE(descending.first(), QStringLiteral("张伟")); // zhang
        QCOMPARE(descending.last(), QStringLiteral("艾丽"));  // ai
        ClickTitle(dialog.grdUser, 0);
        // Numbers of equal length sort the same as text or as numbers.
        QCOMPARE(Texts(dialog.grdUser, QStringLiteral("UserNo")), (QStringList{"01", "02", "03", "10"}));

        // The host list is on the second page; qWait(0) lets the page show before its header is
        // clicked.
        dialog.pgEdit->setCurrentIndex(1);
        QTest::qWait(0);
        // The date column ascending: 2022 (H3), 2023 (H1), 2024 (H2); a second click reverses it.
        ClickTitle(dialog.grdLogin, 3);
        QCOMPARE(Texts(dialog.grdLogin, QStringLiteral("HostId")), (QStringList{"H3", "H1", "H2"}));
        ClickTitle(dialog.grdLogin, 3);
        QCOMPARE(Texts(dialog.grdLogin, QStringLiteral("HostId")), (QStringList{"H2", "H1", "H3"}));
    }

    // ---- copying --------------------------------------------------------------------------------

    // Ctrl+C copies the selected rows with the titles, the visible columns only; the context menu
    // copies the same, or one cell.
    void stockCopies()
    {
        FreshDb db;
        AddListRows(db);
        TfrmStock browser;
        browser.resize(1100, 500);
        ShowActive(&browser);
        Search(browser, QStringLiteral("LST-"));
        TDBGrid *grid = browser.grdStock;
        QTest::keyClick(grid->View(), Qt::Key_Space); // 联盟价 hidden
        // Rows 1 and 4 are LST-2 and LST-5; Ctrl adds the second without losing the first.
        ClickRow(grid, 1);
        ClickRow(grid, 4, Qt::ControlModifier);
        QTest::keyClick(grid->View(), Qt::Key_C, Qt::ControlModifier);
        // Ten titles: the hidden 联盟价 is not copied.
        const QString titles = QStringLiteral(
            "商户简称\t商品编号\t原厂编号\t商品名称\t适用车型\t产地\t品牌\t单位\t库存数\t零售价\n");
        // The shop name is read from the database rather than written into the test.
        const QString shop3 =
            db.Scalar(QStringLiteral("SELECT ShopName FROM Sys_Shop WHERE ShopNo='A003'")).toString();
        const QString rows =
            shop3 + QStringLiteral("\tLST-2\t\t刹车片\t通用\t国产\t博世\t个\t2\t9.5\n") + shop3 +
            QStringLiteral("\tLST-5\t\t\"刹车盘,\"\"前\"\"\"\t通用\t国产\t冠盛\t个\t2\t55\n");
        QCOMPARE(QApplication::clipboard()->text(), titles + rows);

        // Clearing the clipboard first shows that the menu entry wrote it again.
        QApplication::clipboard()->clear();
        QCOMPARE(PickFromMenu(grid, 4, 1, QStringLiteral("actCopy")),
                 (QStringList{"复制", "复制单元格", "导出..."}));
        QCOMPARE(QApplication::clipboard()->text(), titles + rows); // right-click keeps the selection

        // The whole model text is copied even though the cell shows it cut.
        PickFromMenu(grid, 2, grid->Model()->ColumnOfField(QStringLiteral("Model")),
                     QStringLiteral("actCopyCell"));
        QCOMPARE(QApplication::clipboard()->text(), LongModel);
        QCOMPARE(Messages().Count(), 0);
    }

    // The directory and the login hosts copy as the stock list does.
    void otherListsCopy()
    {
        FreshDb db;
        TfrmShopAll directory;
        directory.resize(1280, 500);
        ShowActive(&directory);
        TDBGrid *grid = directory.grdShop;
        ClickRow(grid, 1);
        // Shift extends the selection from row 1 to row 3.
        ClickRow(grid, 3, Qt::ShiftModifier);
        QTest::keyClick(grid->View(), Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5); // titles, three rows, and the empty end
        QVERIFY(lines[0].startsWith(QStringLiteral("商户编号\t商户全称\t")));
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(lines[row].split(QLatin1Char('\t')).first(), Texts(grid, QStringLiteral("ShopNo"))[row]);
        directory.hide();

        TfrmAction dialog;
        ShowActive(&dialog);
        dialog.pgEdit->setCurrentIndex(1);
        QTest::qWait(0);
        // Focus goes to the host list, with no row clicked, so Ctrl+C copies its current row.
        dialog.grdLogin->View()->setFocus();
        QTest::keyClick(dialog.grdLogin->View(), Qt::Key_C, Qt::ControlModifier);
        const QStringList host = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(host[0], QStringLiteral("计算机标识\t计算机名称\t最近登录人员\t最近登录日期"));
        QCOMPARE(host[1].split(QLatin1Char('\t')).first(),
                 dialog.rdLogin.FieldText(QStringLiteral("HostId")));
    }

    // ---- exporting ------------------------------------------------------------------------------

    // 导出 stands after 速查 and before 退出; the file type chosen decides the format.
    void stockExportsBothFormats()
    {
        FreshDb db;
        AddListRows(db);
        TfrmStock browser;
        browser.resize(1100, 500);
        ShowActive(&browser);
        // The toolbar's order: 速查 first, 导出 second, 退出 last.
        const QList<QAction *> bar = browser.Toobar->actions();
        QCOMPARE(browser.Toobar->widgetForAction(bar[0]), browser.tbLocate);
        QCOMPARE(browser.Toobar->widgetForAction(bar[1]), browser.tbExport);
        QCOMPARE(browser.Toobar->widgetForAction(bar.last()), browser.tbExit);
        QCOMPARE(browser.tbExport->text(), QStringLiteral("导出"));
        QVERIFY(!browser.tbExport->icon().isNull());

        Search(browser, QStringLiteral("LST-"));
        TDBGrid *grid = browser.grdStock;
        // Sorted by price before exporting: the export follows the sorted order, so LST-2 comes
        // first and LST-5 third.
        ClickTitle(grid, grid->Model()->ColumnOfField(QStringLiteral("PriceSale")));
        QTest::keyClick(grid->View(), Qt::Key_Space); // 联盟价 hidden: not exported
        QTemporaryDir dir;

        SaveDialog().path = dir.filePath(QStringLiteral("stock.csv"));
        QTest::mouseClick(browser.tbExport, Qt::LeftButton);
        QCOMPARE(SaveDialog().asked, 1);
        QVERIFY(SaveDialog().suggested.contains(QStringLiteral("联盟库存")));
        QFile csv(SaveDialog().path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The CSV starts with a UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Seven parts: titles, five rows and the empty string after the last line ending.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0],
                 QStringLiteral("商户简称,商品编号,原厂编号,商品名称,适用车型,产地,品牌,单位,库存数,零售价"));
        QVERIFY2(lines[1].endsWith(QStringLiteral(",LST-2,,刹车片,通用,国产,博世,个,2,9.5")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[3].endsWith(QStringLiteral(",LST-5,,\"刹车盘,\"\"前\"\"\",通用,国产,冠盛,个,2,55")),
                 qPrintable(lines[3]));
        QCOMPARE(lines[6], QString());

        // A name without a type gets the one of the filter chosen.
        SaveDialog().path = dir.filePath(QStringLiteral("stock"));
        SaveDialog().filter = SaveDialog().filters.value(0);
        QVERIFY(SaveDialog().filter.contains(QStringLiteral("xlsx")));
        QTest::mouseClick(browser.tbExport, Qt::LeftButton);
        const Sheet sheet = ReadSheet(dir.filePath(QStringLiteral("stock.xlsx")));
        // Titles plus five rows; the sheet holds one row fewer than the CSV's parts because
        // nothing follows the last row.
        QCOMPARE(sheet.rows.size(), 6);
        QCOMPARE(sheet.rows[0], (QStringList{"商户简称", "商品编号", "原厂编号", "商品名称", "适用车型",
                                             "产地", "品牌", "单位", "库存数", "零售价"}));
        const QStringList prices{"9.5", "10", "55", "100", "1200"};
        for (int row = 1; row <= 5; ++row) {
            QCOMPARE(sheet.rows[row].value(9), prices[row - 1]);
            // Quantity and price are stored as numbers, the goods number as text.
            QVERIFY(sheet.isNumber[row].value(8) && sheet.isNumber[row].value(9)); // 库存数, 零售价
            QVERIFY(!sheet.isNumber[row].value(1));                                // 商品编号
        }
        QCOMPARE(sheet.rows[2].value(4), LongModel);
        // In the workbook the name keeps its comma and quotes as they are, with no CSV quoting.
        QCOMPARE(sheet.rows[3].value(3), QStringLiteral("刹车盘,\"前\""));

        // Cancelled: nothing written. A folder that is not there: the error box names the file.
        SaveDialog().path.clear();
        QTest::mouseClick(browser.tbExport, Qt::LeftButton);
        // A cancelled dialog writes nothing and shows no message.
        QCOMPARE(Messages().Count(), 0);
        SaveDialog().path = dir.filePath(QStringLiteral("gone/stock.csv"));
        QTest::mouseClick(browser.tbExport, Qt::LeftButton);
        // The missing folder brings exactly one error box, naming the full path.
        QCOMPARE(Messages().Count(), 1);
        QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Error);
        QVERIFY2(Messages().LastText().contains(SaveDialog().path), qPrintable(Messages().LastText()));
        // The next export is offered in the folder the last one went to.
        SaveDialog().path.clear();
        QTest::mouseClick(browser.tbExport, Qt::LeftButton);
        // Even a dialog that is cancelled is offered in the folder the last export went to.
        QVERIFY2(SaveDialog().suggested.startsWith(dir.path()), qPrintable(SaveDialog().suggested));
    }

    // The directory exports from its button and every list from its context menu.
    void listsExportFromTheMenu()
    {
        FreshDb db;
        QTemporaryDir dir;
        TfrmShopAll directory;
        directory.resize(1280, 500);
        ShowActive(&directory);
        // In the directory too, the export button is the toolbar's second action.
        QCOMPARE(directory.Toobar->widgetForAction(directory.Toobar->actions()[1]), directory.tbExport);
        SaveDialog().path = dir.filePath(QStringLiteral("shops.xlsx"));
        QTest::mouseClick(directory.tbExport, Qt::LeftButton);
        Sheet sheet = ReadSheet(SaveDialog().path);
        // One sheet row per record plus the titles.
        QCOMPARE(sheet.rows.size(), directory.rdShop.RecordCount() + 1);
        QCOMPARE(sheet.rows[0].first(), QStringLiteral("商户编号"));
        QCOMPARE(sheet.rows[0].last(), QStringLiteral("联系地址"));
        QCOMPARE(sheet.rows[1].first(), Texts(directory.grdShop, QStringLiteral("ShopNo")).first());
        directory.hide();

        TfrmShop shops;
        ShowActive(&shops);
        SaveDialog().path = dir.filePath(QStringLiteral("merchants.xlsx"));
        PickFromMenu(shops.grdShop, 0, 0, QStringLiteral("actExport"));
        sheet = ReadSheet(SaveDialog().path);
        const int users = shops.grdShop->Model()->ColumnOfField(QStringLiteral("Users"));
        // The sheet's column index equals the grid's model column here, and the users column is
        // stored as a number.
        QCOMPARE(sheet.rows[0][users], QStringLiteral("授权用户"));
        QVERIFY(sheet.isNumber[1][users]);
        QCOMPARE(sheet.rows[1][users], Texts(shops.grdShop, QStringLiteral("Users")).first());
        shops.hide();

        TfrmAction dialog;
        ShowActive(&dialog);
        SaveDialog().path = dir.filePath(QStringLiteral("users.csv"));
        PickFromMenu(dialog.grdUser, 0, 0, QStringLiteral("actExport"));
        QVERIFY(SaveDialog().suggested.contains(QStringLiteral("用户管理")));
        QFile csv(SaveDialog().path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList names = Texts(dialog.grdUser, QStringLiteral("UserName"));
        // The whole file: byte order mark, two titles and the first two users, each line ended by
        // CR LF.
        QCOMPARE(csv.readAll(),
                 QByteArray("\xEF\xBB\xBF") + QStringLiteral("用户编号,用户名称\r\n01,%1\r\n02,%2\r\n")
                                                  .arg(names.value(0), names.value(1))
                                                  .toUtf8());
        QCOMPARE(Messages().Count(), 0);
    }

    // ---- reading every cell ---------------------------------------------------------------------

    // A cut cell shows its whole text as a tooltip; a cell that shows it all has none.
    void cutCellsShowATooltip()
    {
        FreshDb db;
        AddListRows(db);
        TfrmStock browser;
        browser.resize(1100, 500);
        ShowActive(&browser);
        Search(browser, QStringLiteral("LST-"));
        TDBGrid *grid = browser.grdStock;
        const int model = grid->Model()->ColumnOfField(QStringLiteral("Model"));
        QWidget *viewport = grid->View()->viewport();
        auto hover = [&](int row, int column) {
            // The tip from the last hover is hidden and awaited first, so a tip still up is not
            // read again; if it stays, the marker text makes the compare fail visibly.
            QToolTip::hideText(); // the tip goes after a short delay
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("(stays)");
            const QPoint at = CellCentre(grid, row, column);
            // A tooltip help event sent straight to the viewport stands for hovering at that
            // point.
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hover(2, model), LongModel);
        // An empty string means no tip was shown.
        QCOMPARE(hover(0, model), QString()); // 通用 fits
        QCOMPARE(hover(2, grid->Model()->ColumnOfField(QStringLiteral("Unit"))), QString());
        // Once its column is wide enough, the long text needs no tooltip either.
        grid->View()->setColumnWidth(model, grid->View()->fontMetrics().horizontalAdvance(LongModel) + 40);
        QCOMPARE(hover(2, model), QString());
    }

    // ---- widths ---------------------------------------------------------------------------------

    // A width the user drags survives the 联盟价 toggle, a resize of the window and a new search, the
    // other columns still filling the grid; it and the sort order come back in a new browser.
    void widthsSurviveAndAreRemembered()
    {
        FreshDb db;
        AddListRows(db);
        // Column 4 is the model, 9 the retail price.
        const int model = 4, price = 9;
        int dragged = 0;
        {
            TfrmStock browser;
            browser.resize(1000, 500);
            ShowActive(&browser);
            Search(browser, QStringLiteral("LST-"));
            TDBGrid *grid = browser.grdStock;
            QTableView *view = grid->View();
            QHeaderView *header = view->horizontalHeader();
            const int before = view->columnWidth(model);
            // The last pixel of the section is its divider, where a drag resizes the column.
            const int edge = header->sectionViewportPosition(model) + header->sectionSize(model) - 1;
            const int y = header->height() / 2;
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
            QTest::mouseMove(header->viewport(), QPoint(edge + 60, y));
            QTest::mouseMove(header->viewport(), QPoint(edge + 120, y));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 120, y));
            dragged = view->columnWidth(model);
            // Two moves and a release 120 pixels right widen the column by exactly 120.
            QCOMPARE(dragged, before + 120);
            ClickTitle(grid, price);

            // The visible columns among all 11 must fill the viewport, up to 10 pixels short and
            // never wider.
            auto fills = [&] {
                int total = 0;
                for (int c = 0; c < 11; ++c)
                    if (grid->ColumnVisible(c)) total += view->columnWidth(c);
                return total <= view->viewport()->width() && total > view->viewport()->width() - 11;
            };
            // Hiding and showing 联盟价 hands its width to the other columns and takes it back,
            // leaving the dragged width alone.
            QTest::keyClick(view, Qt::Key_Space);
            QCOMPARE(view->columnWidth(model), dragged);
            QVERIFY(fills());
            QTest::keyClick(view, Qt::Key_Space);
            QCOMPARE(view->columnWidth(model), dragged);
            browser.resize(1250, 600);
            // The layout follows the resize event, so the check is retried until it holds.
            QTRY_VERIFY(fills());
            QCOMPARE(view->columnWidth(model), dragged);
            Search(browser, QStringLiteral("LST-"));
            QCOMPARE(view->columnWidth(model), dragged);
            QVERIFY(fills());
        }
        // The first browser was destroyed at the end of the block above; this one must bring back
        // its width and its sort order.
        TfrmStock browser;
        browser.resize(1000, 500);
        ShowActive(&browser);
        QCOMPARE(browser.grdStock->View()->columnWidth(model), dragged);
        QCOMPARE(browser.grdStock->View()->horizontalHeader()->sortIndicatorSection(), price);
        // The single click on the price means ascending, which the new search keeps, its first row
        // current.
        Search(browser, QStringLiteral("LST-"));
        QCOMPARE(Texts(browser.grdStock, QStringLiteral("PriceSale")),
                 (QStringList{"9.5", "10", "55", "100", "1200"}));
        QCOMPARE(browser.rdStock.RecNo(), 0);
    }

    // A list with fixed widths keeps the user's width too, and a list loaded before it shows comes
    // up in its remembered order with its first row current.
    void fixedWidthsAndARememberedOrder()
    {
        FreshDb db;
        int widened = 0;
        {
            TfrmShopAll directory;
            directory.resize(1280, 500);
            ShowActive(&directory);
            QTableView *view = directory.grdShop->View();
            view->horizontalHeader()->resizeSection(3, 170); // as a double click on a divider does
            widened = view->columnWidth(3);
            ClickTitle(directory.grdShop, 0);
            // The second click on the merchant number makes it descending.
            ClickTitle(directory.grdShop, 0); // by merchant number, descending
        }
        TfrmShopAll directory;
        directory.resize(1280, 500);
        ShowActive(&directory);
        QCOMPARE(directory.grdShop->View()->columnWidth(3), widened);
        const QStringList numbers = Texts(directory.grdShop, QStringLiteral("ShopNo"));
        QStringList descending = numbers;
        // The numbers are compared as text, largest first.
        std::sort(descending.begin(), descending.end(), std::greater<>());
        QCOMPARE(numbers, descending);
        // The list was read before the window showed and still comes up sorted, on its first row.
        QCOMPARE(directory.rdShop.RecNo(), 0);
        QCOMPARE(directory.grdShop->View()->currentIndex().row(), 0);
    }

    // ---- what an empty stock list says -------------------------------------------------------------

    void stockHints()
    {
        FreshDb db;
        AddListRows(db);
        TfrmStock browser;
        browser.resize(1000, 500);
        ShowActive(&browser);
        // The hint belongs to the grid and sits in its viewport, shown over the empty list.
        QLabel *hint = browser.grdStock->EmptyLabel();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("按 0 或点击 速查 开始查询"));
        QVERIFY(browser.grdStock->View()->viewport()->isAncestorOf(hint));

        Search(browser, QStringLiteral("LST-"));
        QVERIFY(!hint->isVisible());
        // A search that finds nothing shows a different hint than before any search.
        Search(browser, QStringLiteral("没有这种零件ZZZ"));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("没有找到符合条件的库存"));
        GrabToPng(&browser, QStringLiteral("lists-stock-nothing-found"));
        Search(browser, QStringLiteral("LST-"));
        QVERIFY(!hint->isVisible());
        QCOMPARE(Messages().Count(), 0);

        // The other lists say nothing when empty.
        TfrmShopAll directory;
        // The directory is never shown; its empty label's text alone is checked.
        QVERIFY(directory.grdShop->EmptyLabel()->text().isEmpty());
    }

    // What each list looks like now: sorted, a row selected.
    void screenshots()
    {
        FreshDb db;
        AddListRows(db);
        {
            TfrmStock browser;
            browser.resize(1200, 420);
            ShowActive(&browser);
            GrabToPng(&browser, QStringLiteral("lists-stock-hint"));
            Search(browser, QStringLiteral("LST-"));
            ClickTitle(browser.grdStock, 9);
            ClickRow(browser.grdStock, 1);
            ClickRow(browser.grdStock, 3, Qt::ControlModifier);
            GrabToPng(&browser, QStringLiteral("lists-stock-sorted"));
        }
        {
            TfrmShopAll directory;
            directory.resize(1280, 420);
            ShowActive(&directory);
            ClickTitle(directory.grdShop, 1);
            GrabToPng(&directory, QStringLiteral("lists-directory-sorted"));
        }
        {
            // Merchant management is shown signed in with the other sign-in, then the first one is
            // restored for the users dialog.
            SetSignedIn(QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
            TfrmShop shops;
            ShowActive(&shops);
            ClickTitle(shops.grdShop, 6);
            GrabToPng(&shops, QStringLiteral("lists-merchants-sorted"));
        }
        {
            SetSignedIn(QStringLiteral("A001"), QStringLiteral("01"), QStringLiteral("01,03,04,05,06,"));
            db.Exec(
                QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser, LastDate) VALUES "
                               "('A001', 'B7E2C1D09A4F3E65', 'FRONT-DESK', '01', '2024-03-01 09:12:00'), "
                               "('A001', '5C0A9E14D2B86F37', 'WAREHOUSE-PC', '02', '2024-02-11 16:40:00')"));
            TfrmAction dialog;
            ShowActive(&dialog);
            ClickTitle(dialog.grdUser, 1);
            GrabToPng(&dialog, QStringLiteral("lists-users-sorted"));
            // The hosts are on the second page, sorted there by their last login date.
            dialog.pgEdit->setCurrentIndex(1);
            ClickTitle(dialog.grdLogin, 3);
            GrabToPng(&dialog, QStringLiteral("lists-hosts-sorted"));
        }
    }
};

QEN_TEST_MAIN(TestLists)
#include "test_lists.moc"
