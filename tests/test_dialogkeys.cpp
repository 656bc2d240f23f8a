// Keyboard navigation of the data-entry dialogs with real key events.
#include "foundation/ui/untDialog.h"
#include "tests/fixture/Fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A dialog with three edits, a grid and two buttons; key preview is on, so every key reaches
// FormKeyDown first and is recorded in previewed.
class SmallDialog : public TDialogBase {
public:
    QLineEdit *edtA, *edtB, *edtC;
    QTableWidget *grid;
    QPushButton *btnOk, *btnCancel;
    // These counters are raised by the buttons' clicked signals and by edtB's returnPressed; the
    // tests read them to see which control took a key.
    int okClicks = 0, cancelClicks = 0, returnsInB = 0;
    QList<int> previewed;

    SmallDialog()
    {
        auto *layout = new QVBoxLayout(this);
        edtA = new QLineEdit(this);
        edtB = new QLineEdit(this);
        edtC = new QLineEdit(this);
        grid = new QTableWidget(3, 2, this);
        btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
        btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
        // The widgets are added in this order, which is the order the navigation tests expect
        // focus to follow: edtA, edtB, edtC, grid, btnOk, btnCancel.
        for (QWidget *w : {(QWidget *)edtA, (QWidget *)edtB, (QWidget *)edtC, (QWidget *)grid,
                           (QWidget *)btnOk, (QWidget *)btnCancel})
            layout->addWidget(w);
        connect(btnOk, &QPushButton::clicked, this, [this] { ++okClicks; });
        connect(btnCancel, &QPushButton::clicked, this, [this] {
            ++cancelClicks;
            // Closing hides the dialog, and the Esc test checks this with isVisible.
            close();
        });
        connect(edtB, &QLineEdit::returnPressed, this, [this] { ++returnsInB; });
        // Esc pressed in any control is expected to click this button, as
        // enterOnButtonPressesItAndEscPressesCancel checks.
        SetCancelButton(btnCancel);
        SetKeyPreview(true);
    }

protected:
    void FormKeyDown(int &key, Qt::KeyboardModifiers modifiers) override
    {
        // The key is recorded before the base handler runs, because the base gets it by reference
        // and may change it.
        previewed << key;
        TDialogBase::FormKeyDown(key, modifiers);
    }
};

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<SmallDialog> dlg;

    // Sends the key to whichever widget has focus and returns the widget that has focus
    // afterwards, so a test can compare where focus went.
    QWidget *Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        return QApplication::focusWidget();
    }

private slots:
    void init()
    {
        dlg = std::make_unique<SmallDialog>();
        dlg->show();
        dlg->activateWindow();
        // Waits until the window is active, so that setFocus and the key clicks reach the dialog.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        dlg->edtA->setFocus();
        QCOMPARE(QApplication::focusWidget(), dlg->edtA);
    }
    void cleanup() { dlg.reset(); }

    // A field takes as much of a paste as fits its width in GBK bytes, keeping the text it had;
    // only characters GBK cannot hold make it refuse.
    void pasteIsCutToTheFieldsWidth_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // The limit is 10 GBK bytes, with 1 per ASCII letter and 2 per Chinese character: "abc"
        // uses 3, leaving 7, so three characters (6) fit and the fourth would need 8.
        QTest::newRow("at the end") << "abc" << 3 << "一二三四五六"
                                    << "abc一二三";
        QTest::newRow("in the middle") << "abc" << 2 << "一二三四五六"
                                       << "ab一二三c";
        QTest::newRow("a half character never") << "abcd" << 4 << "一二三四"
                                                << "abcd一二三";
        QTest::newRow("fits whole") << "" << 0 << "一二三四五"
                                    << "一二三四五";
        QTest::newRow("full already") << "一二三四五" << 5 << "x"
                                      << "一二三四五";
        // The emoji has no GBK form, so the whole paste is refused rather than cut.
        QTest::newRow("not GBK: refused") << "abc" << 3 << "de😀"
                                          << "abc";
    }
    void pasteIsCutToTheFieldsWidth()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QLineEdit edit;
        LimitGbk(&edit, 10);
        edit.setText(before);
        edit.setCursorPosition(cursor);
        // insert() goes through the same limit as a paste and puts the text at the cursor.
        edit.insert(pasted); // what a paste does
        QCOMPARE(edit.text(), after);
    }

    void enterAndDownMoveForwardUpMovesBack()
    {
        QCOMPARE(Press(Qt::Key_Return), dlg->edtB);
        QCOMPARE(Press(Qt::Key_Down), dlg->edtC);
        QCOMPARE(Press(Qt::Key_Up), dlg->edtB);
        QCOMPARE(Press(Qt::Key_Enter), dlg->edtC);                     // keypad Enter as well
        // Shift+Return from edtC still moves on, to the grid.
        QCOMPARE(Press(Qt::Key_Return, Qt::ShiftModifier), dlg->grid); // modifiers are not looked at
        QCOMPARE(dlg->okClicks, 0); // Enter in an edit never presses a button
    }

    void upInFirstControlWrapsToLast()
    {
        // Up in the first control wraps to the last one in the focus order, and Down from the last
        // wraps back to the first.
        QCOMPARE(Press(Qt::Key_Up), dlg->btnCancel);
        QCOMPARE(Press(Qt::Key_Down), dlg->edtA);
    }

    void enterStillReachesTheControl()
    {
        dlg->edtB->setFocus();
        // Enter does both things: edtB emits returnPressed, and focus moves on to edtC.
        Press(Qt::Key_Return);
        QCOMPARE(dlg->returnsInB, 1);
        QCOMPARE(QApplication::focusWidget(), dlg->edtC);
    }

    void arrowsAreConsumedEnterIsNot()
    {
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        Press(Qt::Key_A);
        // All three keys were previewed, but Down was consumed there, so only Enter and 'a'
        // reached the edits.
        QCOMPARE(dlg->previewed, QList<int>({Qt::Key_Down, Qt::Key_Return, Qt::Key_A}));
        QCOMPARE(dlg->edtB->text(), QStringLiteral("")); // 'a' went to edtC after Enter moved on
        QCOMPARE(dlg->edtC->text(), QStringLiteral("a"));
    }

    void gridKeepsItsKeys()
    {
        // Inside the grid, Up and Down change the current row and Enter stays in the grid; focus
        // never leaves.
        dlg->grid->setFocus();
        dlg->grid->setCurrentCell(0, 0);
        QCOMPARE(Press(Qt::Key_Down), dlg->grid);
        QCOMPARE(dlg->grid->currentRow(), 1);
        QCOMPARE(Press(Qt::Key_Up), dlg->grid);
        QCOMPARE(dlg->grid->currentRow(), 0);
        QCOMPARE(Press(Qt::Key_Return), dlg->grid);
    }

    void enterOnButtonPressesItAndEscPressesCancel()
    {
        dlg->btnOk->setFocus();
        Press(Qt::Key_Return);
        QCOMPARE(dlg->okClicks, 1);
        QCOMPARE(QApplication::focusWidget(), dlg->btnOk); // the button took the key, no move
        dlg->edtB->setFocus();
        // The key goes straight to edtB, not through Press.
        QTest::keyClick(dlg->edtB, Qt::Key_Escape);
        QCOMPARE(dlg->cancelClicks, 1);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->okClicks, 1);
    }

    void noButtonIsDefault()
    {
        // No button may be a default or auto-default one, so Enter in an edit cannot click a
        // button by that route.
        for (QPushButton *b : dlg->findChildren<QPushButton *>()) {
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->isDefault());
        }
    }
};

QEN_TEST_MAIN(TestDialogKeys)
#include "test_dialogkeys.moc"
