/*
 * Builds the stock search dialog and runs its search on the browser's query. The four condition
 * edits share one key handler through an event filter, so Enter in any of them calls RunSearch(1),
 * while the OK button calls RunSearch(0). RunSearch checks for empty conditions and opens
 * frmData's connection. It then closes the browser's query and reopens it on the statement built
 * from the conditions, the chosen sort order and the shop number. Only a search that opens its
 * query accepts the dialog. The sort order is stored in the settings on every change, and restored
 * each time the dialog is shown without being stored again.
 */
#include "stock/untStockFind.h"

#include "foundation/Log.h"
#include "foundation/SettingsIni.h"
#include "foundation/db/Query.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "stores/StockSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <functional>

TfrmStockFind *frmStockFind = nullptr;

namespace {

// Hands the keys pressed in a condition edit to the dialog's shared handler. It sees them after
// the dialog's key preview has moved the focus on, as the edit's own key handler would.
class EditKeyDown : public QObject {
public:
    EditKeyDown(QObject *parent, std::function<void(int &)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }

protected:
    // Only key presses reach the handler; every other event passes on untouched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        // The handler gets a copy of the key: setting it to 0 swallows the press (true is
        // returned), while any other value, Enter included, lets the edit see it as well.
        int key = static_cast<QKeyEvent *>(event)->key();
        m_handler(key);
        return key == 0;
    }

private:
    std::function<void(int &)> m_handler;
};

// A caption 72 wide and 24 high in the left column, at x 16.
QLabel *Caption(QWidget *parent, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(16, top, 72, 24);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Condition edits take GBK text only, no wider than the column they search.
QLineEdit *ConditionEdit(QWidget *parent, const char *name, int top, int gbkBytes)
{
    // The edits sit at x 92 beside their captions, on rows 30 apart from 12 (12, 42, 72, 102, and
    // 132 for the sort list).
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(92, top, 211, 24);
    LimitGbk(edit, gbkBytes);
    return edit;
}

const QString NoConditionText = QStringLiteral("^_^查询条件不能为空哦,请重试！");
const QString ConnectFailedText = QStringLiteral("联盟服务器连接失败,请检查！");
const QString SearchFailedText = QStringLiteral("对不起,查询执行错误,请重试！");

} // namespace

TfrmStockFind::TfrmStockFind(Query *stock, QWidget *parent) : TDialogBase(parent), m_stock(stock)
{
    setObjectName(QStringLiteral("frmStockFind"));
    setWindowTitle(QStringLiteral("商品速查(输入条件后回车即可)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetClientSize(319, 203);

    lbGoodsNo = Caption(this, QStringLiteral("编号名称："), 12);
    edtGoodsNo = ConditionEdit(this, "edtGoodsNo", 12, 100); // the widest column searched: GoodsName
    lbModel = Caption(this, QStringLiteral("适用车型："), 42);
    edtModel = ConditionEdit(this, "edtModel", 42, 255);
    lbBase = Caption(this, QStringLiteral("产       地："), 72);
    edtBase = ConditionEdit(this, "edtBase", 72, 50);
    lbFactory = Caption(this, QStringLiteral("品       牌："), 102);
    edtFactory = ConditionEdit(this, "edtFactory", 102, 50);

    lbOrder = Caption(this, QStringLiteral("排序方式："), 132);
    edtOrder = new QComboBox(this);
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->setGeometry(92, 132, 211, 24);
    edtOrder->setEditable(false);
    edtOrder->addItems(StockOrderItems());
    edtOrder->setMaxVisibleItems(StockOrderCount);
    edtOrder->setFocusPolicy(Qt::ClickFocus); // no tab stop
    // This default is set before the change handler is connected below, so it writes nothing to
    // the settings.
    edtOrder->setCurrentIndex(0);

    bvLine = new QFrame(this);
    bvLine->setFrameShape(QFrame::HLine);
    bvLine->setFrameShadow(QFrame::Sunken);
    bvLine->setGeometry(8, 164, 303, 2);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(148, 172, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("返回"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(228, 172, 75, 25);
    btnCancel->setFocusPolicy(Qt::ClickFocus); // no tab stop

    // Tab runs down the four edits to OK; the sort list and Cancel take focus only on a click, so
    // Tab passes over them.
    QWidget::setTabOrder(edtGoodsNo, edtModel);
    QWidget::setTabOrder(edtModel, edtBase);
    QWidget::setTabOrder(edtBase, edtFactory);
    QWidget::setTabOrder(edtFactory, edtOrder);
    QWidget::setTabOrder(edtOrder, btnOk);
    QWidget::setTabOrder(btnOk, btnCancel);

    // A single filter, owned by the dialog, serves all four edits, and each call goes through
    // Guard like the button and list handlers below.
    auto *keyDown = new EditKeyDown(this, [this](int &key) { Guard([&] { edtGoodsNoKeyDown(key); }); });
    for (QLineEdit *edit : {edtGoodsNo, edtModel, edtBase, edtFactory})
        edit->installEventFilter(keyDown);

    connect(btnOk, &QPushButton::clicked, this, [this] { Guard([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guard([this] { btnCancelClick(); }); });
    connect(edtOrder, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { edtOrderChange(); }); });
    SetCancelButton(btnCancel);
    SetKeyPreview(true);
}

StockConditions TfrmStockFind::Conditions() const
{
    return {edtGoodsNo->text(), edtModel->text(), edtBase->text(), edtFactory->text()};
}

TfrmStockFind::~TfrmStockFind()
{
    edtOrder->blockSignals(true); // the list emptied while it is destroyed is no choice of the user
}

void TfrmStockFind::RunSearch(int Trigger)
{
    const StockConditions conditions = Conditions();
    if (StockConditionsEmpty(conditions)) {
        if (Trigger == 0) {
            MsgInfo(NoConditionText);
            edtGoodsNo->setFocus();
        }
        return;
    }

    {
        // The inner scope ends this busy cursor as soon as the connection is open; the search
        // below takes its own.
        BusyCursor busy;
        if (!OpenOrWarn(frmData->rdConn, ConnectFailedText)) return;
    }

    // Any failure from here on gets the one fixed message and leaves the browser's query closed.
    bool found = false;
    // With no query to search, found stays false, and the user gets the search failure message.
    if (m_stock) {
        BusyCursor busy;
        try {
            // Closing first means a previous search's rows are gone even if the new statement
            // fails.
            m_stock->Close();
            // currentIndex is -1 when FormShow found no valid stored order, and it is passed on as
            // it is.
            OpenStockSearch(*m_stock, BuildStockQuery(conditions, edtOrder->currentIndex(), SysSet.ShopNo));
            m_stock->First();
            found = true;
        } catch (const std::exception &e) {
            qCWarning(lcStock).noquote() << "stock search failed:" << QString::fromUtf8(e.what());
            m_stock->Close();
        }
    }
    if (!found) {
        MsgWarn(SearchFailedText);
        edtGoodsNo->setFocus();
        return;
    }
    // Reached only when the query opened; on any failure the dialog stays open with the focus on
    // the first edit.
    accept();
}

void TfrmStockFind::btnOkClick()
{
    RunSearch(0);
}

void TfrmStockFind::btnCancelClick()
{
    done(QDialog::Rejected);
}

void TfrmStockFind::edtGoodsNoKeyDown(int &key)
{
    // Both Return and keypad Enter search as Trigger 1, so empty conditions are ignored here
    // without a message.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) RunSearch(1);
}

void TfrmStockFind::edtOrderChange()
{
    // Written on each change, so FormShow restores the last order chosen, even if the search is
    // then cancelled.
    settingsIni->WriteInteger(QStringLiteral("Set"), QStringLiteral("Order"), edtOrder->currentIndex());
}

void TfrmStockFind::FormShow()
{
    const int order = settingsIni->ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 0);
    const QSignalBlocker block(edtOrder); // restoring the choice is no change to store
    // A stored value that is negative or at or above StockOrderCount selects nothing (-1) rather
    // than being clamped.
    edtOrder->setCurrentIndex(order >= 0 && order < StockOrderCount ? order : -1);
}

void TfrmStockFind::showEvent(QShowEvent *event)
{
    TDialogBase::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised; only a show
    // requested by the program recentres the dialog and reloads the order.
    if (event->spontaneous()) return;
    // Centred over the window that opened it (the main window), on the screen otherwise.
    if (QWidget *owner = QApplication::activeWindow(); owner && owner != this)
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    Guard([this] { FormShow(); });
}
