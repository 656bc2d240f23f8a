/*
 * Edits the current row of frmShop->rdShop in a modal dialog. The number and names are shown
 * read-only; the state, the authorised user count and the login lock can be edited through bound
 * controls. Construction records the row's state in OldState. OK puts the row into edit mode,
 * posts it and, if the state changed, switches the merchant's stock visibility, all in one
 * transaction on frmData->rdConn. On any failure the pending edit is restored and the error
 * rethrown, so the dialog stays open. Every close goes through done, which cancels whatever edit
 * was not posted. TBoundSpinBox lets the user type only digits in range.
 */
#include "merchants/untShopEdit.h"

#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/DBBind.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "merchants/untShop.h"
#include "stores/StockStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

TfrmShopEdit *frmShopEdit = nullptr;

namespace {

// The only state under which the merchant's stock is made visible.
const QString Online = QStringLiteral("已上线");

// An empty text counts as all digits, so callers treat empty input separately.
bool AllDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

QValidator::State TBoundSpinBox::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    // Whitespace is trimmed; an empty box is Intermediate, so the user can clear it and type
    // again.
    if (text.isEmpty()) return QValidator::Intermediate;
    // Signs and other characters are refused. The nine-digit cap keeps toInt within int range,
    // since 999999999 fits.
    if (!AllDigits(text) || text.size() > 9) return QValidator::Invalid;
    const int value = text.toInt();
    // With the range 1..100, "0" and "150" are Intermediate rather than Invalid, so they can still
    // be corrected.
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TBoundSpinBox::fixup(QString &input) const
{
    const QString text = input.trimmed();
    bool ok = false;
    // Non-numeric or signed text becomes the minimum; anything else is clamped to the range. With
    // 1..100: "150" gives "100", "" gives "1" and "-5" gives "1". qlonglong holds longer digit
    // runs; a run too long even for it fails ok and gives the minimum.
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || !AllDigits(text))
        input = QString::number(minimum());
    else
        input = QString::number(std::clamp<qlonglong>(value, minimum(), maximum()));
}

TfrmShopEdit::TfrmShopEdit(QWidget *parent) : TDialogBase(parent)
{
    frmShopEdit = this;
    setObjectName(QStringLiteral("frmShopEdit"));
    setWindowTitle(QStringLiteral("商户管理"));
    SetClientSize(404, 246);

    pcMain = new QTabWidget(this);
    pcMain->setGeometry(6, 8, 392, 196);
    auto *page = new QWidget;
    pcMain->addTab(page, QStringLiteral("修改"));

    const int labelLeft = 8, editLeft = 80, rowStep = 26, firstTop = 8;
    int row = 0;
    // Each call puts one labelled row 26 pixels below the previous one. Row 0 sits at top 8 and
    // the check box, row 5, at 8 + 26 × 5 = 138.
    auto place = [&](const QString &caption, QWidget *control, int width) {
        const int top = firstTop + rowStep * row++;
        auto *label = new QLabel(caption, page);
        label->setGeometry(labelLeft, top, editLeft - labelLeft, 24);
        control->setParent(page);
        control->setGeometry(editLeft, top, width, 24);
    };

    edtShopNo = new QLineEdit;
    edtShopName = new QLineEdit;
    edtAllName = new QLineEdit;
    // Only the state, the user count and the lock can be changed here.
    for (QLineEdit *edit : {edtShopNo, edtShopName, edtAllName})
        edit->setReadOnly(true);
    QPalette info = edtShopNo->palette();
    info.setColor(QPalette::Base, QColor(255, 255, 225));
    edtShopNo->setPalette(info);
    edtState = new QComboBox;
    edtState->addItems({QStringLiteral("待审核"), Online, QStringLiteral("已屏蔽")});
    RzDBSpinEdit1 = new TBoundSpinBox;
    RzDBSpinEdit1->setRange(1, 100);
    RzDBSpinEdit1->setSingleStep(1);
    RzDBSpinEdit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Out-of-range text left in the box is corrected to the nearest bound rather than reverted.
    RzDBSpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    RzDBCheckBox1 = new QCheckBox(QStringLiteral("(锁定后仅允许已经登录过的计算机进入系统)"));

    place(QStringLiteral("商户编号："), edtShopNo, 120);
    place(QStringLiteral("商户简称："), edtShopName, 180);
    place(QStringLiteral("商户全称："), edtAllName, 280);
    place(QStringLiteral("在线状态："), edtState, 120);
    place(QStringLiteral("授权用户："), RzDBSpinEdit1, 120);
    place(QStringLiteral("锁定登录："), RzDBCheckBox1, 304);

    edtShopNo->setObjectName(QStringLiteral("edtShopNo"));
    edtShopName->setObjectName(QStringLiteral("edtShopName"));
    edtAllName->setObjectName(QStringLiteral("edtAllName"));
    edtState->setObjectName(QStringLiteral("edtState"));
    RzDBSpinEdit1->setObjectName(QStringLiteral("RzDBSpinEdit1"));
    RzDBCheckBox1->setObjectName(QStringLiteral("RzDBCheckBox1"));

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(228, 212, 80, 26);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(318, 212, 80, 26);
    connect(btnOk, &QPushButton::clicked, this, &TfrmShopEdit::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmShopEdit::btnCancelClick);
    SetCancelButton(btnCancel);
    SetKeyPreview(true);

    // Without frmShop nothing is bound, and OK returns without doing anything.
    if (frmShop) {
        Query *list = &frmShop->rdShop;
        BindEdit(edtShopNo, list, QStringLiteral("ShopNo"));
        BindEdit(edtShopName, list, QStringLiteral("ShopName"));
        BindEdit(edtAllName, list, QStringLiteral("AllName"));
        BindCombo(edtState, list, QStringLiteral("State"));
        BindSpin(RzDBSpinEdit1, list, QStringLiteral("Users"));
        BindCheck(RzDBCheckBox1, list, QStringLiteral("Locked"));
    }
    Guard([this] { FormCreate(); });
}

TfrmShopEdit::~TfrmShopEdit()
{
    if (frmShopEdit == this) frmShopEdit = nullptr;
}

void TfrmShopEdit::FormCreate()
{
    // On a closed or empty list, OldState stays empty, so any non-empty chosen state counts as a
    // change.
    if (frmShop && frmShop->rdShop.Active() && !frmShop->rdShop.IsEmpty())
        OldState = frmShop->rdShop.FieldText(QStringLiteral("State"));
}

void TfrmShopEdit::FormShow()
{
    // Focus goes to the state because the fields above it are read-only.
    edtState->setFocus();
}

void TfrmShopEdit::showEvent(QShowEvent *event)
{
    TDialogBase::showEvent(event);
    FormShow();
}

void TfrmShopEdit::btnOkClick()
{
    Guard([this] {
        if (!frmShop) return;
        // A number still being typed counts as entered.
        RzDBSpinEdit1->interpretText();
        Query &list = frmShop->rdShop;
        // The row is put into edit mode before its stored value is read.
        list.Edit();
        // The box shows a stored value outside its range (or none) at its nearer bound: what it
        // shows is what is stored.
        const QVariant users = list.FieldValue(QStringLiteral("Users"));
        // Users is written only when it differs or is null. For example, a stored 0 shows as 1,
        // and 0 ≠ 1 stores 1.
        if (users.isNull() || users.toInt() != RzDBSpinEdit1->value())
            list.SetField(QStringLiteral("Users"), RzDBSpinEdit1->value());
        const QString state = TrimText(edtState->currentText());
        // The merchant row and the visibility of its stock are stored together or not at all: a
        // blocked merchant's stock never stays visible. On failure the editor stays open with its
        // input, ready to store it again.
        BusyCursor busy;
        // The snapshot is taken before Post, so the typed values can be put back if any step of
        // the transaction fails.
        const Query::PendingEdit pending = list.Pending();
        try {
            DbTransaction transaction(frmData->rdConn);
            list.Post(); // a row someone else changed, deleted or renumbered meanwhile raises an error here
            if (state != OldState)
                StockStore::SetVisible(frmData->rdPublic, TrimText(edtShopNo->text()), state == Online);
            transaction.Commit();
        } catch (...) {
            // Rethrowing skips done, so the dialog stays open for another try.
            list.Restore(pending);
            throw;
        }
        done(QDialog::Accepted);
    });
}

void TfrmShopEdit::btnCancelClick()
{
    done(QDialog::Rejected);
}

void TfrmShopEdit::FormClose()
{
    // Discards any edit on the list that was not posted, so cancelling leaves the row as stored.
    if (frmShop) frmShop->rdShop.Cancel();
}

void TfrmShopEdit::done(int result)
{
    // Every close through done passes through FormClose; the guard keeps a failure there from
    // blocking the close.
    Guard([this] { FormClose(); });
    TDialogBase::done(result);
}
