/*
 * Shows the merchant directory in a read-only grid over the query rdShop, with a toolbar for quick
 * search, export and exit. The constructor builds the toolbar and grid, then ties the query's
 * reset, insert and remove signals to ShowCount, so the grid's footer keeps showing the record
 * count. Only after that does FormCreate open the directory through MerchantStore. A quick search
 * asks for text, trims it and reloads rdShop through MerchantStore::SearchDirectory. Closing the
 * window closes the query and releases the command by the window's object name.
 */
#include "merchants/untShopAll.h"

#include "foundation/ImageIndex.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/KeyPreview.h"
#include "foundation/ui/ToolBar.h"
#include "foundation/ui/WorkspaceHost.h"
#include "foundation/ui/untDialog.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "stores/MerchantStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The live window, set by the constructor and reset by the destructor; null while no window is
// open.
TfrmShopAll *frmShopAll = nullptr;

TfrmShopAll::TfrmShopAll(QWidget *parent) : QWidget(parent), rdShop(&frmData->rdConn)
{
    frmShopAll = this;
    setObjectName(QStringLiteral("frmShopAll"));
    // Closing destroys the window, so the destructor is where frmShopAll is cleared.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("商户大全"));
    setFont(DialogFont());

    Toobar = MakeToolBar(this, QStringLiteral("Toobar"));
    tbLocate = AddToolButton(Toobar, "tbLocate", QStringLiteral("速查"), QStringLiteral("速查--(0)"),
                             ImageIndex::QuickSearch);
    tbExport = AddToolButton(Toobar, "tbExport", QStringLiteral("导出"), QStringLiteral("导出商户列表"),
                             ImageIndex::Export);
    Toobar->addSeparator();
    tbExit = AddToolButton(Toobar, "tbExit", QStringLiteral("退出"), QStringLiteral("退出--(Esc)"),
                           ImageIndex::Exit);

    grdShop = new TDBGrid(&rdShop,
                          {MakeColumn(QStringLiteral("ShopNo"), QStringLiteral("商户编号"), 80),
                           MakeColumn(QStringLiteral("AllName"), QStringLiteral("商户全称"), 200),
                           MakeColumn(QStringLiteral("LinkPer"), QStringLiteral("商户代表"), 100),
                           MakeColumn(QStringLiteral("Tel"), QStringLiteral("联系电话"), 100),
                           MakeColumn(QStringLiteral("Per01"), QStringLiteral("业务员01"), 110),
                           MakeColumn(QStringLiteral("Tel01"), QStringLiteral("业务电话"), 110),
                           MakeColumn(QStringLiteral("QQ01"), QStringLiteral("业务QQ号"), 110),
                           MakeColumn(QStringLiteral("Per02"), QStringLiteral("业务员02"), 110),
                           MakeColumn(QStringLiteral("Tel02"), QStringLiteral("业务电话"), 110),
                           MakeColumn(QStringLiteral("QQ02"), QStringLiteral("业务QQ号"), 110),
                           MakeColumn(QStringLiteral("Address"), QStringLiteral("联系地址"), 240)},
                          this);
    grdShop->setObjectName(QStringLiteral("grdShop"));
    // Footer: "合计" under the number, the number of merchants under the full name.
    grdShop->View()->setFont(DialogFont(14));
    grdShop->View()->horizontalHeader()->setFont(DialogFont(14, true));
    grdShop->View()->horizontalHeader()->setFixedHeight(22);
    grdShop->SetFooterVisible(true);
    grdShop->Model()->SetFooter(0, QStringLiteral("合计"));
    // These three signals keep footer column 1 in step with the rows. The direct call below fills
    // it before any signal arrives.
    connect(&rdShop, &Query::Reset, this, &TfrmShopAll::ShowCount);
    connect(&rdShop, &Query::RowRemoved, this, &TfrmShopAll::ShowCount);
    connect(&rdShop, &Query::RowInserted, this, &TfrmShopAll::ShowCount);
    ShowCount();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toobar);
    layout->addWidget(grdShop);

    connect(tbLocate, &QToolButton::clicked, this, &TfrmShopAll::tbLocateClick);
    connect(tbExport, &QToolButton::clicked, this, &TfrmShopAll::tbExportClick);
    connect(tbExit, &QToolButton::clicked, this, &TfrmShopAll::tbExitClick);
    // FormKeyDown sees keys first; setting the key to 0 there consumes it.
    new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers modifiers) { FormKeyDown(key, modifiers); });

    // This runs after the signal connections above, so the reset caused by opening the query
    // already updates the count.
    FormCreate();
}

TfrmShopAll::~TfrmShopAll()
{
    if (frmShopAll == this) frmShopAll = nullptr;
}

void TfrmShopAll::ShowCount()
{
    grdShop->Model()->SetFooter(1, QString::number(rdShop.RecordCount()));
}

void TfrmShopAll::FormCreate()
{
    Guard([this] {
        // The busy cursor lasts only as long as the lambda, which is the time the directory takes
        // to open.
        BusyCursor busy;
        MerchantStore::OpenDirectory(rdShop);
    });
}

bool TfrmShopAll::AskSearchText(QWidget *parent, QString &text)
{
    // A stack-local modal box: exec blocks until it closes, and the box is destroyed on return.
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral("商户速查"));
    box.setLabelText(QStringLiteral("输入查询内容:"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString());
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    box.setFont(DialogFont());
    // On cancel, text is left untouched.
    if (box.exec() != QDialog::Accepted) return false;
    text = box.textValue();
    return true;
}

void TfrmShopAll::tbLocateClick()
{
    Guard([this] {
        QString input;
        // A cancelled box returns before the busy cursor appears and leaves rdShop as it was. An
        // accepted empty entry is still passed on, trimmed.
        if (!AskSearchText(this, input)) return;
        BusyCursor busy;
        MerchantStore::SearchDirectory(rdShop, TrimText(input));
    });
}

void TfrmShopAll::tbExportClick()
{
    Guard([this] { grdShop->Export(); });
}

void TfrmShopAll::tbExitClick()
{
    close();
}

void TfrmShopAll::FormKeyDown(int &key, Qt::KeyboardModifiers)
{
    // Qt reports the keypad 0 as Key_0 too (with the keypad modifier). Both keys are consumed
    // here so that the grid's type-ahead search doesn't also jump to a row starting with "0".
    if (key == Qt::Key_0) {
        key = 0;
        tbLocateClick();
    } else if (key == Qt::Key_Escape) {
        // Esc is consumed as well and closes the window.
        key = 0;
        tbExitClick();
    }
}

void TfrmShopAll::FormClose()
{
    // The query is closed before the command is released.
    rdShop.Close();
    CloseCommand(objectName());
}

void TfrmShopAll::closeEvent(QCloseEvent *event)
{
    // The event is accepted whatever FormClose does, so the window always closes.
    Guard([this] { FormClose(); });
    event->accept();
}
