// The administrator's merchant management and its editor: filters, colours, state changes and
// the stock visibility they switch, the authorised-users box, deletions and their refusals.
#include "fixture/Fixture.h"
#include "foundation/ui/DBGrid.h"
#include "merchants/untShop.h"
#include "merchants/untShopEdit.h"
#include "stores/StockQuery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

const QString Waiting = QStringLiteral("待审核");
const QString Online = QStringLiteral("已上线");
const QString Blocked = QStringLiteral("已屏蔽");

// Every test signs in with the same fixed second and third values, and only the shop number
// varies; init() calls this with the default, and refusedDeletions signs in again with the row's
// own shop number.
void SignInAsAdministrator(const QString &shopNo = QStringLiteral("0000"))
{
    SetSignedIn(shopNo, QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
}

// Reads the ShopNo of each record by row index, not by moving through the records, and keeps the
// query's order; filters compares these lists against expected lists in ShopNo order.
QStringList ListedShops(const Query &query)
{
    QStringList shops;
    const int column = query.FieldIndex(QStringLiteral("ShopNo"));
    for (int row = 0; row < query.RecordCount(); ++row)
        shops << query.Value(row, column).toString();
    return shops;
}

// Finds the merchant's row from the listed order and moves the query there; it returns false when
// the shop number is not listed. If a shop number were listed twice, the first row would be used.
bool GoTo(TfrmShop &shop, const QString &shopNo)
{
    // indexOf gives -1 for an absent shop number, which the next line turns into a false result
    // instead of a move.
    const int row = int(ListedShops(shop.rdShop).indexOf(shopNo));
    if (row < 0) return false;
    shop.rdShop.MoveTo(row);
    // Checks the record the query actually landed on, so a MoveTo that counts rows differently
    // from ListedShops makes GoTo fail rather than leave the test on the wrong merchant.
    return shop.rdShop.FieldText(QStringLiteral("ShopNo")) == shopNo;
}

struct EditorRun {
    // Set once the polling timer finds the editor as the active modal widget; it stays false when
    // open() never shows the editor, as on an empty list.
    bool opened = false;
    bool leftOpen = false; // act left the editor open; it was then cancelled
};

// Runs open (which should show the editor modally), lets act work on the editor, and cancels the
// editor if act left it open. The editor is looked for whenever events are processed, since input
// simulation may process events before the editor opens.
EditorRun RunEditor(const std::function<void()> &open, const std::function<void(TfrmShopEdit &)> &act)
{
    // The zero-interval timer fires on every pass of the event loop, including the modal loop that
    // open() enters, so act runs while the editor is modal and open() is still blocked.
    EditorRun run;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A null result means no editor yet (or another modal widget), so the timer keeps polling
        // on later passes.
        auto *editor = qobject_cast<TfrmShopEdit *>(QApplication::activeModalWidget());
        if (!editor) return;
        // Stopped before act so act runs only once, even though act's own key clicks and button
        // clicks process events that would fire the timer again.
        poll.stop();
        run.opened = true;
        act(*editor);
        // A successful OK hides the editor; if it is still shown, Cancel is clicked so the modal
        // loop ends and open() can return.
        if (editor->isVisible()) {
            run.leftOpen = true;
            editor->btnCancel->click();
        }
    });
    poll.start();
    open();
    // open() has returned at this point; stopping here keeps the timer from firing later during
    // another test step.
    poll.stop();
    return run;
}

// Only State=1 counts as visible; stateChange expects a count of 0 or the total, or an unchanged
// count.
int VisibleStock(FreshDb &db, const QString &shopNo)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE State=1 AND ShopNo=?"), {shopNo})
        .toInt();
}

int AllStock(FreshDb &db, const QString &shopNo)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo=?"), {shopNo}).toInt();
}

int Count(FreshDb &db, const QString &table, const QString &shopNo)
{
    // The table name is put into the statement text, so callers pass only fixed table names; the
    // shop number is bound as a parameter.
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ShopNo=?").arg(table), {shopNo}).toInt();
}

// The owners of the rows another merchant's stock search finds for a part number.
QSet<QString> OwnersFound(const QString &searcher, const QString &goodsNo)
{
    // Only the part number is set, so the search is the one another merchant (searcher) would run
    // for that part, built by the stores code itself.
    StockConditions conditions;
    conditions.goodsNo = goodsNo;
    const StockStatement statement = BuildStockQuery(conditions, 0, searcher);
    Query search(&frmData->rdConn);
    search.SQL = statement.lines;
    for (const auto &param : statement.params)
        search.SetParam(param.first, param.second);
    search.Open();
    QSet<QString> owners;
    // Collects owners into a set, so several rows from one merchant count once.
    for (search.First(); !search.Eof(); search.Next())
        owners << search.FieldText(QStringLiteral("ShopNo"));
    return owners;
}

QString StoredText(FreshDb &db, const QString &column, const QString &shopNo)
{
    // Returns the value as text; numeric columns are compared through toInt() or against
    // QString::number.
    return db.Scalar(QStringLiteral("SELECT %1 FROM Sys_Shop WHERE ShopNo=?").arg(column), {shopNo})
        .toString();
}

} // namespace

class TestShop : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before each test function and before each data row, so messages recorded by
        // one case and a different sign-in from refusedDeletions never reach the next case.
        Messages().Clear();
        SignInAsAdministrator();
    }

    void opensWithEveryMerchant()
    {
        FreshDb db;
        TfrmShop shop;
        // Constructing the form sets the global frmShop to it.
        QCOMPARE(frmShop, &shop);
        QCOMPARE(shop.windowTitle(), QStringLiteral("商户管理"));
        QCOMPARE(shop.size(), QSize(1038, 559));
        // The opening statement has no ORDER BY; the filters test depends on that difference.
        QCOMPARE(shop.rdShop.StatementText(), QStringLiteral("SELECT * FROM Sys_Shop"));
        QVERIFY(shop.rdAll->isChecked());
        QCOMPARE(shop.rdShop.RecordCount(),
                 db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Shop")).toInt());
        // The fixture holds ten merchants, and the cursor starts on the first row (RecNo 0).
        QCOMPARE(shop.rdShop.RecordCount(), 10);
        QCOMPARE(shop.rdShop.RecNo(), 0);

        GridModel *model = shop.grdShop->Model();
        const QStringList titles{"商户编号", "商户简称", "商户全称", "商户代表",
                                 "联系电话", "授权用户", "当前状态", "联系地址"};
        const QList<int> widths{80, 100, 200, 100, 100, 80, 80, 240};
        QCOMPARE(model->columnCount(), titles.size());
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
            QCOMPARE(shop.grdShop->View()->columnWidth(c), widths[c]);
            // Only the authorised-users and state columns (indexes 5 and 6) are centred; every
            // other column must not be.
            const bool centred = c == 5 || c == 6;
            QCOMPARE(bool(model->Columns()[c].alignment & Qt::AlignHCenter), centred);
        }
        QCOMPARE(model->Footer(0), QStringLiteral("合计"));
        // Footer column 0 holds the label and column 2 the record count; filters and deletion
        // check that the count follows the list.
        QCOMPARE(model->Footer(2), QStringLiteral("10"));
        QCOMPARE(Messages().Count(), 0);

        shop.show();
        GrabToPng(&shop, QStringLiteral("frmShop"));
    }

    void filters()
    {
        FreshDb db;
        TfrmShop shop;
        // Choosing the filter already chosen does nothing: the opening list stays unordered.
        shop.rdAll->click();
        // The later rdAll case expects ORDER BY ShopNo, so the opening statement and the statement
        // after filtering are told apart.
        QCOMPARE(shop.rdShop.StatementText(), QStringLiteral("SELECT * FROM Sys_Shop"));

        const struct {
            QRadioButton *radio;
            QString statement;
            QStringList shops;
        } cases[] = {
            {shop.rdUp, "SELECT * FROM Sys_Shop WHERE State='待审核' ORDER BY ShopNo", {"B001", "B002"}},
            {shop.rdOn,
             "SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo",
             {"0000", "A001", "A002", "A003", "A004", "A005", "A006"}},
            {shop.rdDown, "SELECT * FROM Sys_Shop WHERE State='已屏蔽' ORDER BY ShopNo", {"C001"}},
            {shop.rdAll,
             "SELECT * FROM Sys_Shop ORDER BY ShopNo",
             {"0000", "A001", "A002", "A003", "A004", "A005", "A006", "B001", "B002", "C001"}},
        };
        for (const auto &c : cases) {
            // Each click re-runs the query with the filter's statement; the cases end on rdAll, so
            // the full ordered list is checked after three narrowed lists.
            c.radio->click();
            QCOMPARE(shop.rdShop.StatementText(), c.statement);
            QCOMPARE(ListedShops(shop.rdShop), c.shops);
            // Example: the blocked filter lists only C001, so the footer must read "1".
            QCOMPARE(shop.grdShop->Model()->Footer(2), QString::number(c.shops.size()));
        }
        QCOMPARE(Messages().Count(), 0);
    }

    void rowsColouredByState()
    {
        FreshDb db;
        TfrmShop shop;
        GridModel *model = shop.grdShop->Model();
        // The expected colour comes from the query's State value, not from the grid text, so the
        // check does not depend on how the state column is rendered.
        const int stateColumn = shop.rdShop.FieldIndex(QStringLiteral("State"));
        QSet<QString> seen;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString state = shop.rdShop.Value(row, stateColumn).toString();
            seen << state;
            // An invalid QColor means the model sets no foreground, so online rows keep the
            // default text colour.
            const QColor expected = state == Waiting   ? QColor(0, 128, 128)
                                    : state == Blocked ? QColor(255, 0, 0)
                                                       : QColor();
            for (int column = 0; column < model->columnCount(); ++column)
                QCOMPARE(model->data(model->index(row, column), Qt::ForegroundRole).value<QColor>(),
                         expected);
        }
        // Makes sure the fixture contains all three states, so no colour branch of the loop goes
        // untested.
        QCOMPARE(seen, (QSet<QString>{Waiting, Online, Blocked}));
    }

    // The row about to be edited or deleted shows its state also while selected: the painted
    // text keeps the state's colour, on a selection band that still shows.
    void selectedRowKeepsItsStateColour_data()
    {
        QTest::addColumn<QString>("shopNo");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("awaiting review") << "B001" << QColor(0, 128, 128);
        QTest::newRow("blocked") << "C001" << QColor(255, 0, 0);
    }

    void selectedRowKeepsItsStateColour()
    {
        QFETCH(QString, shopNo);
        QFETCH(QColor, colour);
        FreshDb db;
        TfrmShop shop;
        // A fixed size keeps the row and its first columns inside the viewport, so they can be
        // grabbed.
        shop.resize(900, 500);
        shop.show();
        QVERIFY(GoTo(shop, shopNo));
        QTableView *view = shop.grdShop->View();
        // Lets the view lay out and paint the new current row before its rectangle is taken.
        QCoreApplication::processEvents();
        // The area spans from the current cell to column 2 of the same row, covering cells whose
        // text is long enough to give a pixel count.
        const QRect row =
            view->visualRect(view->currentIndex())
                .united(view->visualRect(shop.grdShop->Model()->index(view->currentIndex().row(), 2)));
        const QImage painted = view->viewport()->grab().toImage();
        // Colour distance is the sum of the three channel differences; below 60 counts as the
        // state's ink, which allows for antialiased text edges.
        auto near = [](QColor a, QColor b, int limit) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   limit;
        };
        int stateInk = 0, plain = 0;
        const QColor base = view->palette().color(QPalette::Base);
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor c = painted.pixelColor(x, y);
                if (near(c, colour, 60)) ++stateInk;
                if (c == base) ++plain;
            }
        // More than 20 pixels near the state colour means the text was painted in that colour
        // while selected, not in the selection text colour.
        QVERIFY2(stateInk > 20, qPrintable(QStringLiteral("%1 pixels in the state's colour").arg(stateInk)));
        // Fewer than a tenth of the pixels in the plain Base colour means the selection background
        // was painted behind the text.
        QVERIFY2(plain < row.width() * row.height() / 10, "the selection band shows");
        GrabToPng(&shop, QStringLiteral("frmShop-selected-") + shopNo);
    }

    void stateChange_data()
    {
        QTest::addColumn<QString>("shopNo");
        QTest::addColumn<QString>("newState");
        QTest::addColumn<int>("newUsers");
        QTest::addColumn<bool>("newLocked");
        // 1 means every stock row of the merchant is visible afterwards and 0 that none is;
        // stateChange multiplies this by the merchant's stock count.
        QTest::addColumn<int>("expectedVisible"); // -1: the stock is left as it was
        // B001 waits for review, A002 is online, C001 is blocked.
        QTest::newRow("approve: waiting to online") << "B001" << Online << 1 << false << 1;
        QTest::newRow("unblock: blocked to online") << "C001" << Online << 2 << false << 1;
        QTest::newRow("block: online to blocked") << "A002" << Blocked << 5 << false << 0;
        QTest::newRow("online back to waiting") << "A002" << Waiting << 5 << false << 0;
        QTest::newRow("waiting to blocked still writes 0") << "B001" << Blocked << 1 << false << 0;
        // The state is unchanged in this row and the next, so the stock statement must not run and
        // the mixed visibility must survive.
        QTest::newRow("only users changed") << "A002" << Online << 9 << false << -1;
        QTest::newRow("only lock changed") << "A002" << Online << 5 << true << -1;
    }

    void stateChange()
    {
        QFETCH(QString, shopNo);
        QFETCH(QString, newState);
        QFETCH(int, newUsers);
        QFETCH(bool, newLocked);
        QFETCH(int, expectedVisible);
        FreshDb db;
        // Mixed visibility shows whether the stock statement ran: it makes all rows equal.
        db.Exec(QStringLiteral("UPDATE Sys_Stock SET State=1-State WHERE ShopNo=? AND Id % 3 = 0"), {shopNo});
        const int total = AllStock(db, shopNo);
        const int visibleBefore = VisibleStock(db, shopNo);
        QVERIFY(total > 0);
        QVERIFY(visibleBefore > 0 && visibleBefore < total);

        TfrmShop shop;
        QVERIFY(GoTo(shop, shopNo));
        // Read before editing, so the test can check that the editor's OldState and state box
        // start from the listed row.
        const QString oldState = shop.rdShop.FieldText(QStringLiteral("State"));
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [&](TfrmShopEdit &editor) {
                          QCOMPARE(editor.OldState, oldState);
                          QCOMPARE(editor.edtShopNo->text(), shopNo);
                          QCOMPARE(editor.edtState->currentText(), oldState);
                          // findText locates the item by its exact text; the editor's items are
                          // the three state constants, in the order editorLayoutAndFocus checks.
                          editor.edtState->setCurrentIndex(editor.edtState->findText(newState));
                          editor.RzDBSpinEdit1->setValue(newUsers);
                          editor.RzDBCheckBox1->setChecked(newLocked);
                          editor.btnOk->click();
                      });
        QVERIFY(run.opened);
        // OK closed the editor itself; RunEditor did not have to cancel it.
        QVERIFY(!run.leftOpen);
        QCOMPARE(Messages().Texts(), QStringList());
        // The global editor pointer is cleared once the modal editor is gone.
        QVERIFY(!frmShopEdit);

        QCOMPARE(StoredText(db, "State", shopNo), newState);
        QCOMPARE(StoredText(db, "Users", shopNo).toInt(), newUsers);
        QCOMPARE(StoredText(db, "Locked", shopNo).toInt(), newLocked ? 1 : 0);
        // Example: with 6 stock rows of which 4 are visible, approving expects 6, blocking expects
        // 0, and changing only users expects the 4 unchanged.
        QCOMPARE(VisibleStock(db, shopNo), expectedVisible < 0 ? visibleBefore : expectedVisible * total);
        // Changing the state only switches visibility; no stock row is added or removed.
        QCOMPARE(AllStock(db, shopNo), total);

        // The list shows the stored values and keeps the row where it was.
        QCOMPARE(shop.rdShop.GetState(), Query::State::Browse);
        QCOMPARE(shop.rdShop.FieldText(QStringLiteral("ShopNo")), shopNo);
        QCOMPARE(shop.rdShop.FieldText(QStringLiteral("State")), newState);
        QCOMPARE(shop.rdShop.FieldInt(QStringLiteral("Users")), newUsers);
    }

    void approvedStockIsFoundBlockedStockIsNot()
    {
        FreshDb db;
        // Takes the lowest-Id part number of B001, which waits for review; the first check shows
        // that A001's search does not find it before approval.
        const QString part =
            db.Scalar(QStringLiteral("SELECT TOP 1 GoodsNo FROM Sys_Stock WHERE ShopNo='B001' ORDER BY Id"))
                .toString();
        QVERIFY(!part.isEmpty());
        QVERIFY(!OwnersFound(QStringLiteral("A001"), part).contains(QStringLiteral("B001")));

        TfrmShop shop;
        // Each call edits B001 through the real editor, so visibility changes come from the state
        // change, not from direct SQL.
        auto setState = [&](const QString &state) {
            QVERIFY(GoTo(shop, QStringLiteral("B001")));
            const EditorRun run =
                RunEditor([&] { shop.tbEditClick(); },
                          [&](TfrmShopEdit &editor) {
                              editor.edtState->setCurrentIndex(editor.edtState->findText(state));
                              editor.btnOk->click();
                          });
            QVERIFY(run.opened && !run.leftOpen);
        };
        setState(Online);
        // Once B001 is online, the same search from A001 includes B001; blocking it removes B001
        // from the results again.
        QVERIFY(OwnersFound(QStringLiteral("A001"), part).contains(QStringLiteral("B001")));
        setState(Blocked);
        QVERIFY(!OwnersFound(QStringLiteral("A001"), part).contains(QStringLiteral("B001")));
        QCOMPARE(Messages().Count(), 0);
    }

    void approvedMerchantStaysInTheWaitingList()
    {
        FreshDb db;
        TfrmShop shop;
        shop.rdUp->click();
        // The waiting filter lists B001 and B002 in ShopNo order, so B001 is row 0, the row
        // checked at 361.
        QVERIFY(GoTo(shop, QStringLiteral("B001")));
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [](TfrmShopEdit &editor) {
                          editor.edtState->setCurrentIndex(editor.edtState->findText(Online));
                          editor.btnOk->click();
                      });
        QVERIFY(run.opened && !run.leftOpen);
        // Saving does not re-run the filter: the approved merchant stays in the waiting list until
        // the filter is chosen again.
        QCOMPARE(ListedShops(shop.rdShop), (QStringList{"B001", "B002"}));
        const QModelIndex cell = shop.grdShop->Model()->index(0, 0);
        // The row's colour follows its stored state, so the now online B001 loses the waiting
        // colour although it is still in the waiting list.
        QCOMPARE(shop.grdShop->Model()->data(cell, Qt::ForegroundRole).value<QColor>(), QColor());
        shop.rdOn->click();
        // Choosing the online filter re-queries, and B001 now appears there.
        QVERIFY(ListedShops(shop.rdShop).contains(QStringLiteral("B001")));
    }

    void cancelUndoesTheEdits_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("取消 button") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelUndoesTheEdits()
    {
        QFETCH(bool, byEsc);
        FreshDb db;
        const int visible = VisibleStock(db, QStringLiteral("A001"));
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A001")));
        const EditorRun run = RunEditor(
            [&] { shop.tbEditClick(); },
            [&](TfrmShopEdit &editor) {
                editor.edtState->setCurrentIndex(editor.edtState->findText(Blocked));
                editor.RzDBSpinEdit1->setValue(42);
                editor.RzDBCheckBox1->setChecked(true);
                // Edits go into the list's current row as soon as they are made, so cancel has to
                // undo them in the row, not only in the editor.
                QCOMPARE(shop.rdShop.FieldText(QStringLiteral("State")), Blocked); // pending in the row
                if (byEsc)
                    QTest::keyClick(editor.edtState, Qt::Key_Escape);
                else
                    editor.btnCancel->click();
            });
        QVERIFY(run.opened);
        QVERIFY(!run.leftOpen);
        // After either way of cancelling, the row is back in Browse with its earlier state, users
        // and lock, and neither the database nor the stock changed.
        QCOMPARE(shop.rdShop.GetState(), Query::State::Browse);
        QCOMPARE(shop.rdShop.FieldText(QStringLiteral("State")), Online);
        QCOMPARE(shop.rdShop.FieldInt(QStringLiteral("Users")), 5);
        QVERIFY(!shop.rdShop.FieldBool(QStringLiteral("Locked")));
        QCOMPARE(StoredText(db, "State", "A001"), Online);
        QCOMPARE(StoredText(db, "Users", "A001").toInt(), 5);
        QCOMPARE(VisibleStock(db, QStringLiteral("A001")), visible);
        QCOMPARE(Messages().Count(), 0);
    }

    void storeThatReachesNoRowIsAnError()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("B002")));
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [&](TfrmShopEdit &editor) {
                          // Someone else deletes the merchant while the editor is open.
                          db.Exec(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo='B002'"));
                          editor.edtState->setCurrentIndex(editor.edtState->findText(Online));
                          editor.btnOk->click();
                          // A single error message, and the editor stays open with the row still
                          // in Edit, so the user can cancel.
                          QCOMPARE(Messages().Count(), 1);
                          QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Error);
                          QVERIFY(editor.isVisible()); // still usable: the edits are pending
                          QCOMPARE(shop.rdShop.GetState(), Query::State::Edit);
                      });
        QVERIFY(run.opened);
        // RunEditor had to cancel, after which the row shows its original waiting state again.
        QVERIFY(run.leftOpen);
        QCOMPARE(shop.rdShop.GetState(), Query::State::Browse);
        QCOMPARE(shop.rdShop.FieldText(QStringLiteral("State")), Waiting);
    }

    void failedStockStatementCanBeRetried()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("B001")));
        const int total = AllStock(db, QStringLiteral("B001"));
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [&](TfrmShopEdit &editor) {
                          // Writes to Sys_Stock are refused from here on; the refusal text comes
                          // back in the shown message with a full stop added.
                          db.RefuseWrites(QStringLiteral("Sys_Stock"), QStringLiteral("stock is read-only"));
                          editor.edtState->setCurrentIndex(editor.edtState->findText(Online));
                          editor.btnOk->click();
                          QCOMPARE(Messages().Texts(), QStringList{"stock is read-only."});
                          QVERIFY(editor.isVisible());
                          // Both writes or neither: the merchant is not stored as online with its stock
                          // hidden.
                          QCOMPARE(StoredText(db, "State", "B001"), Waiting);
                          QCOMPARE(VisibleStock(db, QStringLiteral("B001")), 0);
                          QCOMPARE(editor.edtState->currentText(), Online); // the input stays

                          // With writes allowed again, a second OK in the same open editor stores
                          // both the state and the stock visibility.
                          db.AllowWrites(QStringLiteral("Sys_Stock"));
                          editor.btnOk->click();
                      });
        QVERIFY(run.opened);
        QVERIFY(!run.leftOpen);
        QCOMPARE(StoredText(db, "State", "B001"), Online);
        // All of B001's stock rows are now visible.
        QCOMPARE(VisibleStock(db, QStringLiteral("B001")), total);
    }

    // Blocking stores the merchant row and hides its stock together: when hiding the stock fails,
    // the merchant stays online and its stock visible, as before.
    void blockingIsAllOrNothing()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A002")));
        const int visible = VisibleStock(db, QStringLiteral("A002"));
        QVERIFY(visible > 0);
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [&](TfrmShopEdit &editor) {
                          // Refusing stock writes before OK makes the second of the two writes
                          // fail after the merchant row would have been stored.
                          db.RefuseWrites(QStringLiteral("Sys_Stock"), QStringLiteral("refused"));
                          editor.edtState->setCurrentIndex(editor.edtState->findText(Blocked));
                          editor.btnOk->click();
                          QVERIFY(editor.isVisible());
                      });
        QVERIFY(run.leftOpen);
        QCOMPARE(StoredText(db, "State", "A002"), Online);
        QCOMPARE(VisibleStock(db, QStringLiteral("A002")), visible);
        // After RunEditor's Cancel, the list row also shows the online state again.
        QCOMPARE(shop.rdShop.FieldText(QStringLiteral("State")), Online); // the list, after Cancel
    }

    // Another administrator changed the same merchant's state meanwhile: saving reports it and
    // overwrites nothing; a change of another column does not stand in the way.
    void concurrentEditOfTheSameColumn()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("B001")));
        // The state is changed in the database after the list loaded B001, so the editor starts
        // from a stale state value.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET State='已屏蔽' WHERE ShopNo='B001'"));
        const EditorRun run =
            RunEditor([&] { shop.tbEditClick(); },
                      [&](TfrmShopEdit &editor) {
                          editor.edtState->setCurrentIndex(editor.edtState->findText(Online));
                          editor.btnOk->click();
                          QVERIFY(editor.isVisible());
                      });
        QVERIFY(run.leftOpen);
        // Saving over another user's change of the same column gives this message, and the stored
        // blocked state is kept.
        QCOMPARE(Messages().Texts(), QStringList{"该记录已被其他用户修改或删除，请重新打开后再试."});
        QCOMPARE(StoredText(db, "State", "B001"), Blocked);

        Messages().Clear();
        QVERIFY(GoTo(shop, QStringLiteral("A003")));
        // This external change touches Tel only, while the editor changes Locked; both changes
        // must survive.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Tel='010-99999999' WHERE ShopNo='A003'"));
        const EditorRun other = RunEditor([&] { shop.tbEditClick(); },
                                          [&](TfrmShopEdit &editor) {
                                              editor.RzDBCheckBox1->setChecked(true);
                                              editor.btnOk->click();
                                          });
        // OK closed the editor with no message.
        QVERIFY(!other.leftOpen);
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(db.Row(QStringLiteral("SELECT Tel, Locked FROM Sys_Shop WHERE ShopNo='A003'")),
                 (QStringList{"010-99999999", "1"}));
    }

    // What the authorised-users box shows for a stored value it cannot show (0, above its range)
    // is what OK stores.
    void usersBoxStoresWhatItShows_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("zero") << QVariant(0) << 1;
        QTest::newRow("above the range") << QVariant(150) << 100;
        QTest::newRow("within") << QVariant(7) << 7;
    }

    void usersBoxStoresWhatItShows()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        FreshDb db;
        // Writes the stored value directly, so the editor opens on a value outside the box's 1 to
        // 100 range or on one inside it.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Users=? WHERE ShopNo='A003'"), {stored});
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A003")));
        const EditorRun run = RunEditor([&] { shop.tbEditClick(); },
                                        [&](TfrmShopEdit &editor) {
                                            // Example: a stored 150 is shown as 100 and a stored 0
                                            // as 1, and OK with no further input stores 100 or 1.
                                            QCOMPARE(editor.RzDBSpinEdit1->value(), shown);
                                            editor.btnOk->click();
                                        });
        QVERIFY(!run.leftOpen);
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(StoredText(db, "Users", "A003"), QString::number(shown));
    }

    // Enter moves through the editor; on the lock box it moves on and never ticks it.
    void enterNeverTicksTheLockBox()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A001")));
        const EditorRun run = RunEditor([&] { shop.tbEditClick(); },
                                        [&](TfrmShopEdit &editor) {
                                            // Waiting for activation is needed so keyboard focus
                                            // and the simulated keys go to the editor's widgets.
                                            editor.activateWindow();
                                            QVERIFY(QTest::qWaitForWindowActive(&editor));
                                            // The editor opens with focus on the state box; each
                                            // Return moves focus to the next control in the order
                                            // state box, users box, lock box, OK.
                                            QCOMPARE(QApplication::focusWidget(), editor.edtState);
                                            QTest::keyClick(editor.edtState, Qt::Key_Return);
                                            QCOMPARE(QApplication::focusWidget(), editor.RzDBSpinEdit1);
                                            QTest::keyClick(editor.RzDBSpinEdit1, Qt::Key_Return);
                                            QCOMPARE(QApplication::focusWidget(), editor.RzDBCheckBox1);
                                            // Return on the lock box moves on without ticking it,
                                            // while Space still ticks it.
                                            QTest::keyClick(editor.RzDBCheckBox1, Qt::Key_Return);
                                            QVERIFY(!editor.RzDBCheckBox1->isChecked());
                                            QCOMPARE(QApplication::focusWidget(), editor.btnOk);
                                            editor.RzDBCheckBox1->setFocus();
                                            QTest::keyClick(editor.RzDBCheckBox1, Qt::Key_Space);
                                            QVERIFY(editor.RzDBCheckBox1->isChecked()); // Space still ticks
                                            // Cancelled, so the tick from Space is not stored and
                                            // Locked stays 0.
                                            editor.btnCancel->click();
                                        });
        QVERIFY(run.opened);
        QCOMPARE(StoredText(db, "Locked", "A001"), QStringLiteral("0"));
    }

    void usersBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        // Rows below 1 or above 100 are clamped when the box is left; empty input and refused
        // letters both end at 1.
        QTest::newRow("within") << "37" << 37;
        QTest::newRow("upper bound") << "100" << 100;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("above") << "500" << 100;
        QTest::newRow("far above") << "999999999" << 100;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("letters refused") << "ab" << 1;
    }

    void usersBox()
    {
        QFETCH(QString, typed);
        QFETCH(int, expected);
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A003"))); // 3 authorised users
        // The editor here is built directly on the row in Edit rather than through tbEditClick,
        // and shown without a modal loop, so the test drives it without RunEditor.
        shop.rdShop.Edit();
        TfrmShopEdit editor;
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        TBoundSpinBox *spin = editor.RzDBSpinEdit1;
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 100);
        // Starts from A003's stored 3 users.
        QCOMPARE(spin->value(), 3);
        spin->setFocus();
        // Ctrl+A then Backspace empties the box, so typed replaces the old value instead of being
        // appended to it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, typed);
        // The value settles when focus leaves the box, which Return causes.
        QTest::keyClick(spin, Qt::Key_Return); // Enter moves on; leaving the box settles the value
        QVERIFY(!spin->hasFocus());
        QCOMPARE(spin->value(), expected);
        // The settled value is already written to the row's Users field before OK is pressed.
        QCOMPARE(shop.rdShop.FieldInt(QStringLiteral("Users")), expected);
        editor.btnOk->click();
        QCOMPARE(StoredText(db, "Users", "A003").toInt(), expected);
        QCOMPARE(Messages().Count(), 0);
    }

    void usersBoxStepsStopAtTheBounds()
    {
        FreshDb db;
        TfrmShop shop;
        // The editor needs the row in Edit; the cursor is on the first listed merchant.
        shop.rdShop.Edit();
        TfrmShopEdit editor;
        TBoundSpinBox *spin = editor.RzDBSpinEdit1;
        spin->setValue(100);
        // A step past either bound leaves the value at that bound.
        spin->stepUp();
        QCOMPARE(spin->value(), 100);
        spin->setValue(1);
        spin->stepDown();
        QCOMPARE(spin->value(), 1);
        // Cancel ends the row's edit, so nothing is stored.
        editor.btnCancel->click();
    }

    void editorLayoutAndFocus()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A001")));
        shop.rdShop.Edit();
        TfrmShopEdit editor;
        QCOMPARE(editor.windowTitle(), QStringLiteral("商户管理"));
        QCOMPARE(editor.size(), QSize(404, 246));
        QStringList items;
        for (int i = 0; i < editor.edtState->count(); ++i)
            items << editor.edtState->itemText(i);
        // The items are exactly the three states in this order; the box is not editable, so no
        // other text can be chosen.
        QCOMPARE(items, (QStringList{Waiting, Online, Blocked}));
        QVERIFY(!editor.edtState->isEditable());
        // Shop number and both names are shown read-only; only the state, users and lock can be
        // changed.
        QVERIFY(editor.edtShopNo->isReadOnly() && editor.edtShopName->isReadOnly() &&
                editor.edtAllName->isReadOnly());
        QCOMPARE(editor.edtAllName->text(), QStringLiteral("广州市骏达汽车配件有限公司"));
        QCOMPARE(editor.RzDBCheckBox1->text(), QStringLiteral("(锁定后仅允许已经登录过的计算机进入系统)"));
        QCOMPARE(editor.btnOk->text(), QStringLiteral("确定(&O)"));
        QCOMPARE(editor.btnCancel->text(), QStringLiteral("取消(&C)"));
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // The state box gets the first focus, where enterNeverTicksTheLockBox starts.
        QCOMPARE(QApplication::focusWidget(), editor.edtState);
        GrabToPng(&editor, QStringLiteral("frmShopEdit"));
        editor.btnCancel->click();
    }

    void refusedDeletions_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("shopNo");
        QTest::addColumn<QString>("message");
        // 0000 is both the signed-in merchant and an administrator merchant; the own-merchant
        // refusal is expected.
        QTest::newRow("own merchant, also the administrator: own first") << "0000"
                                                                         << "0000"
                                                                         << "对不起,禁止删除当前登录商户!";
        QTest::newRow("another administrator merchant") << "0000"
                                                        << "A003"
                                                        << "对不起,禁止删除平台管理商户!";
        // The signed-in number differs from the row's only in letter case, and the deletion is
        // still refused as the own merchant.
        QTest::newRow("own merchant signed in in other case") << "a004"
                                                              << "A004"
                                                              << "对不起,禁止删除当前登录商户!";
    }

    void refusedDeletions()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, shopNo);
        QFETCH(QString, message);
        FreshDb db;
        // Makes A003 an administrator merchant for the second row.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Admin=1 WHERE ShopNo='A003'"));
        SignInAsAdministrator(signedIn);
        TfrmShop shop;
        QVERIFY(GoTo(shop, shopNo));
        // A Yes answer is ready in case a question is asked, but the only recorded text must be
        // the refusal, so no question may come before it.
        Messages().answers = {true};
        shop.tbDelClick();
        QCOMPARE(Messages().Texts(), QStringList{message});
        QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Info);
        QCOMPARE(shop.rdShop.RecordCount(), 10);
        // The list and the database both still hold the merchant.
        QCOMPARE(Count(db, QStringLiteral("Sys_Shop"), shopNo), 1);
    }

    void deletionRemovesTheMerchantAndItsData()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("A001")));
        QVERIFY(Count(db, QStringLiteral("Sys_User"), "A001") > 0);
        QVERIFY(Count(db, QStringLiteral("Sys_Login"), "A001") > 0);
        QVERIFY(AllStock(db, QStringLiteral("A001")) > 0);
        // Counted before deleting, so the test can show that other merchants' stock is untouched.
        const int otherStock =
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo<>'A001'")).toInt();

        // Answered No: nothing happens.
        Messages().answers = {false};
        shop.tbDelClick();
        QCOMPARE(Messages().Texts(), QStringList{"将清除当前商户在平台中的所有数据,确认吗?"});
        QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Ask);
        QCOMPARE(shop.rdShop.RecordCount(), 10);
        QCOMPARE(Count(db, QStringLiteral("Sys_Shop"), "A001"), 1);

        Messages().Clear();
        Messages().answers = {true};
        shop.tbDelClick();
        // After Yes, the question is the only message, so success reports nothing.
        QCOMPARE(Messages().Count(), 1);
        QVERIFY(!ListedShops(shop.rdShop).contains(QStringLiteral("A001")));
        QCOMPARE(shop.rdShop.RecordCount(), 9);
        QCOMPARE(shop.grdShop->Model()->rowCount(), 9);
        QCOMPARE(shop.grdShop->Model()->Footer(2), QStringLiteral("9"));
        // The merchant's rows are removed from each of the four tables.
        for (const char *table : {"Sys_Shop", "Sys_User", "Sys_Login", "Sys_Stock"})
            QCOMPARE(Count(db, QLatin1String(table), "A001"), 0);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock")).toInt(), otherStock);
    }

    void deletingARowAlreadyGoneIsAnError()
    {
        FreshDb db;
        TfrmShop shop;
        QVERIFY(GoTo(shop, QStringLiteral("B002")));
        // Deleted in the database after the list loaded, so the form still shows B002.
        db.Exec(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo='B002'"));
        Messages().answers = {true};
        shop.tbDelClick();
        // The confirmation question and then an error, and B002 stays in the list.
        QCOMPARE(Messages().Count(), 2);
        QCOMPARE(Messages().LastKind(), MessagePresenter::Kind::Error);
        QVERIFY(ListedShops(shop.rdShop).contains(QStringLiteral("B002")));
    }

    void emptyListEditsAndDeletesNothing()
    {
        FreshDb db;
        // Moves every blocked merchant online, so the blocked filter lists nothing.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET State='已上线' WHERE State='已屏蔽'"));
        TfrmShop shop;
        shop.rdDown->click();
        QCOMPARE(shop.rdShop.RecordCount(), 0);
        // With no current row, the editor never opens.
        const EditorRun run = RunEditor([&] { shop.tbEditClick(); }, [](TfrmShopEdit &) {});
        QVERIFY(!run.opened);
        Messages().answers = {true};
        shop.tbDelClick();
        // Delete on the empty list asks nothing and leaves the query in Browse.
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(shop.rdShop.GetState(), Query::State::Browse);
    }

    void keys_data()
    {
        QTest::addColumn<bool>("focusOnRadio");
        QTest::newRow("focus in the grid") << false;
        QTest::newRow("focus on a filter") << true;
    }

    void keys()
    {
        QFETCH(bool, focusOnRadio);
        FreshDb db;
        TfrmShop shop;
        shop.show();
        shop.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shop));
        // Both a grid focus and a radio button focus must pass the keys to the form's handling.
        QWidget *focus = focusOnRadio ? static_cast<QWidget *>(shop.rdOn) : shop.grdShop->View();
        focus->setFocus();
        QVERIFY(GoTo(shop, QStringLiteral("A002")));

        // Enter edits the current merchant.
        QString edited;
        // act only reads the shop number, so RunEditor cancels the editor afterwards.
        EditorRun run = RunEditor([&] { QTest::keyClick(focus, Qt::Key_Return); },
                                  [&](TfrmShopEdit &editor) { edited = editor.edtShopNo->text(); });
        QVERIFY(run.opened);
        QCOMPARE(edited, QStringLiteral("A002"));
        // Return on the focused online filter opens the editor and does not select that filter.
        QVERIFY(!shop.rdOn->isChecked());

        // Delete asks before deleting.
        Messages().answers = {false};
        // Answered No, so only the question is recorded and nothing is deleted.
        QTest::keyClick(focus, Qt::Key_Delete);
        QCOMPARE(Messages().Texts(), QStringList{"将清除当前商户在平台中的所有数据,确认吗?"});

        // Esc closes the dialog and its list.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!shop.isVisible());
        // Closing the form also closes its query.
        QVERIFY(!shop.rdShop.Active());
    }

    void doubleClickEdits()
    {
        FreshDb db;
        TfrmShop shop;
        shop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shop));
        QTableView *view = shop.grdShop->View();
        // Row 2 is a row other than the first, so the test shows the click moves the current
        // record before the editor opens.
        const QRect cell = view->visualRect(view->model()->index(2, 1));
        QString edited;
        const EditorRun run = RunEditor(
            [&] {
                // A real double click: press and release, then the double-click event.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            },
            [&](TfrmShopEdit &editor) { edited = editor.edtShopNo->text(); });
        QVERIFY(run.opened);
        QCOMPARE(edited, shop.rdShop.FieldText(QStringLiteral("ShopNo")));
        // The editor showed row 2's merchant, and the list is still on row 2 afterwards.
        QCOMPARE(shop.rdShop.RecNo(), 2);
    }
};

QEN_TEST_MAIN(TestShop)
#include "test_shop.moc"
