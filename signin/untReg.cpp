/*
 * A registration dialog for a new merchant. The constructor builds eight labelled edits from the
 * kFields table in one loop, wiring byte limits and tab order as it goes. On submit, btnOkClick
 * checks the required fields and the password. It then opens the server connection and calls
 * Sp_Sys_Reg with the trimmed entries and the encoded password. The RunState output decides the
 * result: when RunStateAccepted approves it the dialog closes as accepted, and otherwise the text
 * is shown unchanged and the dialog stays open. The edits arrays in both methods are matched to
 * kFields by index, so all three must list the fields in the same order.
 */
#include "signin/untReg.h"
#include "signin/TitleBand.h"

#include "foundation/Log.h"
#include "foundation/db/StoredProc.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/Pictures.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "signin/untLogin.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

TfrmReg *frmReg = nullptr;

namespace {

// One row of the form. maxBytes is handed to LimitGbk for the edit, width is the edit's width in
// pixels, and emptyMessage is shown when the trimmed entry is empty.
struct Field {
    const char *label;
    const char *name;
    int maxBytes;
    int width;
    const char *emptyMessage; // nullptr: not required
};

// Screen and tab order; the widths are those of the server's columns.
const Field kFields[] = {
    {"商户编号：", "edtShopNo", 10, 150, "商户编号不能为空,请检查！"},
    {"商户简称：", "edtShopName", 30, 220, "商户简称不能为空,请检查！"},
    {"商户全称：", "edtAllName", 60, 380, "商户全称不能为空,请检查！"},
    {"商户代表：", "edtLinkPer", 20, 150, "商户代表不能为空,请检查！"},
    {"联系电话：", "edtTel", 30, 220, "联系电话不能为空,请检查！"},
    {"联系地址：", "edtAddress", 100, 380, "联系地址不能为空,请检查！"},
    {"管理员账号：", "edtUserNo", 10, 150, "管理员账号不能为空,请检查！"},
    {"管理员密码：", "edtPassword", 30, 150, nullptr},
};

} // namespace

TfrmReg::TfrmReg(QWidget *parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmReg"));
    setWindowTitle(SysSet.AppTitle);
    SetClientSize(584, 362);
    SetKeyPreview(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(247, 245, 245));
    setPalette(pal);
    setAutoFillBackground(true);

    // The title band's widgets are created by MakeTitleBand and parented to this dialog. The
    // struct it returns only carries the pointers, which are copied into the members below.
    const TitleBand band =
        MakeTitleBand(this, 584, 65, QStringLiteral("注册申请"), 12,
                      QStringLiteral("    请提交贵单位的有效信息,并经管理人员审核确认后方可登录使用本系统。"),
                      QRect(30, 30, 470, 30), LogoPicture(), QRect(522, 8, 48, 48));
    shpBack = band.shpBack;
    lbMark = band.lbMark;
    lbInfo = band.lbInfo;
    imgLogo = band.imgLogo;
    spTitle = band.spTitle;

    // These are pointers to the member pointers, so the loop below can store each new edit into
    // its member. The order must match kFields entry for entry.
    QLineEdit **edits[] = {&edtShopNo, &edtShopName, &edtAllName, &edtLinkPer,
                           &edtTel,    &edtAddress,  &edtUserNo,  &edtPassword};
    int y = 80;
    QWidget *previous = nullptr;
    // Rows start at y 80 and step 29 pixels. The eighth row, the password, lands at y 283, clear
    // of the rule at 316.
    for (std::size_t i = 0; i < std::size(kFields); ++i, y += 29) {
        const Field &f = kFields[i];
        auto *label = new QLabel(QString::fromUtf8(f.label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(40, y, 110, 24);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setGeometry(155, y, f.width, 24);
        // Caps what can be typed at the server column's width in GBK bytes, taken from the table.
        // For example, the shop number is capped at 10 bytes.
        LimitGbk(edit, f.maxBytes);
        *edits[i] = edit;
        // Chains each edit after the one before it, so Tab follows the table order from the shop
        // number down to the password.
        if (previous) setTabOrder(previous, edit);
        previous = edit;
    }
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(
        QStringLiteral("lineedit-password-character: 42;")); // typed characters show as "*"
    lbShopNoNote = new QLabel(QStringLiteral("(10位以内字符)"), this);
    lbShopNoNote->setObjectName(QStringLiteral("lbShopNoNote"));
    // The note sits to the right of the shop number edit, which ends at x 305 (155 plus its width
    // of 150).
    lbShopNoNote->setGeometry(315, 80, 150, 24);
    QPalette note = lbShopNoNote->palette();
    note.setColor(QPalette::WindowText, QColor(128, 128, 128));
    lbShopNoNote->setPalette(note);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(14, 316, 556, 2);

    btnOk = new QPushButton(QStringLiteral("提交(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(386, 326, 88, 28);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(482, 326, 88, 28);
    // With autoDefault off, neither button becomes the dialog's default when it gets focus. Enter
    // in an edit therefore does not submit through QDialog's default-button handling. StrongFocus
    // keeps both buttons reachable by Tab and by click.
    for (QPushButton *b : {btnOk, btnCancel}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    // Continues the chain begun in the loop, so Tab goes from the last edit to Submit and then to
    // Cancel.
    setTabOrder(edtPassword, btnOk);
    setTabOrder(btnOk, btnCancel);
    SetCancelButton(btnCancel);
    // The whole submit handler runs under Guard here, so any exception from the procedure path
    // that btnOkClick does not catch itself is handled there.
    connect(btnOk, &QPushButton::clicked, this, [this] { Guard([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    edtShopNo->setFocus();
}

void TfrmReg::btnOkClick()
{
    QLineEdit *const edits[] = {edtShopNo, edtShopName, edtAllName, edtLinkPer,
                                edtTel,    edtAddress,  edtUserNo,  edtPassword};
    // Only the first empty required field, in table order, is reported and focused. The password
    // has no message, so an empty password passes this check.
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (kFields[i].emptyMessage && TrimText(edits[i]->text()).isEmpty()) {
            MsgInfo(QString::fromUtf8(kFields[i].emptyMessage));
            edits[i]->setFocus();
            return;
        }
    const QString password = TrimText(edtPassword->text());
    // The filler stands for the empty password and is stored the same way: a password equal to
    // it would sign in with an empty password too.
    if (IsPasswordFiller(password)) {
        MsgInfo(QStringLiteral("该密码与空密码的存储形式相同,不能使用,请换一个管理员密码！"));
        edtPassword->setFocus();
        return;
    }

    // The busy cursor is held from here until the function returns on any path, including the
    // early returns below.
    BusyCursor busy;
    // When the connection cannot be opened, OpenOrWarn is given the message for the user. Nothing
    // is sent to the server in that case.
    if (!OpenOrWarn(frmData->rdConn, QStringLiteral("服务器连接失败,请检查！"))) return;

    QString runState;
    try {
        StoredProc &proc = frmData->rdProc;
        // rdProc is shared through frmData, so it is closed before its name and parameters are set
        // for this call.
        proc.Close();
        proc.StoredProcName = QStringLiteral("Sp_Sys_Reg");
        proc.SetParam(QStringLiteral("ShopNo"), TrimText(edtShopNo->text()));
        proc.SetParam(QStringLiteral("ShopName"), TrimText(edtShopName->text()));
        proc.SetParam(QStringLiteral("AllName"), TrimText(edtAllName->text()));
        proc.SetParam(QStringLiteral("LinkPer"), TrimText(edtLinkPer->text()));
        proc.SetParam(QStringLiteral("Tel"), TrimText(edtTel->text()));
        proc.SetParam(QStringLiteral("Address"), TrimText(edtAddress->text()));
        proc.SetParam(QStringLiteral("UserNo"), TrimText(edtUserNo->text()));
        // Only the encoded form of the trimmed password goes to the server. The same value was
        // checked against the filler above.
        proc.SetParam(QStringLiteral("Password"), EncodePassword(password));
        // RunState is passed in empty as an in/out parameter. The procedure's answer is read back
        // from it after ExecProc.
        proc.SetParam(QStringLiteral("RunState"), QString(), StoredProc::Direction::InOut);
        proc.ExecProc();
        runState = proc.ParamText(QStringLiteral("RunState"));
    } catch (const std::exception &e) {
        // The log line carries the shop number and the exception text, but none of the other
        // entries or the password.
        qCWarning(lcSignin).noquote() << "application for merchant" << TrimText(edtShopNo->text())
                                      << "failed:" << QString::fromUtf8(e.what());
        MsgWarn(QStringLiteral("提交失败,请重试！"));
        return;
    }

    if (RunStateAccepted(runState)) {
        MsgInfo(QStringLiteral("提交成功,请等待审核!"));
        // accept() is reached only when RunStateAccepted approves the answer. Any other answer
        // leaves the dialog open so the user can correct the entries and submit again.
        accept();
    } else {
        MsgWarn(runState); // the server's own reason, as it wrote it
    }
}

void TfrmReg::btnCancelClick()
{
    reject();
}
