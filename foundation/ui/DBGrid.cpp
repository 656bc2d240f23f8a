/*
 * Shows a Query's rows in a table view through a GridModel, with a footer row, a centred note when
 * the query is closed or empty, a copy and export menu, and column widths and sort order kept for
 * each form. The view's current row and the query's current row follow each other both ways; a
 * failed move puts the selection back. A column's width is its model default until the user drags
 * it; dragged widths go into m_userWidths and are saved under "form.grid" half a second after the
 * last drag. The saved state is read once, on first show. m_applyingWidths marks resizes made by
 * the code itself so the resize handler does not take them for the user's.
 */
#include "foundation/ui/DBGrid.h"

#include "foundation/ListState.h"
#include "foundation/db/Query.h"
#include "foundation/ui/GridTransfer.h"
#include "foundation/ui/untMessages.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The narrowest a column gets, by stretching or by the user. Qt's own minimum is the widest
// character of the title font, which for Chinese fonts is wider than some columns' share.
constexpr int MinimumWidth = 24;

// The footer row: one cell under each visible column, aligned with the header's sections.
class FooterBar : public QWidget {
public:
    FooterBar(QTableView *view, GridModel *model, QWidget *parent)
        : QWidget(parent), m_view(view), m_model(model)
    {
        setObjectName(QStringLiteral("footer"));
        // The grid sets the row height to 22 before it creates the footer, so the footer is 24
        // pixels high.
        setFixedHeight(view->verticalHeader()->defaultSectionSize() + 2);
        // Repaints whenever a column is resized, the view scrolls sideways or the model's footer
        // values change, since cells are drawn from the header's current geometry.
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        connect(model, &GridModel::FooterChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window().color().darker(105));
        const QHeaderView *header = m_view->horizontalHeader();
        // sectionViewportPosition already allows for horizontal scrolling; adding the row header's
        // width and the frame lines each footer cell up under its column.
        const int offset = m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0;
        p.setPen(palette().mid().color());
        p.drawLine(rect().topLeft(), rect().topRight());
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QRect cell(offset + header->sectionViewportPosition(c) + m_view->frameWidth(), 0,
                             header->sectionSize(c), height());
            p.setPen(palette().mid().color());
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(palette().text().color());
            // Text is inset 4 pixels on each side and centred vertically, whatever alignment the
            // column gives it.
            p.drawText(cell.adjusted(4, 0, -4, 0), int(m_model->FooterAlignment(c) | Qt::AlignVCenter),
                       m_model->Footer(c));
        }
    }

private:
    QTableView *m_view;
    GridModel *m_model;
};

// A row the model colours (the state of a merchant, say) keeps its colour when selected: the
// selection becomes a pale band under the coloured text rather than covering it.
class RowColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only a selected cell whose row the model colours is changed; other selected cells keep
        // the style's ordinary highlight.
        if (!(option->state & QStyle::State_Selected)) return;
        const QColor text = index.data(Qt::ForegroundRole).value<QColor>();
        if (!text.isValid()) return;
        const QColor band = option->palette.color(QPalette::Active, QPalette::Highlight);
        const QColor base = option->palette.color(QPalette::Base);
        // A quarter highlight and three quarters base: a highlight of (0,120,215) over a white
        // base gives (191,221,245).
        const QColor pale((band.red() + 3 * base.red()) / 4, (band.green() + 3 * base.green()) / 4,
                          (band.blue() + 3 * base.blue()) / 4);
        option->palette.setColor(QPalette::Highlight, pale);
        option->palette.setColor(QPalette::HighlightedText, text);
    }

public:
    // A cell too narrow for its text shows the whole text as a tooltip; a cell that shows it all
    // needs none.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        // initStyleOption fills in the cell's text, font and decorations, so the width is measured
        // as the cell draws it.
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget ? opt.widget : view;
        const QStyle *style = widget->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // Text that fits within the text rectangle less the focus margin on both sides hides any
        // tooltip, and returning true keeps the base class from showing one.
        if (opt.text.isEmpty() ||
            opt.fontMetrics.horizontalAdvance(opt.text) <= textRect.width() - 2 * margin) {
            QToolTip::hideText();
            return true;
        }
        // Passing the cell's rectangle keeps the tooltip up only while the pointer stays inside
        // that cell.
        QToolTip::showText(event->globalPos(), opt.text, view->viewport(), option.rect);
        return true;
    }
};

} // namespace

TDBGrid::TDBGrid(Query *query, QList<GridColumn> columns, QWidget *parent)
    : QWidget(parent), m_query(query), m_model(new GridModel(query, std::move(columns), this)),
      m_view(new QTableView(this))
{
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RowColourDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->verticalHeader()->setFixedWidth(14);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(false);
    // Applies to stretched and dragged columns alike, so neither can go below 24 pixels.
    m_view->horizontalHeader()->setMinimumSectionSize(MinimumWidth);
    m_view->viewport()->installEventFilter(this); // proportional widths follow the viewport's width
    m_view->installEventFilter(this);             // Ctrl+C copies rows, not the one cell

    m_footer = new FooterBar(m_view, m_model, this);
    m_footer->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    m_empty = new QLabel(m_view->viewport());
    m_empty->setObjectName(QStringLiteral("lbEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette quiet = m_empty->palette();
    quiet.setColor(QPalette::WindowText, QColor(128, 128, 128));
    m_empty->setPalette(quiet);
    m_empty->hide();

    // Hiding columns resizes their sections; the flag keeps the handler below from recording those
    // sizes as user widths.
    m_applyingWidths = true;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnHidden(c, !m_model->Columns()[c].visible);
    m_applyingWidths = false;
    ApplyWidths();

    // A width the user sets (dragging a divider) is the column's from then on.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    // A drag emits many resizes, so saving waits until half a second after the last one.
    m_saveTimer->setInterval(500);
    connect(m_saveTimer, &QTimer::timeout, this, &TDBGrid::SaveState);
    QHeaderView *header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Ignores resizes made by the code, a width of zero (a column being hidden) and hidden
        // columns.
        if (m_applyingWidths || size <= 0 || m_view->isColumnHidden(column)) return;
        m_userWidths.insert(column, size);
        m_saveTimer->start();
    });
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 shows no indicator until a column is sorted.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &TDBGrid::HeaderClicked);

    actCopy = new QAction(QStringLiteral("复制"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    // The action is added only to the context menu; Ctrl+C on the view is caught in eventFilter
    // instead.
    actCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(actCopy, &QAction::triggered, this, [this] { Guard([this] { CopyRows(); }); });
    actCopyCell = new QAction(QStringLiteral("复制单元格"), this);
    actCopyCell->setObjectName(QStringLiteral("actCopyCell"));
    // m_menuIndex is the cell under the pointer when the menu opened, set in ShowContextMenu.
    connect(actCopyCell, &QAction::triggered, this, [this] { Guard([this] { CopyCell(m_menuIndex); }); });
    actExport = new QAction(QStringLiteral("导出..."), this);
    actExport->setObjectName(QStringLiteral("actExport"));
    connect(actExport, &QAction::triggered, this, [this] { Guard([this] { Export(); }); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &TDBGrid::ShowContextMenu);

    connect(query, &Query::Reset, this, &TDBGrid::UpdateEmptyText);
    connect(query, &Query::RowInserted, this, &TDBGrid::UpdateEmptyText);
    connect(query, &Query::RowRemoved, this, &TDBGrid::UpdateEmptyText);

    // The selected row and the query's current row follow each other. Leaving a row stores a
    // pending change of it; when that fails, the error is shown and the selection goes back to the
    // row still being edited.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Returns early when the query is already on that row, as it is when followQuery
                // made the change, so the two never keep answering each other.
                if (!current.isValid() || current.row() == m_query->RecNo()) return;
                Guard([&] { m_query->MoveTo(current.row()); });
                // The correction is deferred to the next turn of the event loop so it runs after
                // the view has finished handling this change of row.
                if (m_query->RecNo() != current.row())
                    QTimer::singleShot(0, this, [this] {
                        if (m_query->RecNo() >= 0 && m_view->currentIndex().row() != m_query->RecNo())
                            m_view->setCurrentIndex(
                                m_model->index(m_query->RecNo(), m_view->currentIndex().column()));
                    });
            });
    // Keeps the current column; if that column is hidden it moves right to the next visible one:
    // with columns 0 and 1 hidden, starting at 0 gives 2.
    auto followQuery = [this](int row) {
        if (row < 0 || row == m_view->currentIndex().row()) return;
        int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
        while (column < m_model->columnCount() - 1 && m_view->isColumnHidden(column))
            ++column;
        m_view->setCurrentIndex(m_model->index(row, column));
    };
    connect(query, &Query::CurrentChanged, this, followQuery);
    // A reset rebuilds the rows, so the query's current row is selected again.
    connect(query, &Query::Reset, this, [this, followQuery] { followQuery(m_query->RecNo()); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) emit DblClick();
    });
}

TDBGrid::~TDBGrid()
{
    // A save still waiting on the timer is done now, so a width dragged just before the grid
    // closes is kept.
    if (m_saveTimer->isActive()) SaveState();
}

void TDBGrid::SetFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

bool TDBGrid::FooterVisible() const
{
    // isHidden reports the setting even while the grid itself is not on screen, where isVisible
    // would say false.
    return !m_footer->isHidden();
}

void TDBGrid::SetColumnVisible(int column, bool visible)
{
    m_model->Column(column).visible = visible;
    m_applyingWidths = true;
    m_view->setColumnHidden(column, !visible);
    m_applyingWidths = false;
    ApplyWidths();
    m_footer->update();
}

void TDBGrid::SetProportionalWidths(bool on)
{
    m_proportional = on;
    ApplyWidths();
}

void TDBGrid::ApplyWidths()
{
    const QList<GridColumn> &columns = m_model->Columns();
    // The rollback clears the flag on every return from this method, including the early ones.
    const QScopedValueRollback applying(m_applyingWidths, true);
    if (!m_proportional) {
        // Without proportional widths every column, hidden or not, gets the user's width if there
        // is one, otherwise the model's default.
        for (int c = 0; c < columns.size(); ++c)
            m_view->setColumnWidth(c, m_userWidths.value(c, columns[c].width));
        return;
    }
    // The user's widths stay as set; the other visible columns share what is left in proportion.
    int total = 0, fixed = 0;
    for (int c = 0; c < columns.size(); ++c) {
        if (m_view->isColumnHidden(c)) continue;
        if (m_userWidths.contains(c))
            fixed += m_userWidths[c];
        else
            total += columns[c].width;
    }
    for (auto it = m_userWidths.cbegin(); it != m_userWidths.cend(); ++it)
        m_view->setColumnWidth(it.key(), it.value());
    // Example: a 600-pixel viewport, defaults 100, 200 and 100, and a user width of 150 on the
    // first column: available is 450 and total 300, so the others become 300 and 150.
    const int available = m_view->viewport()->width() - fixed;
    // With no default widths to share, or a viewport not yet sized, only the user's widths are
    // applied.
    if (total <= 0 || m_view->viewport()->width() <= 0) return;
    for (int c = 0; c < columns.size(); ++c)
        if (!m_view->isColumnHidden(c) && !m_userWidths.contains(c))
            m_view->setColumnWidth(c,
                                   std::max(MinimumWidth, columns[c].width * std::max(available, 0) / total));
}

bool TDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        if (m_proportional) ApplyWidths();
        // The empty-state note is kept 8 pixels inside the viewport as the viewport resizes.
        m_empty->setGeometry(m_view->viewport()->rect().adjusted(8, 8, -8, -8));
    }
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        Guard([this] { CopyRows(); });
        // Returning true keeps the view from running its own copy of the single current cell.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDBGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The state key comes from the parent chain and object names, so it is read at the first show
    // rather than in the constructor, and only once.
    if (!m_stateRestored) {
        m_stateRestored = true;
        RestoreState();
    }
}

void TDBGrid::HeaderClicked(int column)
{
    // Ascending, then descending, then back to the order the rows were read in. A row being
    // edited or added keeps its place until it is stored.
    const Query::State state = m_query->GetState();
    if (state == Query::State::Edit || state == Query::State::Insert) return;
    int sortColumn = column;
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicking a column other than the sorted one always starts ascending.
    if (column == m_model->SortColumn()) {
        if (m_model->SortOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        else
            sortColumn = -1;
    }
    m_model->sort(sortColumn, order);
    ShowSortIndicator();
    // Saved at once rather than through the timer, since a click is one complete change.
    SaveState();
}

void TDBGrid::ShowSortIndicator()
{
    m_view->horizontalHeader()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
}

void TDBGrid::SetEmptyTexts(const QString &closed, const QString &noRows)
{
    m_emptyClosed = closed;
    m_emptyNoRows = noRows;
    UpdateEmptyText();
}

void TDBGrid::UpdateEmptyText()
{
    // A closed query shows the closed text, an open one without rows the no-rows text; any other
    // case gives an empty text, which hides the note.
    const QString text = !m_query->Active() ? m_emptyClosed : m_query->IsEmpty() ? m_emptyNoRows : QString();
    m_empty->setText(text);
    m_empty->setGeometry(m_view->viewport()->rect().adjusted(8, 8, -8, -8));
    m_empty->setVisible(!text.isEmpty());
}

void TDBGrid::CopyRows()
{
    QList<int> rows;
    // selectedIndexes lists every selected cell, so rows are de-duplicated and then sorted, which
    // copies them in view order whatever order they were selected in.
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row())) rows << index.row();
    std::sort(rows.begin(), rows.end());
    // With nothing selected the current row is copied; with neither, nothing is.
    if (rows.isEmpty() && m_view->currentIndex().isValid()) rows << m_view->currentIndex().row();
    if (rows.isEmpty()) return;
    CopyRowsToClipboard(m_view, m_model, rows);
}

void TDBGrid::CopyCell(const QModelIndex &index)
{
    if (!index.isValid()) return;
    QGuiApplication::clipboard()->setText(m_model->CellText(index.row(), index.column()));
}

void TDBGrid::Export()
{
    // An export with no name set is named after the form's window title.
    ExportGrid(this, m_view, m_model, m_exportName.isEmpty() ? Form()->windowTitle() : m_exportName);
}

void TDBGrid::ShowContextMenu(const QPoint &pos)
{
    m_menuIndex = m_view->indexAt(pos);
    const bool rows = m_model->rowCount() > 0;
    actCopy->setEnabled(rows);
    actCopyCell->setEnabled(m_menuIndex.isValid());
    // Export needs an open query, while Copy needs only some rows in the model.
    actExport->setEnabled(m_query->Active());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("gridMenu"));
    menu.addAction(actCopy);
    menu.addAction(actCopyCell);
    menu.addSeparator();
    menu.addAction(actExport);
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

// Returns the nearest ancestor whose object name begins with "frm", or the top-level window when
// there is none.
QWidget *TDBGrid::Form() const
{
    // Forms are named frm... (frmStock); a workspace window's top level is the main window.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName().startsWith(QLatin1String("frm"))) return w;
    return window();
}

QString TDBGrid::StateName() const
{
    const QString form = Form()->objectName();
    // Without both a form name and a grid name there is no key, so state is neither read nor
    // saved.
    if (form.isEmpty() || objectName().isEmpty()) return {};
    return form + QLatin1Char('.') + objectName();
}

void TDBGrid::RestoreState()
{
    const QString name = StateName();
    if (name.isEmpty()) return;
    const ListState state = LoadListState(name);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Widths are matched by field, not by column index; a saved field that no model column has
        // is ignored.
        const auto width = state.widths.constFind(m_model->Columns()[c].field);
        if (width != state.widths.cend()) m_userWidths.insert(c, *width);
    }
    ApplyWidths();
    // A saved sort field that matches no column leaves the rows in the order they were read.
    const int column = state.sortField.isEmpty() ? -1 : m_model->ColumnOfField(state.sortField);
    if (column >= 0) {
        // Rows already read are sorted as a new load is: the first row current.
        m_model->sort(column, state.sortOrder);
        if (m_query->RecNo() > 0) Guard([this] { m_query->MoveTo(0); });
    }
    ShowSortIndicator();
}

void TDBGrid::SaveState()
{
    // Stopping the timer first means a direct save also cancels one still pending.
    m_saveTimer->stop();
    const QString name = StateName();
    if (name.isEmpty()) return;
    ListState state;
    for (auto it = m_userWidths.cbegin(); it != m_userWidths.cend(); ++it)
        state.widths.insert(m_model->Columns()[it.key()].field, it.value());
    if (m_model->SortColumn() >= 0) {
        state.sortField = m_model->Columns()[m_model->SortColumn()].field;
        state.sortOrder = m_model->SortOrder();
    }
    SaveListState(name, state);
}
