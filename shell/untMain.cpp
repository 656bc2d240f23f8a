/*
 * Builds and runs the main window: a desktop panel (banner, navigation bar, picture) stacked over
 * a multi-document area of workspace windows, with task tabs along the bottom. Navigation clicks,
 * tab changes, area activations and workspace closes all become command strings that OpenCommand
 * or CloseCommand carry out. TaskList and the tab bar stay in step index for index, and
 * m_workspaces pairs each open form with its frame. TabCommandsEnabled is cleared while a command
 * runs, so the tab and activation signals the command causes itself start no further commands. The
 * constructor builds the widgets before FormCreate connects the tab handler, and every
 * program-initiated show rebuilds the navigation buttons from kNavigation, filtered by the user's
 * permission string.
 */
#include "shell/untMain.h"

#include "foundation/ui/Pictures.h"
#include "foundation/ui/WorkspaceHost.h"
#include "foundation/ui/untDialog.h"
#include "foundation/ui/untMessages.h"
#include "foundation/untPublic.h"
#include "shell/Commands.h"
#include "shell/StretchedPicture.h"
#include "shell/untUpdater.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QToolBox>
#include <QVBoxLayout>
#include <memory>

// Set by the constructor; the destructor clears it only while it still points at that window.
TfrmMain *frmMain = nullptr;

namespace {

// One navigation button. The permission code is looked up in SysSet.Action, the image index
// selects from the large image list, and the command string is stored in the button's Hint.
struct NavEntry {
    const char *code; // permission code; nullptr: always present
    const char *name;
    const char *caption;
    int imageIndex;
    const char *command;
};

// Button order follows this table. "=" commands open workspace windows with their own tab, "-"
// commands run dialogs, and the entry without a code is shown to every user.
const NavEntry kNavigation[] = {
    {"01", "01", "联盟库存", 13, "=frmStock"},    {"02", "02", "商户管理", 0, "-frmShop"},
    {"03", "03", "商户大全", 18, "=frmShopAll"},  {"04", "04", "信息设置", 25, "-frmInfo"},
    {"05", "05", "用户权限", 17, "-frmAction"},   {"06", "06", "修改密码", 19, "-frmPassword"},
    {nullptr, "07", "关于系统", 30, "-frmAbout"},
};

// The command of tab 0 and TaskList entry 0. It has neither a "=" nor a "-" prefix, so OpenCommand
// recognises it only by comparing the whole string.
const QString kDesktop = QStringLiteral("DeskTop");

// Suspends drawing of the workspace area for a command and repaints it, with all its windows,
// once at the end, whichever way the command ends.
class RedrawSuspension {
public:
    // The earlier state is recorded so that a suspension taken while another is active leaves
    // re-enabling to the outer one.
    explicit RedrawSuspension(QWidget *area) : m_area(area), m_wasEnabled(area->updatesEnabled())
    {
        m_area->setUpdatesEnabled(false);
    }
    ~RedrawSuspension()
    {
        if (m_wasEnabled && m_area) m_area->setUpdatesEnabled(true); // repaints it and its children
    }

private:
    // A QPointer, so the destructor skips the area if the area was deleted while the command ran.
    QPointer<QWidget> m_area;
    bool m_wasEnabled;
};

// The families are tried in order and the first installed one is used; a pixel size keeps text the
// same height in pixels whatever the screen's DPI.
QFont SongFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TfrmMain::TfrmMain(bool startUpdater, QWidget *parent)
    : QMainWindow(parent), CreateForm(CreateWorkspaceForm), RunDialog(RunDialogForm)
{
    setObjectName(QStringLiteral("frmMain"));
    // Published before FormCreate runs, so that code reached from there already finds the window
    // through the global.
    frmMain = this;
    // Workspace forms that report their own close are routed to CloseCommand, which drops their
    // tab.
    SetCloseCommandHandler([this](const QString &formName) { CloseCommand(formName); });
    setFont(SongFont(12));
    // The maximised size also where no window manager maximises it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    // Must come before FormCreate, which uses tbTask, lbCorp, plCorp and imgDesktop.
    BuildDesktop();
    Guard([this] { FormCreate(); });
    // Without the updater, Update stays nullptr.
    if (startUpdater) {
        Update = new TUpdater(this);
        Update->Start();
    }
}

TfrmMain::~TfrmMain()
{
    // FormDestroyed checks this flag and ignores workspace forms destroyed together with the
    // window.
    m_destroying = true;
    // The global is cleared only if it still names this window, so destroying a second window
    // leaves the first reachable.
    if (frmMain == this) {
        frmMain = nullptr;
        SetCloseCommandHandler({});
    }
    // The children go after this part of the object: the signals they send as they go (a tab
    // removed, a workspace window destroyed, the area's active window changing) must not reach
    // handlers of a window that no longer is one.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

// Builds the widget tree once: a column holding the work cell (workspace area and desktop panel in
// one grid cell) above the task tab bar. Inside the desktop, the banner sits on top and a splitter
// below it divides the navigation toolbox from the desktop picture.
void TfrmMain::BuildDesktop()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The desktop panel and the workspace area share one cell; the panel covers the area while shown.
    auto *work = new QWidget(central);
    auto *cell = new QGridLayout(work);
    cell->setContentsMargins(0, 0, 0, 0);
    mdiArea = new QMdiArea(work);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // Workspace frames are always shown maximised, so the area never needs scroll bars.
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cell->addWidget(mdiArea, 0, 0);
    // Activation changes go through AreaActivated, so switching windows from the keyboard also
    // moves the tab.
    connect(mdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *frame) { Guard([&] { AreaActivated(frame); }); });

    plDesktop = new QWidget(work);
    plDesktop->setObjectName(QStringLiteral("plDesktop"));
    cell->addWidget(plDesktop, 0, 0);
    // Raised above the area in the shared cell; hiding the panel reveals the workspace windows
    // beneath it.
    plDesktop->raise();
    auto *desk = new QVBoxLayout(plDesktop);
    desk->setContentsMargins(0, 0, 0, 0);
    desk->setSpacing(0);

    plTop = new QWidget(plDesktop);
    plTop->setObjectName(QStringLiteral("plTop"));
    plTop->setFixedHeight(75);
    imgTool = new StretchedPicture(plTop);
    imgTool->setObjectName(QStringLiteral("imgTool"));
    imgTool->SetFile(BannerPicturePath());
    auto *topLayout = new QGridLayout(plTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(imgTool, 0, 0);
    // A child of the banner picture with absolute geometry rather than a layout cell, so the name
    // floats over the picture; FormCreate later shrinks it to the name's width.
    plCorp = new QWidget(imgTool);
    plCorp->setObjectName(QStringLiteral("plCorp"));
    plCorp->setGeometry(3, 20, 1000, 32);
    // Translucent so the banner picture shows around the name.
    plCorp->setAttribute(Qt::WA_TranslucentBackground);
    lbCorp = new QLabel(plCorp);
    lbCorp->setObjectName(QStringLiteral("lbCorp"));
    lbCorp->setFont(DialogFont(27, true));
    lbCorp->setGeometry(0, -4, 1000, 40);
    QPalette corp = lbCorp->palette();
    corp.setColor(QPalette::WindowText, QColor(51, 51, 153));
    lbCorp->setPalette(corp);
    auto *raised = new QGraphicsDropShadowEffect(lbCorp); // the raised look: a light edge below right
    raised->setColor(Qt::white);
    raised->setOffset(1.5, 1.5);
    // A blur of 0 draws a sharp white copy of the text 1.5 px down and right of it.
    raised->setBlurRadius(0);
    lbCorp->setGraphicsEffect(raised);
    desk->addWidget(plTop);

    Splitter = new QSplitter(Qt::Horizontal, plDesktop);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(7);
    Splitter->setOpaqueResize(true);
    // Dragging the handle far enough hides either pane completely.
    Splitter->setChildrenCollapsible(true);
    Splitter->setStyleSheet(QStringLiteral("QSplitter { background: rgb(247,246,245); }"
                                           "QSplitter::handle { background: rgb(247,246,245);"
                                           " border-left: 1px solid rgb(160,160,160);"
                                           " border-right: 1px solid white; }"));
    OutLookBar = new QToolBox(Splitter);
    OutLookBar->setObjectName(QStringLiteral("OutLookBar"));
    OutLookBar->setFont(DialogFont(14));
    // The NavScroll and NavPage selectors match the object names FormShow gives the navigation
    // page, which does not exist yet at this point.
    OutLookBar->setStyleSheet(QStringLiteral(
        "QToolBox#OutLookBar { background: rgb(247,246,245); border: 5px solid rgb(247,246,245); }"
        "QToolBox#OutLookBar::tab { font-family: '微软雅黑', 'Microsoft YaHei', 'Noto Sans CJK SC';"
        " font-size: 14px; color: rgb(30,40,70); border: 1px solid rgb(140,160,190);"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(250,250,252), stop:1 "
        "rgb(205,215,232)); }"
        "QScrollArea#NavScroll, QWidget#NavPage { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 rgb(84,128,190), stop:1 rgb(36,76,140)); border: none; }"
        "QToolButton { color: white; background: transparent; border: 1px solid transparent;"
        " border-radius: 4px; font-family: '微软雅黑', 'Microsoft YaHei', 'Noto Sans CJK SC'; font-size: "
        "14px; }"
        "QToolButton:hover { background: rgba(255,255,255,40); border: 1px solid rgba(255,255,255,110); }"
        "QToolButton:pressed { background: rgba(0,0,40,60); }"));
    Splitter->addWidget(OutLookBar);

    plBack = new QWidget(Splitter);
    plBack->setObjectName(QStringLiteral("plBack"));
    plBack->setAutoFillBackground(true);
    QPalette back = plBack->palette();
    back.setColor(QPalette::Window, QColor(56, 107, 165));
    plBack->setPalette(back);
    auto *backLayout = new QGridLayout(plBack);
    backLayout->setContentsMargins(0, 0, 0, 0);
    imgDesktop = new StretchedPicture(plBack);
    imgDesktop->setObjectName(QStringLiteral("imgDesktop"));
    // Ignored size policy: the picture's own size puts no minimum on the splitter pane, so the
    // pane can shrink freely.
    imgDesktop->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    backLayout->addWidget(imgDesktop, 0, 0);
    Splitter->addWidget(plBack);
    // Extra width goes to the picture pane; 200 and 800 only set the starting split.
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({200, 800});
    desk->addWidget(Splitter, 1);

    // Holds the focus while the desktop is shown, so that no visible control has it. Never seen, it
    // takes the windows' own font before it joins the desktop: an edit lays out its text as it is
    // made, and in the base font it would load the serif face for itself alone (a megabyte or so).
    txtCloseImg = new QLineEdit;
    txtCloseImg->setFont(DialogFont(12));
    txtCloseImg->setParent(plDesktop);
    txtCloseImg->setObjectName(QStringLiteral("txtCloseImg"));
    // At x = -50 with a width of 20, the edit lies entirely left of the panel and is never seen.
    txtCloseImg->setGeometry(-50, 0, 20, 20);
    // Click focus only keeps the edit out of the Tab chain; the explicit setFocus calls still
    // reach it.
    txtCloseImg->setFocusPolicy(Qt::ClickFocus);
    // No input method pop-up appears for an edit that cannot be seen.
    txtCloseImg->setAttribute(Qt::WA_InputMethodEnabled, false);

    column->addWidget(work, 1);

    tbTask = new QTabBar(central);
    tbTask->setObjectName(QStringLiteral("tbTask"));
    // Tabs hang below their base line, so the bar reads as a task bar at the window's bottom.
    tbTask->setShape(QTabBar::RoundedSouth);
    tbTask->setFont(DialogFont(14));
    // Each tab keeps its natural width instead of stretching across the bar.
    tbTask->setExpanding(false);
    tbTask->setDrawBase(true);
    // Clicking a tab leaves the keyboard focus inside the workspace window.
    tbTask->setFocusPolicy(Qt::NoFocus);
    tbTask->setStyleSheet(QStringLiteral("QTabBar::tab { height: 25px; padding: 0 14px; }"));
    column->addWidget(tbTask);

    setCentralWidget(central);
}

// Puts the desktop in tab 0 and TaskList entry 0, then connects the tab signal. The connection
// comes after addTab and setCurrentIndex, so those calls do not run a command.
void TfrmMain::FormCreate()
{
    setWindowTitle(SysSet.AppTitle);
    // Starts out false, so no tab command could run before this point.
    TabCommandsEnabled = true;
    TaskList.clear();
    TaskList.append(kDesktop);
    tbTask->addTab(QStringLiteral("系统桌面"));
    tbTask->setCurrentIndex(0);
    connect(tbTask, &QTabBar::currentChanged, this, [this](int index) {
        Guard([&] {
            bool allow = true;
            // The handler always sets allow to true, so the result is not read here.
            tbTaskChange(index, allow);
        });
    });
    lbCorp->setText(SysSet.AllName);
    // As wide as the name: the banner is drawn at the window's width, and a wider label would
    // reach past it.
    lbCorp->resize(lbCorp->sizeHint().width() + 4, lbCorp->height());
    // The translucent panel follows the label's width.
    plCorp->resize(lbCorp->width(), plCorp->height());

    // A picture next to the executable overrides the built-in one. The exact spelling of the name
    // matters on case-sensitive file systems.
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/DeskTop.Jpg");
    // An unreadable file keeps the built-in picture.
    if (!QFile::exists(own) || !imgDesktop->SetFile(own)) imgDesktop->SetFile(DesktopPicturePath());
}

// A non-spontaneous show comes from the program calling show(), not from the window system
// restoring the window, so only those shows rebuild the navigation.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) Guard([this] { FormShow(); });
}

// Rebuilds the navigation page from scratch on each call, so a changed permission string takes
// effect on the next show.
void TfrmMain::FormShow()
{
    while (OutLookBar->count() > 0) {
        const std::unique_ptr<QWidget> page(OutLookBar->widget(0)); // the bar doesn't delete it
        OutLookBar->removeItem(0);
    }
    // Any earlier page was deleted above, so the bar now holds only this one page.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("NavScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("NavPage"));
    // Replaces the layout NavButtons reads, so it always lists the current page's buttons.
    m_navLayout = new QVBoxLayout(page);
    m_navLayout->setContentsMargins(5, 5, 5, 5);
    m_navLayout->setSpacing(4);
    scroll->setWidget(page);
    OutLookBar->addItem(scroll, QStringLiteral("业务导航"));
    OutLookBar->setCurrentIndex(0);

    for (const NavEntry &entry : kNavigation) {
        // Entries with a code appear only when ContainsText finds that code in SysSet.Action. For
        // example, an Action in which it finds "01" and "05" gives three buttons: 01, 05 and the
        // code-less 07.
        if (entry.code && !ContainsText(SysSet.Action, QString::fromLatin1(entry.code), true)) continue;
        auto *button = new TNavButton(page);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(QString::fromUtf8(entry.caption));
        // CmdDo later reads the command from here.
        button->Hint = QString::fromLatin1(entry.command);
        button->ImageIndex = entry.imageIndex;
        button->setIcon(LargeImage(entry.imageIndex));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(100, 80);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        // The button is captured and passed on as the sender, so CmdDo reads the Hint of the
        // button that was clicked.
        connect(button, &QToolButton::clicked, this, [this, button] { Guard([&] { CmdDo(button); }); });
        m_navLayout->addWidget(button, 0, Qt::AlignHCenter);
    }
    // The trailing stretch keeps the buttons at the top. NavButtons skips it because it holds no
    // widget.
    m_navLayout->addStretch(1);
    // While the desktop tab is current, focus is parked in the hidden edit so that no visible
    // control holds it.
    if (tbTask->currentIndex() == 0) txtCloseImg->setFocus();
}

QList<TNavButton *> TfrmMain::NavButtons() const
{
    QList<TNavButton *> buttons;
    // Empty until the first FormShow has built the page.
    if (!m_navLayout) return buttons;
    for (int i = 0; i < m_navLayout->count(); ++i)
        if (auto *b = qobject_cast<TNavButton *>(m_navLayout->itemAt(i)->widget())) buttons << b;
    return buttons;
}

// Skips entries whose form is gone or that are closing, so a window on its way out is never
// brought back; the first live match wins.
const TfrmMain::Workspace *TfrmMain::FindWorkspace(const QString &formName) const
{
    for (const Workspace &w : m_workspaces)
        if (w.form && !w.closing && w.name == formName) return &w;
    return nullptr;
}

QWidget *TfrmMain::WorkspaceForm(const QString &formName) const
{
    const Workspace *w = FindWorkspace(formName);
    return w ? w->form.data() : nullptr;
}

void TfrmMain::AddWorkspace(const QString &formName, QWidget *form)
{
    // Frameless and, on the next line, without a system menu: the frame offers no controls of its
    // own.
    QMdiSubWindow *frame = mdiArea->addSubWindow(form, Qt::SubWindow | Qt::FramelessWindowHint);
    frame->setSystemMenu(nullptr);
    m_workspaces.append({formName, form, frame, false});
    // The name is captured by value, because the workspace entry may already be removed by the
    // time the form is destroyed.
    connect(form, &QObject::destroyed, this,
            [this, formName](QObject *gone) { FormDestroyed(formName, gone); });
    frame->showMaximized();
    // The frame is shown maximised before it is activated, so it fills the area from the start.
    mdiArea->setActiveSubWindow(frame);
}

// A workspace window is gone: drop its frame, and its tab should it not have said so itself.
void TfrmMain::FormDestroyed(const QString &formName, QObject *form)
{
    // While the window itself is being torn down, the workspace list and the tabs are left alone.
    if (m_destroying) return;
    bool reported = true;
    for (int i = 0; i < m_workspaces.size(); ++i) {
        Workspace &w = m_workspaces[i];
        // An entry matches when its form is the destroyed one or already reads null; entries still
        // holding some other form are skipped.
        if (w.form && w.form != form) continue;
        // A window closed through CloseCommand was marked closing and has already lost its tab.
        reported = w.closing;
        // The frame is deleted later, not at once, because this runs inside the destruction of its
        // child form.
        if (w.frame) w.frame->deleteLater();
        m_workspaces.removeAt(i);
        break;
    }
    // reported starts out true, so a form with no matching entry closes nothing. Otherwise its tab
    // is still present, and CloseCommand drops it and opens the tab to its left.
    if (!reported && TaskList.contains(QLatin1Char('=') + formName)) CloseCommand(formName);
}

// The area switches windows by itself on Ctrl+Tab and Ctrl+Shift+Tab: the tab follows, as if
// the user had chosen it. Activations while a command runs or on the desktop are the shell's own.
void TfrmMain::AreaActivated(QMdiSubWindow *frame)
{
    // An index of 0 or below covers both the desktop and an empty tab bar.
    if (!frame || !TabCommandsEnabled || tbTask->currentIndex() <= 0) return;
    for (const Workspace &w : m_workspaces)
        if (w.frame == frame && w.form && !w.closing) {
            const QString command = QLatin1Char('=') + w.name;
            // Only a different tab is opened, so re-activating the current window runs nothing.
            if (TaskList.indexOf(command) != tbTask->currentIndex()) OpenCommand(command, QString());
            return;
        }
}

// Carries out one command string. For example, "=frmStock" the first time: no workspace exists, so
// CreateForm makes the form, AddWorkspace frames it, the command and a tab are appended, and the
// tab becomes current (the tab signal is ignored because the flag is off); finally, because more
// than one tab exists, the desktop is hidden. The second time, the existing frame is brought
// forward, its tab is selected, and the method returns early.
void TfrmMain::OpenCommand(const QString &command, const QString &caption)
{
    // Blocks tbTaskChange and AreaActivated from turning this method's own tab and activation
    // changes into new commands.
    TabCommandsEnabled = false;
    RedrawSuspension suspended(mdiArea);
    // Also when creating or showing a window fails: the tabs must keep working afterwards.
    struct Reenable {
        bool &flag;
        ~Reenable() { flag = true; }
    } reenable{TabCommandsEnabled};

    // An empty command yields a null QChar, which matches neither prefix; mid(1) of an empty
    // string is also empty.
    const QChar kind = command.isEmpty() ? QChar() : command.front();
    const QString name = command.mid(1);

    if (kind == QLatin1Char('=')) {
        if (const Workspace *w = FindWorkspace(name)) {
            plDesktop->hide();
            // showMaximized and setVisible together restore a frame that had been hidden or
            // un-maximised.
            w->frame->showMaximized();
            w->frame->setVisible(true);
            mdiArea->setActiveSubWindow(w->frame);
            w->frame->raise();
            // If the focus is already somewhere inside the form, it stays there.
            if (!w->form->isAncestorOf(QApplication::focusWidget())) w->form->setFocus();
            tbTask->setCurrentIndex(TaskList.indexOf(command));
            return;
        }
        // If CreateForm returns null, no workspace or tab is added.
        if (QWidget *form = CreateForm(name, this)) {
            AddWorkspace(name, form);
            TaskList.append(command);
            tbTask->addTab(caption);
            tbTask->setCurrentIndex(tbTask->count() - 1);
        }
    } else if (kind == QLatin1Char('-')) {
        // Dialog commands add no tab and leave the current tab as it was.
        RunDialog(name);
    }

    if (command == kDesktop) {
        plDesktop->show();
        tbTask->setCurrentIndex(0);
        txtCloseImg->setFocus();
        return;
    }
    // The desktop is hidden only while some workspace tab exists besides tab 0.
    if (kind == QLatin1Char('=') && tbTask->count() > 1) plDesktop->hide();
    // After a dialog run from the desktop, focus goes back to the hidden edit.
    if (tbTask->currentIndex() == 0) txtCloseImg->setFocus();
}

// Drops a workspace's tab and opens the tab to its left. For example, with TaskList {"DeskTop",
// "=frmStock", "=frmShopAll"}, closing frmShopAll gives i = 2 and then opens "=frmStock"; closing
// frmStock instead gives i = 1 and then opens "DeskTop".
void TfrmMain::CloseCommand(const QString &formName)
{
    // removeTab below changes the current tab; with the flag off, that change runs no command. The
    // OpenCommand at the end turns the flag back on.
    TabCommandsEnabled = false;
    const int i = TaskList.indexOf(QLatin1Char('=') + formName);
    // -1 means no such tab exists, and 0 is the desktop, which cannot be closed.
    if (i <= 0) {
        TabCommandsEnabled = true; // nothing to drop: the tabs keep working
        return;
    }
    for (Workspace &w : m_workspaces)
        if (w.name == formName && !w.closing) {
            // The window is on its way out: never bring it back, and hide its frame at once.
            w.closing = true;
            // The entry stays in m_workspaces until FormDestroyed removes it when the form is
            // destroyed.
            if (w.frame) w.frame->hide();
            break;
        }
    TaskList.removeAt(i);
    tbTask->removeTab(i);
    OpenCommand(TaskList.at(i - 1), QString());
}

void TfrmMain::CmdDo(QObject *sender)
{
    // The sender is either a navigation button or a QAction carrying a dynamic "Hint" property;
    // other senders and empty hints do nothing.
    if (auto *button = qobject_cast<TNavButton *>(sender)) {
        if (!button->Hint.isEmpty()) OpenCommand(button->Hint, button->text());
    } else if (auto *item = qobject_cast<QAction *>(sender)) {
        const QString hint = item->property("Hint").toString();
        if (!hint.isEmpty()) OpenCommand(hint, item->text());
    }
}

void TfrmMain::tbTaskChange(int newIndex, bool &allowChange)
{
    allowChange = true;
    // Indexes outside TaskList, such as -1 when the bar empties, are ignored, as is every change
    // made while a command runs.
    if (TabCommandsEnabled && newIndex >= 0 && newIndex < TaskList.size())
        OpenCommand(TaskList.at(newIndex), QString());
}

void TfrmMain::FormCloseQuery(bool &canClose)
{
    canClose = MsgAsk(QStringLiteral("您确定要退出本系统吗？"));
    // Once the question box closes, focus goes back to the hidden edit if the desktop is showing.
    if (tbTask->currentIndex() == 0) txtCloseImg->setFocus();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // canClose starts out false, so the window closes only if FormCloseQuery sets it to true.
    bool canClose = false;
    Guard([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}
