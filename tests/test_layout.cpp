// Every window and dialog, looked at for text that does not fit: a one-line label, check box,
// radio button or push button whose text is wider than the control, and a word-wrapped label
// that needs more lines than it has room for or breaks a line anywhere but after a blank or a
// punctuation mark.
#include "fixture/Fixture.h"
#include "merchants/untAction.h"
#include "merchants/untActionEdit.h"
#include "merchants/untInfo.h"
#include "merchants/untShop.h"
#include "merchants/untShopAll.h"
#include "merchants/untShopEdit.h"
#include "shell/untAbout.h"
#include "shell/untMain.h"
#include "signin/untLogin.h"
#include "signin/untPassword.h"
#include "signin/untReg.h"
#include "stock/untStock.h"
#include "stock/untStockFind.h"
#include "stock/untStockInfo.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextLayout>
#include <functional>
#include <memory>

namespace {

// Where a line of wrapped text may end.
bool MayBreakAfter(QChar c)
{
    // Chinese ideographs are letters to QChar, so a line that ends inside a Chinese phrase counts
    // as a bad break, while a full-width comma or stop is punctuation and passes.
    return c.isSpace() || c.isPunct();
}

// The lines a word-wrapped label lays its text out in, as its width allows.
QStringList WrappedLines(const QLabel *label)
{
    const QString text = label->text();
    QTextLayout layout(text, label->font());
    QTextOption option;
    // Word boundaries first, but a run too long for the width is split anywhere, so such a split
    // shows up later as a line ending in a character MayBreakAfter rejects.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // The margin is taken off both sides and the indent once, and qMax keeps a negative indent
    // from adding width; for example a contents width of 200, margin 4 and indent -1 leave 192.
    const qreal width = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    // Lines are made until the layout runs out of text, each one given the same width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Each line keeps its trailing blank, which is what lets MayBreakAfter see that a line
        // ended at a space.
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Names a faulty control as window name, control name and quoted text; a widget without a text
// property gives empty quotes.
QString Where(const QWidget *w)
{
    return w->window()->objectName() + QLatin1Char('/') + w->objectName() + QStringLiteral(" \"") +
           w->property("text").toString() + QLatin1Char('"');
}

// The part of a widget its parents let show.
QRect Shown(const QWidget *w, const QWidget *window)
{
    // Starts from the widget's own rectangle in window coordinates and narrows it by each ancestor
    // up to and including the window itself.
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown;
}

// The faults of one window, a line each.
QStringList TextThatDoesNotFit(const QWidget *window)
{
    QStringList faults;
    // First pass: any label or button with text whose visible part is narrower than the widget is
    // clipped sideways by some ancestor.
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        const bool labelled = qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w);
        if (labelled && w->isVisibleTo(window) && !w->property("text").toString().isEmpty() &&
            Shown(w, window).width() < w->width())
            faults << QStringLiteral("cut off by its window: ") + Where(w);
    }
    // Second pass, labels only; rich text and picture labels are skipped because their lines
    // cannot be measured from the plain text.
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            !label->pixmap().isNull())
            continue;
        const QFontMetrics fm(label->font());
        const QStringList lines =
            label->wordWrap() ? WrappedLines(label) : label->text().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            if (fm.horizontalAdvance(line) > label->contentsRect().width())
                faults << QStringLiteral("too wide: ") + Where(label);
        // The ink of the text stays clear of the controls beside it.
        if (!label->wordWrap() && (label->alignment() & Qt::AlignLeft) &&
            (label->alignment() & Qt::AlignTop)) {
            // The contents rectangle is moved into the parent's coordinates, the same ones sibling
            // geometry uses.
            const QRect area = label->contentsRect().translated(label->pos());
            for (int i = 0; i < lines.size(); ++i) {
                // Line i starts i line spacings below the top; with a spacing of 17 the second
                // line's ink starts 17 pixels down and is as wide as its own advance.
                const QRect ink(area.left(), area.top() + i * fm.lineSpacing(),
                                fm.horizontalAdvance(lines[i]), fm.height());
                // Only direct children of the same parent that are labels or buttons count as
                // neighbours.
                for (const QWidget *sibling :
                     label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (sibling != label && sibling->isVisibleTo(window) &&
                        (qobject_cast<const QAbstractButton *>(sibling) ||
                         qobject_cast<const QLabel *>(sibling)) &&
                        sibling->geometry().intersects(ink))
                        faults << QStringLiteral("line %1 runs under %2: ")
                                          .arg(i + 1)
                                          .arg(sibling->objectName()) +
                                      Where(label);
            }
        }
        // The last line needs no leading below it, so one leading is allowed on top of the height;
        // 3 lines at spacing 17 with leading 1 fail when the height is under 50.
        if (lines.size() * fm.lineSpacing() > label->contentsRect().height() + fm.leading())
            faults << QStringLiteral("%1 lines do not fit: ").arg(lines.size()) + Where(label);
        // The last line ends the text, so only the lines before it are checked for where they
        // break.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QString line = lines[i];
            // An empty line from two newlines in a row has no last character and is passed; the
            // fault shows the last two characters before the break.
            if (!line.isEmpty() && !MayBreakAfter(line.back()))
                faults << QStringLiteral("breaks after \"%1\": ").arg(line.right(2)) + Where(label);
        }
    }
    // Third pass, buttons: the room they need is compared with their width.
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
        int needed = 0;
        // Check boxes and radio buttons use their size hint, which counts the indicator as well as
        // the text.
        if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
            needed = button->sizeHint().width();
        else if (qobject_cast<const QPushButton *>(button))
            needed = QFontMetrics(button->font())
                         .horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) +
                     8;
        if (needed > button->width()) faults << QStringLiteral("too wide: ") + Where(button);
    }
    return faults;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each row starts from an empty message record and the same sign-in and platform name, so
        // every window is laid out with the same text.
        Messages().Clear();
        SetSignedIn(QStringLiteral("0000"), QStringLiteral("01"), QStringLiteral("01,02,03,04,05,06,"));
        SysSet.AllName = QStringLiteral("联盟平台管理中心");
    }

    void everyWindowsTextFits_data()
    {
        // The row's value indexes the make array in everyWindowsTextFits, so names must stay in
        // the same order as the factories there.
        QTest::addColumn<int>("window");
        const char *names[] = {"login",           "registration",  "password", "about",      "main window",
                               "stock find",      "stock browser", "owner",    "directory",  "management",
                               "merchant editor", "information",   "users",    "user editor"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void everyWindowsTextFits()
    {
        QFETCH(int, window);
        FreshDb db;
        // Declared before w, so it is destroyed after the dialog that was handed its query.
        TfrmStock browser; // the search dialog searches into its query
        const std::function<std::unique_ptr<QWidget>()> make[] = {
            [] { return std::make_unique<TfrmLogin>(); },
            [] { return std::make_unique<TfrmReg>(); },
            [] { return std::make_unique<TfrmPassword>(); },
            [] { return std::make_unique<TfrmAbout>(); },
            [] { return std::make_unique<TfrmMain>(false); },
            [&] { return std::make_unique<TfrmStockFind>(&browser.rdStock); },
            [] { return std::make_unique<TfrmStock>(); },
            [] { return std::make_unique<TfrmStockInfo>(QStringLiteral("A001")); },
            [] { return std::make_unique<TfrmShopAll>(); },
            [] { return std::make_unique<TfrmShop>(); },
            [] { return std::make_unique<TfrmShopEdit>(); },
            [] { return std::make_unique<TfrmInfo>(); },
            [] { return std::make_unique<TfrmAction>(); },
            [] { return std::make_unique<TfrmActionEdit>(); },
        };
        std::unique_ptr<QWidget> w = make[window]();
        // Only the unique_ptr deletes the window, even if the window closes itself while shown.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        // Lets the show's layout and resize events run so the geometry measured below is final.
        QCoreApplication::processEvents();
        const QStringList faults = TextThatDoesNotFit(w.get());
        // The screenshot is saved before the verdict, so a failing window still leaves its
        // picture.
        GrabToPng(w.get(), QStringLiteral("layout-") + QString::number(window));
        // All faults of the window are reported at once, one per line.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QEN_TEST_MAIN(TestLayout)
#include "test_layout.moc"
