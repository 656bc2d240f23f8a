/*
 * Shows a stock browser window: a toolbar over a data grid bound to the record set rdStock, which
 * StockStore prepares at construction. The search dialog is handed the same record set, so the
 * grid shows whatever it loads, and double-clicking a row opens a details dialog keyed by that
 * row's ShopNo. Keys reach a key preview before the grid: 0 searches, Space shows or hides the
 * PriceQen column, and Esc closes. Closing by any route ends in closeEvent, which closes the
 * record set and calls CloseCommand with the form name.
 */
#include "stock/untStock.h"

#include "foundation/ImageIndex.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/KeyPreview.h"
#include "foundation/ui/ToolBar.h"
#include "foundation/ui/WorkspaceHost.h"
#include "foundation/ui/untDialog.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untData.h"
#include "stock/untStockFind.h"
#include "stock/untStockInfo.h"
#include "stores/StockStore.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so a newer window's pointer survives an older one's destruction.
TfrmStock *frmStock = nullptr;

namespace {

const QString FormName = QStringLiteral("frmStock");

} // namespace

// Each title takes its cell alignment, so numbers and their headings both sit right and the unit
// column is centred; the list has eleven columns in display order.
QList<GridColumn> TfrmStock::Columns()
{
    constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment Centre = Qt::AlignCenter;
    constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
    auto column = [](const char *field, const char *title, int width, Qt::Alignment alignment) {
        GridColumn c;
        c.field = QLatin1String(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.alignment = alignment;
        c.titleAlignment = alignment; // titles line up with their cells
        return c;
    };
    return {
        column("ShopName", "商户简称", 100, Left), column("GoodsNo", "商品编号", 150, Left),
        column("OemNo", "原厂编号", 150, Left),    column("GoodsName", "商品名称", 201, Left),
        column("Model", "适用车型", 200, Left),    column("Base", "产地", 100, Left),
        column("Factory", "品牌", 100, Left),      column("Unit", "单位", 50, Centre),
        column("Qty", "库存数", 75, Right),        column("PriceSale", "零售价", 75, Right),
        column("PriceQen", "联盟价", 75, Right),
    };
}

// rdStock is built on frmData->rdConn, so frmData must exist before this window is created.
TfrmStock::TfrmStock(QWidget *parent) : QWidget(parent), rdStock(&frmData->rdConn, this)
{
    frmStock = this;
    setObjectName(FormName);
    // Because close() deletes the widget, the destructor runs after closeEvent, and the global
    // pointer is cleared at that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("联盟库存"));
    setFont(DialogFont());
    StockStore::PrepareBrowser(rdStock);

    Toobar = MakeToolBar(this, QStringLiteral("Toobar"));
    tbLocate = AddToolButton(Toobar, "tbLocate", QStringLiteral("速查"), QStringLiteral("库存速查--(0)"),
                             ImageIndex::Search);
    tbExport = AddToolButton(Toobar, "tbExport", QStringLiteral("导出"), QStringLiteral("导出查询结果"),
                             ImageIndex::Export);
    Toobar->addSeparator();
    tbExit = AddToolButton(Toobar, "tbExit", QStringLiteral("退出"), QStringLiteral("退出--(Esc)"),
                           ImageIndex::Exit);

    grdStock = new TDBGrid(&rdStock, Columns(), this);
    grdStock->setObjectName(QStringLiteral("grdStock"));
    QTableView *view = grdStock->View();
    view->setFont(DialogFont());
    view->horizontalHeader()->setFont(DialogFont(14, true));
    view->horizontalHeader()->setFixedHeight(22);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setShowGrid(true);
    grdStock->SetFooterVisible(false);
    grdStock->SetProportionalWidths(true);
    grdStock->SetEmptyTexts(QStringLiteral("按 0 或点击 速查 开始查询"),
                            QStringLiteral("没有找到符合条件的库存"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toobar);
    layout->addWidget(grdStock, 1);

    connect(tbLocate, &QToolButton::clicked, this, [this] { Guard([this] { tbLocateClick(); }); });
    connect(tbExport, &QToolButton::clicked, this, [this] { Guard([this] { tbExportClick(); }); });
    connect(tbExit, &QToolButton::clicked, this, [this] { Guard([this] { tbExitClick(); }); });
    connect(grdStock, &TDBGrid::DblClick, this, [this] { Guard([this] { grdStockDblClick(); }); });
    // The key is passed by reference through the lambda, so FormKeyDown can zero it and stop the
    // grid from seeing it.
    new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers modifiers) {
        Guard([&] { FormKeyDown(key, modifiers); });
    });
}

TfrmStock::~TfrmStock()
{
    if (frmStock == this) frmStock = nullptr;
}

void TfrmStock::tbLocateClick()
{
    // The dialog lives on the stack; frmStockFind points at it only while exec() runs and is reset
    // before it is destroyed.
    TfrmStockFind dialog(&rdStock);
    frmStockFind = &dialog;
    dialog.exec();
    frmStockFind = nullptr;
}

void TfrmStock::tbExportClick()
{
    grdStock->Export();
}

void TfrmStock::tbExitClick()
{
    rdStock.Close();
    close();
}

void TfrmStock::grdStockDblClick()
{
    // Without rows there is no current record to read ShopNo from, so nothing opens.
    if (!rdStock.Active() || rdStock.RecordCount() == 0) return;
    TfrmStockInfo dialog(rdStock.FieldText(QStringLiteral("ShopNo")));
    // Same scoped global as the search dialog: valid only during exec().
    frmStockInfo = &dialog;
    dialog.exec();
    frmStockInfo = nullptr;
}

void TfrmStock::FormKeyDown(int &key, Qt::KeyboardModifiers)
{
    switch (key) {
    case Qt::Key_0: // the main keyboard's 0 and the keypad's alike
        tbLocateClick();
        // Consumed: the grid would otherwise take it as a keyboard search and move the row.
        key = 0;
        break;
    case Qt::Key_Space: {
        // The column is found by field name rather than index, so a reordered list still works,
        // and nothing happens if PriceQen is absent.
        const QList<GridColumn> &columns = grdStock->Model()->Columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == QLatin1String("PriceQen"))
                grdStock->SetColumnVisible(c, !grdStock->ColumnVisible(c));
        break;
    }
    // close() leads to closeEvent, so Esc performs the same cleanup as the window's own close
    // button.
    case Qt::Key_Escape:
        close();
        break;
    default:
        break;
    }
}

void TfrmStock::FormClose()
{
    rdStock.Close();
    CloseCommand(FormName);
}

void TfrmStock::closeEvent(QCloseEvent *event)
{
    Guard([this] { FormClose(); });
    // The event is always accepted, so closing cannot be vetoed here.
    event->accept();
}
