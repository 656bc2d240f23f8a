/*
 * Runs a modal dialog over the signed-in merchant's users (Sys_User) and the computers allowed to
 * sign in (Sys_Login), with a check box that stores the merchant's login lock as soon as it
 * changes. Execute builds the dialog on the stack and publishes it in frmAction so that
 * TfrmActionEdit can bind to rdUser's current row. Add and Edit first put rdUser into append or
 * edit state and then run that editor, whose close always calls CancelUser. The signed-in user and
 * the current computer can't be deleted, and every exit through done closes both queries.
 */
#include "merchants/untAction.h"

#include "foundation/ImageIndex.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "merchants/untActionEdit.h"
#include "stores/LoginHostStore.h"
#include "stores/MerchantStore.h"
#include "stores/UserStore.h"

#include <QCheckBox>
#include <QDateTime>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

// Set by Execute for the time the dialog runs and cleared by the destructor only when it still
// points to this dialog; the user editor reaches rdUser through it.
TfrmAction *frmAction = nullptr;

namespace {

// Gives a fixed 80 by 28 button at the given position; the icon is added only when frmData exists.
QPushButton *ToolButton(QWidget *parent, const QString &caption, int image, int left, int top)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(left, top, 80, 28);
    if (frmData) button->setIcon(QIcon(QPixmap::fromImage(frmData->Image.Image(image))));
    return button;
}

// Date and time as the server holds them, whatever type the engine reports them in.
QString DateTimeText(const QVariant &value)
{
    if (value.isNull()) return {};
    const QDateTime when = value.toDateTime();
    // Values that don't convert to a valid QDateTime fall back to their own text instead of
    // showing empty.
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString();
}

// The value as the database compares user numbers: trailing blanks ignored, ASCII case folded.
QString UserKey(QString userNo)
{
    // Strips every trailing character whose code is 32 or below, then uppercases only a to z, so
    // "ab1 " gives "AB1" while non-ASCII letters stay as they are.
    while (!userNo.isEmpty() && userNo.back().unicode() <= 32)
        userNo.chop(1);
    for (QChar &c : userNo)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return userNo;
}

} // namespace

TfrmAction::TfrmAction(QWidget *parent)
    : TDialogBase(parent), rdUser(&frmData->rdConn, this), rdLogin(&frmData->rdConn, this)
{
    setObjectName(QStringLiteral("frmAction"));
    setWindowTitle(QStringLiteral("用户权限"));
    SetClientSize(584, 332);
    rdUser.setObjectName(QStringLiteral("rdUser"));
    rdLogin.setObjectName(QStringLiteral("rdLogin"));
    // Rows are written back by the ShopNo and UserNo pair; the login rows are written back by
    // ShopNo and HostId.
    rdUser.SetUpdateTable(QStringLiteral("Sys_User"), {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
    rdLogin.SetUpdateTable(QStringLiteral("Sys_Login"), {QStringLiteral("ShopNo"), QStringLiteral("HostId")});

    pgEdit = new QTabWidget(this);
    pgEdit->setObjectName(QStringLiteral("pgEdit"));
    pgEdit->setGeometry(8, 8, 568, 280);

    tbUser = new QWidget;
    tbUser->setObjectName(QStringLiteral("tbUser"));
    grdUser = new TDBGrid(&rdUser,
                          {MakeColumn(QStringLiteral("UserNo"), QStringLiteral("用户编号"), 90),
                           MakeColumn(QStringLiteral("UserName"), QStringLiteral("用户名称"), 150)},
                          tbUser);
    grdUser->setObjectName(QStringLiteral("grdUser"));
    grdUser->SetExportName(QStringLiteral("用户管理"));
    grdUser->setGeometry(6, 6, 550, 236);
    pgEdit->addTab(tbUser, QStringLiteral("用户管理"));

    tbLogin = new QWidget;
    tbLogin->setObjectName(QStringLiteral("tbLogin"));
    chkLocked = new QCheckBox(QStringLiteral("仅允许以下计算机登录系统(表格双击可删除)"), tbLogin);
    chkLocked->setObjectName(QStringLiteral("chkLocked"));
    chkLocked->setGeometry(8, 6, 540, 24);
    GridColumn lastDate = MakeColumn(QStringLiteral("LastDate"), QStringLiteral("最近登录日期"), 140);
    lastDate.format = DateTimeText;
    grdLogin =
        new TDBGrid(&rdLogin,
                    {MakeColumn(QStringLiteral("HostId"), QStringLiteral("计算机标识"), 120),
                     MakeColumn(QStringLiteral("HostName"), QStringLiteral("计算机名称"), 120),
                     MakeColumn(QStringLiteral("LastUser"), QStringLiteral("最近登录人员"), 145), lastDate},
                    tbLogin);
    grdLogin->setObjectName(QStringLiteral("grdLogin"));
    grdLogin->SetExportName(QStringLiteral("登录管理"));
    // At 12 pixels the 16-character identity fits its 120-pixel column.
    for (TDBGrid *grid : {grdUser, grdLogin})
        grid->View()->setFont(DialogFont(12));
    grdLogin->setGeometry(6, 34, 550, 208);
    pgEdit->addTab(tbLogin, QStringLiteral("登录管理"));

    btnAdd = ToolButton(this, QStringLiteral("增加"), ImageIndex::Add, 8, 296);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit = ToolButton(this, QStringLiteral("修改"), ImageIndex::Edit, 94, 296);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDel = ToolButton(this, QStringLiteral("删除"), ImageIndex::Delete, 180, 296);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnCancel = ToolButton(this, QStringLiteral("返回"), ImageIndex::Exit, 496, 296);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    SetCancelButton(btnCancel);

    connect(pgEdit, &QTabWidget::currentChanged, this, [this] { pgEditChange(); });
    // toggled also fires when the code sets the box, which is what makes FormCreate's setChecked
    // store the lock.
    connect(chkLocked, &QCheckBox::toggled, this, [this] { chkLockedClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(grdUser, &TDBGrid::DblClick, this, [this] { btnEditClick(); });
    connect(grdLogin, &TDBGrid::DblClick, this, [this] { grdLoginDblClick(); });

    // The user tab is index 0, so the three edit buttons, visible by default, start out matching
    // it.
    pgEdit->setCurrentWidget(tbUser);
    // Runs last, once chkLocked is connected, so that the state read there goes through
    // chkLockedClick.
    Guard([this] { FormCreate(); });
}

TfrmAction::~TfrmAction()
{
    if (frmAction == this) frmAction = nullptr;
}

void TfrmAction::Execute()
{
    // The global is set only for the time exec runs, because the dialog lives on this stack frame.
    TfrmAction dialog;
    frmAction = &dialog;
    dialog.exec();
    frmAction = nullptr;
}

void TfrmAction::FormCreate()
{
    UserStore::OpenUsers(rdUser, SysSet.ShopNo);
    LoginHostStore::OpenHosts(rdLogin, SysSet.ShopNo);
    const bool locked = MerchantStore::IsLocked(frmData->rdPublic, SysSet.ShopNo);
    // A change of state stores it, so a stored 1 is written once more here.
    chkLocked->setChecked(locked);
}

void TfrmAction::pgEditChange()
{
    // Only the user tab has add, edit and delete; on the login tab, rows are deleted by a double
    // click in the grid.
    const bool users = pgEdit->currentIndex() == 0;
    btnAdd->setVisible(users);
    btnEdit->setVisible(users);
    btnDel->setVisible(users);
}

void TfrmAction::chkLockedClick()
{
    const bool on = chkLocked->isChecked();
    // stored becomes true only once SetLocked has returned inside Guard, so a failed write leaves
    // it false.
    bool stored = false;
    Guard([&] {
        MerchantStore::SetLocked(frmData->rdPublic, SysSet.ShopNo, on);
        stored = true;
    });
    if (!stored) {
        // The box shows what is stored, not what was refused.
        const QSignalBlocker block(chkLocked);
        // The blocker keeps this revert from calling chkLockedClick again and storing the opposite
        // value.
        chkLocked->setChecked(!on);
    }
}

void TfrmAction::RunEditor(const QString &mode)
{
    TfrmActionEdit editor;
    editor.EditMode = mode;
    // Published in frmActionEdit for the time exec runs, like frmAction in Execute.
    frmActionEdit = &editor;
    editor.exec();
    frmActionEdit = nullptr;
}

void TfrmAction::btnAddClick()
{
    Guard([this] {
        // The new row exists before the editor opens, so its bound edits write into it; the editor
        // either posts it or drops it through CancelUser.
        rdUser.Append();
        RunEditor(QStringLiteral("Add"));
    });
}

void TfrmAction::btnEditClick()
{
    Guard([this] {
        if (!rdUser.Active() || rdUser.IsEmpty()) return; // nothing to edit
        rdUser.Edit();
        RunEditor(QStringLiteral("Edit"));
    });
}

bool TfrmAction::IsSignedInUser(const QString &userNo)
{
    // Both sides go through UserKey, so "admin " matches "ADMIN".
    return UserKey(userNo) == UserKey(SysSet.UserNo);
}

void TfrmAction::btnDelClick()
{
    Guard([this] {
        if (!rdUser.Active() || rdUser.IsEmpty()) return;
        if (IsSignedInUser(rdUser.FieldText(QStringLiteral("UserNo")))) {
            MsgInfo(QStringLiteral("对不起,禁止删除当前登录用户!"));
            return;
        }
        if (MsgAsk(QStringLiteral("确认要删除当前用户吗?"))) rdUser.Delete();
    });
}

void TfrmAction::grdLoginDblClick()
{
    Guard([this] {
        if (!rdLogin.Active() || rdLogin.IsEmpty()) return;
        // The identity is compared exactly, without trimming or case folding.
        if (rdLogin.FieldText(QStringLiteral("HostId")) == HostIdentity()) {
            MsgInfo(QStringLiteral("对不起,禁止删除当前登录机器信息!"));
            return;
        }
        if (MsgAsk(QStringLiteral("确认要删除当前登录记录吗?"))) rdLogin.Delete();
    });
}

void TfrmAction::CancelUser()
{
    // Dropping a new row moves the grid's selection, and moving the selection stores a pending
    // row: the grid must not follow until the row is gone.
    const QSignalBlocker block(grdUser->View()->selectionModel());
    rdUser.Cancel();
}

void TfrmAction::btnCancelClick()
{
    done(QDialog::Rejected);
}

void TfrmAction::FormClose()
{
    rdUser.Close();
    rdLogin.Close();
}

void TfrmAction::done(int result)
{
    // FormClose runs inside Guard, so the base done still closes the dialog when closing a query
    // fails.
    Guard([this] { FormClose(); });
    TDialogBase::done(result);
}
