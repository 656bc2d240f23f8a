/*
 * Shows messages through one replaceable presenter, by default a QMessageBox captioned with the
 * program title. It also turns failed database connections and exceptions from arbitrary work into
 * such messages. Only a Yes answer to a question reads as true.
 */
#include "foundation/ui/untMessages.h"

#include "foundation/db/Connection.h"

#include "foundation/Log.h"
#include "foundation/db/DbError.h"
#include "foundation/untPublic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

class BoxPresenter : public MessagePresenter {
public:
    bool Show(Kind kind, const QString &caption, const QString &text) override
    {
        // Parented to the open modal dialog if there is one, otherwise to the active window, so
        // the box stays above it.
        QMessageBox box(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case Kind::Info:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Kind::Warn:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Kind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Kind::Ask:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
            box.setDefaultButton(QMessageBox::Yes);
            break;
        }
        // Only the Info, Warn and Error boxes have an Ok button; for a question, button() returns
        // null.
        if (auto *ok = box.button(QMessageBox::Ok)) ok->setText(QStringLiteral("确定"));
        // A box shown while the program is busy waits for the user: it gets the ordinary cursor.
        const bool busy = QApplication::overrideCursor();
        // The cursor is pushed and popped around exec, so the busy cursor returns once the box
        // closes.
        if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
        const bool yes = box.exec() == QMessageBox::Yes;
        if (busy) QApplication::restoreOverrideCursor();
        return yes;
    }
};

BoxPresenter boxPresenter;
MessagePresenter *presenter = &boxPresenter;

bool Present(MessagePresenter::Kind kind, const QString &text)
{
    return presenter->Show(kind, SysSet.AppTitle, text);
}

} // namespace

void SetMessagePresenter(MessagePresenter *p)
{
    presenter = p ? p : &boxPresenter;
}

void MsgInfo(const QString &text)
{
    Present(MessagePresenter::Kind::Info, text);
}

void MsgWarn(const QString &text)
{
    Present(MessagePresenter::Kind::Warn, text);
}

bool MsgAsk(const QString &text)
{
    return Present(MessagePresenter::Kind::Ask, text);
}

// Appends a full stop when the last character sorts above '.': "Failed" becomes "Failed.", while
// text ending in '!', ')' or the Chinese full stop stays as it is.
QString ErrorBoxText(const QString &text)
{
    // The Chinese full stop ends a sentence as well as the Latin one does.
    if (!text.isEmpty() && text.back() > QLatin1Char('.') && text.back() != QChar(0x3002))
        return text + QLatin1Char('.');
    return text;
}

void MsgError(const QString &text)
{
    // The text is logged as given, before the full stop is added.
    qCWarning(lcUi).noquote() << "error shown:" << text;
    Present(MessagePresenter::Kind::Error, ErrorBoxText(text));
}

bool OpenOrWarn(Connection &connection, const QString &fixedText)
{
    // An open connection is not reopened.
    if (connection.Connected()) return true;
    try {
        connection.Open();
        return true;
    } catch (const DbError &e) {
        qCWarning(lcDb).noquote() << "connecting failed:" << e.text();
        // Only a missing database adds the error's text under fixedText; other failures show
        // fixedText alone, with their detail going to the log.
        MsgWarn(e.kind() == DbError::Kind::NoDatabase ? fixedText + QLatin1Char('\n') + e.text() : fixedText);
    } catch (const std::exception &e) {
        qCWarning(lcDb).noquote() << "connecting failed:" << QString::fromUtf8(e.what());
        MsgWarn(fixedText);
    }
    return false;
}

// Any exception thrown by body ends as an error box and goes no further; a DbError shows its own
// text, and anything unknown shows a fixed message.
void Guard(const std::function<void()> &body)
{
    try {
        body();
    } catch (const DbError &e) {
        MsgError(e.text());
    } catch (const std::exception &e) {
        MsgError(QString::fromUtf8(e.what()));
    } catch (...) {
        MsgError(QStringLiteral("未知错误"));
    }
}
