#include "foundation/ui/untDialog.h"

#include "foundation/ui/KeyPreview.h"
#include "foundation/untPublic.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QValidator>

namespace {

bool CanTakeTabFocus(QWidget *w, QWidget *dialog)
{
    return w->window() == dialog->window() && (w == dialog || dialog->isAncestorOf(w)) &&
           w->isVisibleTo(dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

void MoveFocus(QWidget *dialog, bool forward)
{
    QWidget *start = QApplication::focusWidget();
    if (!start || !dialog->isAncestorOf(start)) start = dialog;
    QWidget *w = start;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != start && CanTakeTabFocus(w, dialog)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (w != start);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void DialogKeyNav(QWidget *dialog, int &key)
{
    if (qobject_cast<QAbstractItemView *>(QApplication::focusWidget()))
        return; // the grid keeps Enter and the arrows
    if (IsEnter(key)) {
        MoveFocus(dialog, true);
    } else if (key == Qt::Key_Up) {
        MoveFocus(dialog, false);
        key = 0;
    } else if (key == Qt::Key_Down) {
        MoveFocus(dialog, true);
        key = 0;
    }
}

namespace {

const QStringList DialogFamilies{QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                 QStringLiteral("Noto Sans CJK SC")};

} // namespace

QFont DialogFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(DialogFamilies);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void ApplyApplicationFont()
{
    QFont font = QApplication::font();
    font.setFamilies(DialogFamilies);
    QApplication::setFont(font);
}

TDialogBase::TDialogBase(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    qApp->installEventFilter(this);
}

void TDialogBase::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width / 2, height / 2));
    }
}

void TDialogBase::FormKeyDown(int &key, Qt::KeyboardModifiers)
{
    DialogKeyNav(this, key);
}

bool TDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !KeyPreview::FirstDeliveryInside(this, watched)) return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    // A focused push button takes Enter before any key handler. Check boxes and radio buttons do
    // not: Enter moves on from them like from any other control, and never changes their state.
    if (IsEnter(ke->key()))
        if (auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget())) {
            button->click();
            return true;
        }
    if (ke->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (!m_keyPreview) return false;
    int key = ke->key();
    FormKeyDown(key, ke->modifiers());
    return key == 0;
}

void TDialogBase::keyPressEvent(QKeyEvent *event)
{
    // Enter never presses a default button here; Esc is handled by the key filter.
    if (IsEnter(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDialogBase::showEvent(QShowEvent *event)
{
    if (QApplication::activeWindow() != this) m_previousActive = QApplication::activeWindow();
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QDialog::showEvent(event);
    activateWindow(); // a new dialog takes the keyboard, also where no window manager gives it
}

void TDialogBase::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A dialog without owner hands the focus back itself: where no window manager does it, the
    // window below would otherwise stay without keyboard focus.
    if (m_previousActive && m_previousActive->isVisible() &&
        (!QApplication::activeWindow() || QApplication::activeWindow() == this))
        m_previousActive->activateWindow();
}

void TDialogBase::reject()
{
    // Esc and the window's close button press the cancel button, whose handler closes.
    if (m_cancel && !m_rejecting && m_cancel->isEnabled()) {
        m_rejecting = true;
        m_cancel->click();
        m_rejecting = false;
        return;
    }
    QDialog::reject();
}

void SetWrappedText(QLabel *label, const QString &text)
{
    const QFontMetrics fm(label->font());
    const int width = label->contentsRect().width() - 2 * label->margin();
    // Phrases end after a blank or a punctuation mark.
    QStringList phrases{QString()};
    for (const QChar c : text) {
        phrases.last() += c;
        if (c.isSpace() || c.isPunct()) phrases << QString();
    }
    QStringList lines{QString()};
    for (const QString &phrase : phrases) {
        if (lines.last().isEmpty() || fm.horizontalAdvance(lines.last() + phrase) <= width)
            lines.last() += phrase;
        else
            lines << phrase;
        while (lines.last().size() > 1 && fm.horizontalAdvance(lines.last()) > width) {
            // One phrase wider than the label: broken where it must be.
            QString &line = lines.last();
            qsizetype fit = line.size() - 1;
            while (fit > 1 && fm.horizontalAdvance(line.left(fit)) > width)
                --fit;
            const QString rest = line.mid(fit);
            line.truncate(fit);
            lines << rest;
        }
    }
    label->setWordWrap(false);
    label->setText(lines.join(QLatin1Char('\n')));
}

namespace {

// GBK text of at most maxBytes bytes. Text typed or pasted beyond the width is cut, as a Windows
// edit cuts it: the new text keeps what fits, the old text stays whole. Text GBK cannot hold is
// refused.
class GbkValidator : public QValidator {
public:
    GbkValidator(int maxBytes, QLineEdit *edit) : QValidator(edit), m_max(maxBytes), m_before(edit->text())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
    }

    State validate(QString &input, int &pos) const override
    {
        if (!GbkCanHold(input)) return Invalid;
        if (GbkLength(input) <= m_max) return Acceptable;
        // The new text ends at the cursor and starts where the text before the change and now part.
        qsizetype start = 0;
        while (start < pos && start < m_before.size() && input.at(start) == m_before.at(start))
            ++start;
        while (pos > start && GbkLength(input) > m_max)
            input.remove(--pos, 1);
        if (GbkLength(input) > m_max) input = m_before; // wider than the field already: nothing more goes in
        return Acceptable;
    }

private:
    int m_max;
    QString m_before; // the edit's text before the change being validated
};

} // namespace

void LimitGbk(QLineEdit *edit, int maxBytes)
{
    edit->setMaxLength(maxBytes);
    edit->setValidator(new GbkValidator(maxBytes, edit));
}
