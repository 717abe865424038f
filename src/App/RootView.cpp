/*
 * Builds the window's two columns and swaps the detail screen whenever the navigation section
 * changes. The constructor creates the owned objects in member order, then the splitter with the
 * sidebar and the detail column. It connects section changes to a sidebar refresh and a screen
 * rebuild, and count changes to the sidebar badges. showSelectedSection replaces the screen
 * through makeScreen and moves keyboard focus across when focus was inside the old screen. On
 * close, the store's unsaved changes are written first, and a failure keeps the window open behind
 * an alert. The destructor removes the notice presenter and the screens before the owned objects
 * go.
 */
#include "App/RootView.h"

#include "App/ClosedTransaction.h"
#include "App/NoticePresenter.h"
#include "App/Sidebar.h"
#include "App/StoreShellSource.h"
#include "App/UnsavedChangesAlert.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/FlatSplitter.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/ReadingOrder.h"
#include "Views/Screens/About/AboutView.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"
#include "Views/Screens/History/HistoryView.h"
#include "Views/Screens/Inventory/InventoryView.h"
#include "Views/Screens/PermanentQuarantine/PermanentQuarantineView.h"
#include "Views/Screens/PluginManagement/PluginManagementView.h"
#include "Views/Screens/Protected/ProtectedView.h"
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Views/Screens/SafetyGuide/SafetyGuideView.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

constexpr int sidebarMinimumWidth = 235;
constexpr int sidebarIdealWidth = 255;
constexpr int sidebarMaximumWidth = 285;

} // namespace

RootView::RootView(QWidget* parent) : RootView(RootViewObjects::production(), bundleImageLoader(), parent) {}

// The initializer list runs in member declaration order, and that order matches the dependencies:
// the shell source and the cleanup controller take references to the store and service built
// before them. Reordering the members would hand them objects not yet made.
RootView::RootView(const RootViewObjects& objects, const ImageLoader& images, QWidget* parent)
    : QWidget(parent), m_inventoryStore(objects.makeInventoryStore()),
      m_folderAccess(objects.makeFolderAccess()), m_managementService(objects.makeManagementService()),
      m_source(std::make_unique<StoreShellSource>(*m_inventoryStore)),
      m_screenServices(objects.screenServices), m_cleanupRun(std::make_unique<FormatCleanupRunController>(
                                                    *m_inventoryStore, m_inventoryStore->journals(),
                                                    m_inventoryStore->cleanupRuns(), *m_managementService)),
      m_navigation(new NavigationState(this)) {
    setObjectName(QStringLiteral("rootView"));
    setWindowTitle(QStringLiteral("Quorvane"));
    setMinimumSize(1180, 720);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A one-pixel handle with children that cannot collapse keeps the sidebar always present. The
    // sidebar's minimum and maximum widths then limit how far the handle moves.
    m_splitter = new FlatSplitter(Qt::Horizontal, Palette::hairline(), this);
    m_splitter->setObjectName(QStringLiteral("splitView"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_sidebar = new Sidebar(m_navigation->sectionBinding(), images, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_splitter->addWidget(m_sidebar);

    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("detailColumn"));
    m_detail->setAutoFillBackground(true);
    QPalette colours = m_detail->palette();
    colours.setColor(QPalette::Window, Palette::background());
    m_detail->setPalette(colours);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_detail);
    // Stretch factors 0 and 1 send all extra width from a window resize to the detail column, so
    // the sidebar keeps its width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The sidebar starts at its ideal 255 and the detail column at 1440 - 255 = 1185.
    m_splitter->setSizes({sidebarIdealWidth, 1440 - sidebarIdealWidth});

    // Any section change re-marks the sidebar row and swaps the screen, whether it comes from the
    // sidebar, from a screen's binding or from code.
    connect(m_navigation, &NavigationState::sectionChanged, this, [this] {
        m_sidebar->refreshSelection();
        showSelectedSection();
    });
    connect(m_source.get(), &ShellSource::sidebarCountsChanged, this, &RootView::refreshCounts);
    // Both are run once by hand because neither signal has fired yet. The badges get their first
    // counts and the detail column its first screen.
    refreshCounts();
    showSelectedSection();
    m_notices = new NoticePresenter(*m_source, this);
    ClosedTransaction::reportNoted(*m_inventoryStore, m_inventoryStore->journals(), this);
    // A folder the desktop could not show would otherwise leave the click without any answer.
    setFolderNotOpenedHandler(
        [store = QPointer<PluginInventoryStore>(m_inventoryStore.get())](const QString& folder) {
            // The handler is installed outside this object and may be called after the store is
            // gone, so it holds a QPointer and drops the notice once the store has been deleted.
            if (store)
                store->presentNotice(folderNotOpenedNotice(folder));
        });
}

void RootView::closeEvent(QCloseEvent* event) {
    // A change kept only in memory after a failed write is written now; when that fails too, the
    // window stays until the user has read what quitting would lose and chosen.
    if (!m_quitWithoutSaving) {
        // While the alert is up, further close requests are refused rather than stacking a second
        // alert.
        if (m_unsavedAlert && m_unsavedAlert->isVisible()) {
            event->ignore();
            return;
        }
        // Writes whatever the store still holds only in memory. A failure blocks closing only
        // while some unsaved change remains; a failure with an empty change list lets the window
        // close.
        const auto failure = m_inventoryStore->saveUnsavedChanges();
        if (failure && !m_inventoryStore->unsavedChanges().empty()) {
            event->ignore();
            // Try Again calls close() again, which reruns this handler and retries the write. Quit
            // sets the flag, so the next pass skips saving altogether.
            m_unsavedAlert = presentUnsavedChangesAlert(
                this, *failure, m_inventoryStore->unsavedChanges(), [this] { close(); },
                [this] {
                    m_quitWithoutSaving = true;
                    close();
                });
            return;
        }
    }
    // Closing ends the program at once, whatever the helper is doing.
    ClosedTransaction::noteIfInFlight(*m_inventoryStore, m_inventoryStore->journals());
    QWidget::closeEvent(event);
}

RootView::~RootView() {
    // Cleared first so that no notice can be sent to a store this destructor is about to destroy.
    setFolderNotOpenedHandler(nullptr);
    // The presenter and the screens use the owned objects, which go before the child widgets do.
    delete m_notices;
    // The direct children of the detail column include the current screen and any replaced screen
    // still waiting on deleteLater, because removing a widget from the layout does not reparent
    // it. Both go here, before the unique_ptr members destroy what they use.
    qDeleteAll(m_detail->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void RootView::refreshCounts() {
    m_sidebar->setCounts(m_source->sidebarCounts());
}

void RootView::showSelectedSection() {
    // An empty section maps to Inventory. For example, from Inventory, setSection(nullopt) maps to
    // Inventory, matches m_screenSection and returns without rebuilding.
    const AppSection section = m_navigation->section().value_or(AppSection::inventory);
    if (m_screen && m_screenSection == section)
        return;
    // A control that opened another section (a "Back to Inventory") goes with its screen: the
    // focus follows into the new screen instead of falling to the sidebar.
    const bool focusInScreen = m_screen && m_screen->isAncestorOf(focusWidget());
    if (m_screen) {
        m_detail->layout()->removeWidget(m_screen);
        m_screen->hide();
        // Deferred deletion, because this can run from a signal of a widget inside the old screen,
        // and that widget must outlive its own handler.
        m_screen->deleteLater();
    }
    // A fresh screen is built every time, so whatever a screen needs across switches has to come
    // through the objects and bindings passed to it.
    m_screen = makeScreen(section);
    m_screenSection = section;
    m_detail->layout()->addWidget(m_screen);
    if (focusInScreen) {
        // Once the new screen shows, as the layout shows what is added to it.
        QMetaObject::invokeMethod(
            m_screen,
            [screen = QPointer<QWidget>(m_screen)] {
                const QList<QWidget*> order = widgetsInReadingOrder(screen);
                // The queued call runs after the layout has shown the screen. Since the screen is
                // the call's context, the call is dropped if the screen is deleted first. Focus
                // goes to the first tab stop in reading order, or stays put when there is none.
                const auto first = std::ranges::find_if(order, isTabStop);
                if (first != order.end())
                    giveFocus(*first, Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

QWidget* RootView::makeScreen(AppSection section) {
    // Each section's screen takes its objects and bindings here; those that begin file actions also
    // take the store's journals.
    TransactionJournals& journals = m_inventoryStore->journals();
    switch (section) {
    case AppSection::inventory:
        // Inventory, Protected and Quarantine receive the same selected-plugin binding, so they
        // all read and write one shared selection.
        return new InventoryView(*m_folderAccess, *m_managementService, *m_inventoryStore, journals,
                                 m_navigation->selectedPluginIDBinding(), m_navigation->queryBinding(),
                                 m_screenServices, m_detail);
    case AppSection::formatCleanup:
        return new FormatCleanupView(*m_managementService, *m_inventoryStore, journals,
                                     m_inventoryStore->cleanupRuns(), *m_cleanupRun, m_screenServices,
                                     m_detail);
    case AppSection::history:
        return new HistoryView(*m_inventoryStore, m_screenServices, m_detail);
    case AppSection::safetyGuide:
        return new SafetyGuideView(m_detail);
    case AppSection::pluginManagement:
        return new PluginManagementView(*m_managementService, m_screenServices, m_detail);
    case AppSection::about:
        return new AboutView(*m_inventoryStore, *m_managementService, m_screenServices, m_detail);
    case AppSection::protected_:
        return new ProtectedView(*m_inventoryStore, m_navigation->selectedPluginIDBinding(), m_detail);
    case AppSection::quarantine:
        return new QuarantineView(*m_managementService, *m_inventoryStore, journals,
                                  m_navigation->selectedPluginIDBinding(), m_detail);
    case AppSection::permanentQuarantine:
        // With the section binding, this screen can change the section itself, and through
        // sectionChanged that replaces this very screen.
        return new PermanentQuarantineView(*m_inventoryStore, m_navigation->sectionBinding(), m_detail);
    case AppSection::trashRecovery:
        return new TrashRecoveryView(*m_managementService, *m_inventoryStore, journals, m_screenServices,
                                     m_detail);
    }
    return nullptr;
}

bool RootView::focusNextPrevChild(bool next) {
    // The reading-order helper is tried first; only when it moves no focus does Qt's default focus
    // chain decide.
    return focusInReadingOrder(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace quorvane
