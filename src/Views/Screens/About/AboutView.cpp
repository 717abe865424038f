/*
 * Builds the About screen in two steps. aboutSnapshot reads raw values from the inventory store,
 * the helper service and the build, and aboutContent turns them into card, row and note texts
 * without touching widgets. AboutView lays out the header, the metric row, a two-pane splitter and
 * a closing info bar once. After that, refresh clears and refills the card row and both panes from
 * a fresh snapshot whenever a connected store or service signal fires. exportDiagnosticReport
 * writes the report through the shared atomic export and keeps the last failure in m_exportError
 * until its alert is dismissed.
 */
#include "Views/Screens/About/AboutView.h"

#include "HelperClient/PluginManagementService.h"
#include "Model/HistoryOperation.h"
#include "Store/AppVersion.h"
#include "Store/PluginInventoryStore.h"
#include "Views/Kit/DetailRow.h"
#include "Views/Kit/FlatSplitter.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TextStyle.h"
#include "Views/Screens/Shared/AtomicExport.h"
#include "Views/Screens/Shared/ScreenLayout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// Every string here is translated in the "AboutView" context.
QString text(const char* source) {
    return QCoreApplication::translate("AboutView", source);
}

// Title3 at bold weight, used for both pane titles.
QFont boldTitle3() {
    QFont font = textFont(TextStyle::title3);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// Copies each value once, so aboutContent works on a plain value and needs neither the store nor
// the service.
AboutSnapshot aboutSnapshot(const PluginInventoryStore& store, const PluginManagementService& service) {
    AboutSnapshot snapshot;
    snapshot.appVersion = appVersion();
    snapshot.appBuildNumber = applicationBuild();
    snapshot.appVersionLabel = appVersionLabel();
    snapshot.productCount = static_cast<qsizetype>(store.plugins().size());
    snapshot.operationCount = countHistoryOperations(store.history());
    snapshot.checks = service.releaseReadinessChecks();
    snapshot.helperVersion = service.helperVersion();
    snapshot.helperIsReachable = service.helperIsReachable();
    snapshot.lastScanDate = store.lastScanDate();
    snapshot.lastReconciliation = store.lastReconciliation();
    snapshot.inaccessibleLocations = store.inaccessibleLocations();
    snapshot.quarantinedBundleCount = store.quarantinedBundleCount();
    return snapshot;
}

AboutContent aboutContent(const AboutSnapshot& snapshot, const Formatters& formatters) {
    AboutContent content;
    // std::all_of is true on an empty range, so with no checks the release card reads "0/0" in
    // green with "Ready for archive test".
    content.allChecksPassed =
        std::all_of(snapshot.checks.begin(), snapshot.checks.end(),
                    [](const DirectDistributionReadinessCheck& check) { return check.passed; });
    content.readinessSummary = releaseReadinessSummary(snapshot.checks);
    const QColor readiness = content.allChecksPassed ? Palette::green() : Palette::amber();
    // Four cards in fixed order: version, products, release checks, operations. For example, 5 of
    // 7 passing checks give the value "5/7" in amber with "Action required".
    content.cards = {
        {QStringLiteral("app.badge"), text("Version"), snapshot.appVersion,
         text("Build ") + snapshot.appBuildNumber, Palette::accent()},
        {QStringLiteral("puzzlepiece.extension"), text("Products"), QString::number(snapshot.productCount),
         text("Current inventory"), Palette::green()},
        {QStringLiteral("checkmark.seal"), text("Release Checks"),
         QString::number(passedReadinessCheckCount(snapshot.checks)) + u'/' +
             QString::number(snapshot.checks.size()),
         content.allChecksPassed ? text("Ready for archive test") : text("Action required"), readiness},
        {QStringLiteral("clock.arrow.circlepath"), text("Operations"),
         QString::number(snapshot.operationCount), text("Product actions stored locally"), Palette::accent()},
    };
    // A missing helper version shows "No response", and a scan date that was never set shows
    // "Never".
    content.detailRows = {
        {text("Application"), snapshot.appVersionLabel},
        {text("Helper Build"), snapshot.helperVersion.value_or(text("No response"))},
        {text("Secure Handshake"), snapshot.helperIsReachable ? text("Connected") : text("Not Connected")},
        {text("Last Scan"),
         snapshot.lastScanDate ? formatters.abbreviatedDateShortTime(*snapshot.lastScanDate) : text("Never")},
        {text("Quarantined Bundles"), QString::number(snapshot.quarantinedBundleCount)},
    };
    // With no reconciliation the field stays empty, and refresh then skips the divider and that
    // section.
    if (snapshot.lastReconciliation)
        content.reconciliation = snapshot.lastReconciliation->summaryText();
    content.unreadableLocations = snapshot.inaccessibleLocations;
    return content;
}

SaveRequest diagnosticReportSaveRequest() {
    SaveRequest request;
    request.title = text("Export Quorvane Diagnostic Report");
    request.defaultFileName = QStringLiteral("Quorvane-Diagnostic-Report.txt");
    request.nameFilter = text("Plain text (*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    return request;
}

AboutView::AboutView(PluginInventoryStore& store, PluginManagementService& service, ScreenServices services,
                     QWidget* parent)
    : QWidget(parent), m_store(store), m_service(service), m_services(std::move(services)) {
    setObjectName(QStringLiteral("aboutView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    // The button lives in the page header and triggers the same export that callers can run
    // directly.
    auto* exportButton = new KitButton(text("Export Diagnostic Report…"),
                                       QStringLiteral("wrench.and.screwdriver"), ButtonStyle::plain);
    exportButton->setObjectName(QStringLiteral("exportDiagnosticReportButton"));
    connect(exportButton, &QPushButton::clicked, this, &AboutView::exportDiagnosticReport);
    column->addWidget(new PageHeader(text("About Quorvane"),
                                     text("Build information, scan health, and support diagnostics."),
                                     exportButton, this));

    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("aboutMetrics"));
    auto* cardRow = new QHBoxLayout(m_cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(14);
    column->addWidget(m_cards);

    auto* split = new FlatSplitter(Qt::Horizontal, Palette::hairline(), this);
    split->setObjectName(QStringLiteral("aboutSplit"));
    split->setChildrenCollapsible(false);
    // The order of these calls fixes the pane indices read just below.
    addSplitPane(split, QStringLiteral("releaseCandidatePane"), 16);
    addSplitPane(split, QStringLiteral("folderAccessPane"), 14);
    // Index 0 is the release pane and index 1 the folder pane; swapping the calls above would swap
    // what refresh fills.
    m_releasePane = split->widget(0);
    m_folderPane = split->widget(1);
    column->addWidget(split, 1);

    column->addWidget(
        new InfoBar(text("Find Plugins. Not Frustration. Quorvane never permanently deletes plugin bundles."),
                    Palette::accent(), this));

    // Every store and service signal that touches a shown value rebuilds the screen through
    // refresh.
    connect(&m_store, &PluginInventoryStore::pluginsChanged, this, &AboutView::refresh);
    for (auto signal : {&PluginInventoryStore::historyChanged, &PluginInventoryStore::lastScanDateChanged,
                        &PluginInventoryStore::lastReconciliationChanged,
                        &PluginInventoryStore::inaccessibleLocationsChanged})
        connect(&m_store, signal, this, &AboutView::refresh);
    for (auto signal :
         {&PluginManagementService::statusChanged, &PluginManagementService::helperIsReachableChanged,
          &PluginManagementService::helperVersionChanged})
        connect(&m_service, signal, this, &AboutView::refresh);
    // Fills the screen once at construction, before any signal arrives.
    refresh();
}

void AboutView::refresh() {
    // Each refresh starts from a fresh snapshot and keeps nothing from the last one, so the order
    // in which signals arrive does not matter.
    const AboutContent content = aboutContent(aboutSnapshot(m_store, m_service), *m_services.formatters);

    auto* cardRow = m_cards->layout();
    // Without clearing first, each refresh would append another four cards.
    clearLayout(cardRow);
    for (const AboutCard& card : content.cards)
        cardRow->addWidget(
            new MetricCard(card.icon, card.title, card.value, card.detail, card.color, m_cards));

    // The static cast relies on each pane having been given a QVBoxLayout by addSplitPane.
    auto* release = static_cast<QVBoxLayout*>(m_releasePane->layout());
    clearLayout(release);
    auto* releaseTitle =
        new SymbolLabel(QStringLiteral("checkmark.shield"), text("Direct Distribution Release Candidate"),
                        TextStyle::title3, Palette::accent(), m_releasePane);
    releaseTitle->setObjectName(QStringLiteral("releaseCandidateTitle"));
    // Only the text gets the bold font; the icon keeps the size computed from the regular title3
    // font.
    releaseTitle->textLabel()->setFont(boldTitle3());
    release->addWidget(releaseTitle);
    auto* summary = new InfoBar(content.readinessSummary,
                                content.allChecksPassed ? Palette::green() : Palette::amber(), m_releasePane);
    summary->setObjectName(QStringLiteral("readinessSummary"));
    release->addWidget(summary);
    // Rows appear in the order aboutContent lists them.
    for (const auto& [label, value] : content.detailRows)
        release->addWidget(new DetailRow(label, value, m_releasePane));
    if (content.reconciliation) {
        release->addWidget(makeDivider(m_releasePane));
        auto* heading =
            makeLabel(text("Last Reconciliation"), TextStyle::headline, std::nullopt, m_releasePane);
        heading->setObjectName(QStringLiteral("lastReconciliationTitle"));
        release->addWidget(heading);
        auto* sentence =
            makeLabel(*content.reconciliation, TextStyle::body, Palette::secondaryText(), m_releasePane);
        sentence->setObjectName(QStringLiteral("lastReconciliationText"));
        sentence->setWordWrap(true);
        release->addWidget(sentence);
    }
    // The stretch keeps the rows gathered at the top of the pane.
    release->addStretch(1);

    auto* folders = static_cast<QVBoxLayout*>(m_folderPane->layout());
    clearLayout(folders);
    auto* folderTitle = makeLabel(text("Folder Access"), TextStyle::title3, std::nullopt, m_folderPane);
    folderTitle->setFont(boldTitle3());
    folders->addWidget(folderTitle);
    // An empty list shows the green bar in place of the caption and path boxes.
    if (content.unreadableLocations.isEmpty()) {
        auto* clear = new InfoBar(text("No unreadable plugin folders were reported by the last scan."),
                                  Palette::green(), m_folderPane);
        clear->setObjectName(QStringLiteral("noUnreadableFolders"));
        folders->addWidget(clear);
    } else {
        auto* caption = makeLabel(text("These locations could not be read. Quorvane did not request broader "
                                       "access or stop the rest of the scan."),
                                  TextStyle::caption, Palette::secondaryText(), m_folderPane);
        caption->setObjectName(QStringLiteral("unreadableFoldersCaption"));
        caption->setWordWrap(true);
        folders->addWidget(caption);
        // One path box per unreadable location, in the store's order.
        for (const QString& location : content.unreadableLocations)
            folders->addWidget(new PathBox(text("Unreadable Location"), location, m_folderPane));
    }
    // The stretch sits before the closing bar, which keeps that note at the bottom of the pane.
    folders->addStretch(1);
    folders->addWidget(new InfoBar(text("Diagnostic reports omit the full plugin inventory and quarantine "
                                        "operation IDs."),
                                   Palette::accent(), m_folderPane));
}

void AboutView::exportDiagnosticReport() {
    // The section is asked for first; the store places it inside the report it writes.
    const ExportOutcome outcome =
        exportAtomically(*m_services.saveLocation, this, diagnosticReportSaveRequest(), [this] {
            // The lambda fetches the helper's diagnostics section each time it runs, and the
            // store's report text is written as UTF-8.
            return m_store.diagnosticReport(m_service.diagnosticsSection()).toUtf8();
        });
    switch (outcome.kind) {
    // Cancelling the save panel leaves no notice and no error.
    case ExportOutcome::Kind::cancelled:
        return;
    // A successful write shows a success notice through the store.
    case ExportOutcome::Kind::written:
        m_store.presentNotice(OperationNotice::make(text("Diagnostic Report Exported"),
                                                    text("The support report was saved to the location you "
                                                         "selected."),
                                                    NoticeStyle::success));
        return;
    case ExportOutcome::Kind::failed:
        // The error is kept while the failure alert is up, so exportError() reports it until then.
        m_exportError = outcome.error;
        presentExportFailure(this, outcome.error, text("The diagnostic report could not be exported."),
                             [view = QPointer(this)] {
                                 if (view)
                                     view->m_exportError.reset();
                             });
        return;
    }
}

} // namespace quorvane
