/*
 * Tests for exporting the operation history as CSV and the diagnostic report as text, and for the
 * first state of the history and about screens. ScreenObjects writes a state file holding the
 * given history under a temporary tree. It opens a PluginInventoryStore isolated there with a
 * fixed clock, plus a PluginManagementService whose registry reports not registered. Exports go
 * through FakeScreenServices' save panel: with no answer it cancels, a path in the tree succeeds,
 * and a path under a missing folder fails to write. The CSV is checked byte for byte, then read
 * back with Python's csv module.
 */
#include "HelperClient/PluginManagementService.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Store/PluginInventoryStore.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Screens/About/AboutView.h"
#include "Views/Screens/History/HistoryCsvExport.h"
#include "Views/Screens/History/HistoryView.h"

#include "ScreenTestSupport.h"
#include "Store/StoreEnvironment.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Support/Fixtures/FixtureTextLocale.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Builds a history item with a new id and the fixed time "9:05 AM". An empty transaction or format
// becomes nullopt, and the two trailing fields are left value-initialized.
HistoryItem line(HistoryKind kind, const QString& plugin, const QString& detail,
                 const QString& transaction = {}, const QString& format = {}) {
    return HistoryItem{QUuid::createUuid(),
                       plugin,
                       kind,
                       detail,
                       QStringLiteral("9:05 AM"),
                       transaction.isEmpty() ? std::nullopt : std::optional(transaction),
                       format.isEmpty() ? std::nullopt : std::optional(format),
                       {},
                       {}};
}

// Every field the CSV has to protect: a comma, a quote, a line feed, a bare carriage return and a
// name a spreadsheet would run as a formula.
std::vector<HistoryItem> awkwardHistory() {
    const QString moved = QStringLiteral("Moved through the helper.");
    // The two T1 lines share a product and a transaction, so they group into one operation. The
    // five items become four CSV rows and four list rows, the first with "AU + VST3" and 2
    // bundles.
    return {
        line(HistoryKind::quarantine, "Fern, Hill", moved, "T1", "VST3"),
        line(HistoryKind::quarantine, "Fern, Hill", moved, "T1", "AU"),
        line(HistoryKind::scan, "Inventory", "Found the \"Pro\" edition.\nTwo folders were read."),
        line(HistoryKind::protection, "=HYPERLINK(\"x\")", "Protected\rall formats"),
        line(HistoryKind::restore, "Tidewater", moved, "T2", "AU"),
    };
}

// The store and helper service of a window beneath a temporary folder, the history given.
class ScreenObjects {
public:
    // Every path the store or service touches lies under the temporary tree. The state file is
    // written before the store is made, so the store loads this history.
    explicit ScreenObjects(std::vector<HistoryItem> history = {}) {
        PersistedInventory state;
        // The current schema version keeps the store from treating the file as an older or unknown
        // format.
        state.schemaVersion = currentInventorySchemaVersion;
        state.history = std::move(history);
        const QString support = tree.makeDirectory(QStringLiteral("support"));
        tree.makeDirectory(QStringLiteral("support/Quorvane"));
        // writeStateFile reports failure through an empty result; a failure here would leave the
        // store starting with no history.
        EXPECT_TRUE(writeStateFile(state, inventoryStateFileURL(support)).has_value());
        // System roots and home are folders inside the tree, so a scan reads nothing of the real
        // machine.
        StoreEnvironment environment = StoreEnvironment::isolated(
            support, SystemRoots::underPrefix(tree.makeDirectory(QStringLiteral("root"))),
            tree.makeDirectory(QStringLiteral("home")));
        // A fixed clock, so that the report's "Generated" line is the same however often it is made.
        environment.now = [] { return Timestamp{7.5e8}; };
        store = std::make_unique<PluginInventoryStore>(std::move(environment));
        // The connection factory yields null and the registry is NotRegistered, so the service
        // reports no helper; this is what the about screen's "Not Enabled" and "Not Connected"
        // come from.
        service = std::make_unique<PluginManagementService>(
            std::make_unique<NotRegistered>(), [](const HelperEndpoint&) { return nullptr; },
            InstallLayout{tree.path()});
    }

    QString exportPath(const QString& name) const { return tree.path(name); }

    // Members are destroyed in reverse order, so the service and store go before the tree that
    // holds their files is removed.
    testing::TemporaryTree tree;
    testing::PinnedTextLocale locale;
    testing::FakeScreenServices fakes;
    std::unique_ptr<PluginInventoryStore> store;
    std::unique_ptr<PluginManagementService> service;

private:
    // Registration fails at once with unitMissing through its completion; unregistering succeeds;
    // the endpoint is empty.
    class NotRegistered : public ServiceRegistry {
    public:
        ServiceRegistrationStatus status() override { return ServiceRegistrationStatus::notRegistered; }
        void registerService(Completion done) override {
            done(std::unexpected(ServiceRegistryError::unitMissing));
        }
        void unregisterService(Completion done) override { done({}); }
        HelperEndpoint endpoint() const override { return {}; }
    };
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file reads as "<missing>", so a file that was never written fails distinctly
    // from one written empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QMessageBox* exportFailedAlert(const QWidget& view) {
    // The alert can be created through the event loop, so pending events run before looking for
    // it.
    QApplication::processEvents();
    return view.findChild<QMessageBox*>(QStringLiteral("exportFailedAlert"));
}

TEST(HistoryCsvDocumentTest, QuotesEveryAwkwardFieldAndEndsEachLineWithALineFeed) {
    // Pins the text locale so the formatted texts match the literals below.
    const testing::PinnedTextLocale locale;
    // Lines written before the moment was kept have an empty "Date".
    const QByteArray expected =
        "Time,Operation,Product,Formats,Format Bundles,Detail,Result,Date\n"
        "9:05 AM,Moved to Quarantine,\"Fern, Hill\",AU + VST3,2,"
        "AU + VST3 moved to reversible quarantine as one product transaction.,Successful,\n"
        "9:05 AM,Scan Completed,Inventory,,,\"Found the \"\"Pro\"\" edition.\nTwo folders were read.\","
        "Successful,\n"
        "9:05 AM,Protection Enabled,\"'=HYPERLINK(\"\"x\"\")\",,,\"Protected\rall formats\",Successful,\n"
        "9:05 AM,Restored,Tidewater,AU,1,"
        "AU restored to the recorded original location as one product transaction.,Successful,\n";
    EXPECT_EQ(historyCsvDocument(awkwardHistory()), expected);

    // A kept date is written as year-month-day, and a canceled scan's result reads "No changes
    // made".
    HistoryItem dated = line(HistoryKind::scanCanceled, "Inventory", "Canceled.");
    dated.date = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 9), QTime(9, 5)));
    EXPECT_EQ(historyCsvDocument({dated}),
              "Time,Operation,Product,Formats,Format Bundles,Detail,Result,Date\n"
              "9:05 AM,Scan Canceled,Inventory,,,Canceled.,No changes made,2026-12-09\n");
}

TEST(HistoryCsvDocumentTest, PythonsCsvReaderReadsBackEveryField) {
    const testing::PinnedTextLocale locale;
    const testing::TemporaryTree tree;
    const QString path = tree.writeFile(QStringLiteral("history.csv"), historyCsvDocument(awkwardHistory()));
    // Needs python3 on the PATH; the script prints the parsed rows as JSON on standard output.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))"),
                  path});
    // Waits up to 30 seconds; a timeout or a non-zero exit fails with the process's own error
    // text.
    ASSERT_TRUE(python.waitForFinished(30000)) << python.errorString().toStdString();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    std::vector<QStringList> expected{historyCsvHeader()};
    // The expected rows come from the same grouped records the document is built from, with the
    // apostrophe guard applied, so every field must come back exactly as written.
    for (QStringList record : historyCsvRecords(groupHistoryOperations(awkwardHistory()))) {
        for (QString& field : record) {
            if (field.startsWith(u'='))
                field.prepend(u'\''); // what the spreadsheet guard adds
        }
        expected.push_back(record);
    }
    // One header row plus the four grouped operations.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QStringList read;
        for (const QJsonValue& field : rows[i].toArray())
            read << field.toString();
        EXPECT_EQ(read, expected[static_cast<std::size_t>(i)]) << "line " << i;
    }
}

TEST(HistoryViewExportTest, EmptyHistoryShowsZerosAndDisablesTheExport) {
    ScreenObjects objects;
    HistoryView view(*objects.store, objects.fakes.services());
    const auto* button = view.findChild<KitButton*>(QStringLiteral("exportHistoryButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    const auto values = view.findChildren<QLabel*>(QStringLiteral("metricValue"));
    // All four metric cards show 0 when there is no history.
    ASSERT_EQ(values.size(), 4);
    for (const QLabel* value : values)
        EXPECT_EQ(value->text(), "0");
    EXPECT_EQ(
        view.findChild<QStackedWidget*>(QStringLiteral("historyContent"))->currentWidget()->objectName(),
        "historyEmptyState");
}

TEST(HistoryViewExportTest, CancelWritesNothingSuccessPostsTheNoticeFailureShowsTheAlert) {
    ScreenObjects objects(awkwardHistory());
    HistoryView view(*objects.store, objects.fakes.services());
    EXPECT_TRUE(view.findChild<KitButton*>(QStringLiteral("exportHistoryButton"))->isEnabled());
    // Five history items group into four operations, as in the CSV.
    EXPECT_EQ(view.listModel()->rowCount(), 4);

    // No panel answer means the user canceled: the panel is asked once, and neither a notice nor
    // an error follows.
    view.exportHistory();
    ASSERT_EQ(objects.fakes.panel->asked.size(), 1u);
    EXPECT_EQ(objects.fakes.panel->asked[0].title, "Export Quorvane Operation History");
    EXPECT_EQ(objects.fakes.panel->asked[0].defaultFileName, "Quorvane-Operation-History.csv");
    EXPECT_FALSE(objects.store->notice());
    EXPECT_FALSE(view.exportError());
    EXPECT_EQ(exportFailedAlert(view), nullptr);

    const QString path = objects.exportPath(QStringLiteral("history.csv"));
    objects.fakes.panel->answer = path;
    view.exportHistory();
    // The written bytes must equal the CSV document built from the store's history.
    EXPECT_EQ(readFile(path), historyCsvDocument(objects.store->history()));
    ASSERT_TRUE(objects.store->notice());
    EXPECT_EQ(objects.store->notice()->title, "History Exported");
    EXPECT_EQ(objects.store->notice()->message,
              "The operation-history CSV was saved to the location you selected.");
    // The notice is dismissed so that its absence after the failing export means something.
    objects.store->dismissNotice(objects.store->notice()->id);

    // The folder does not exist, so opening the file for writing fails.
    objects.fakes.panel->answer = objects.exportPath(QStringLiteral("missing/folder/history.csv"));
    view.exportHistory();
    EXPECT_FALSE(objects.store->notice());
    ASSERT_TRUE(view.exportError());
    QMessageBox* alert = exportFailedAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Export Failed");
    EXPECT_EQ(alert->informativeText(), *view.exportError());
    // Dismissing the alert with its only button clears the view's export error.
    alert->buttons().front()->click();
    QApplication::processEvents();
    EXPECT_FALSE(view.exportError());
}

TEST(HistoryViewExportTest, ANewHistoryLineKeepsTheListWhereTheReaderScrolledIt) {
    std::vector<HistoryItem> history;
    // Sixty rows make the list tall enough to scroll beyond 400.
    for (int index = 0; index < 60; ++index)
        history.push_back(line(HistoryKind::scan, "Inventory", QStringLiteral("Scan %1.").arg(index)));
    ScreenObjects objects(std::move(history));
    HistoryView view(*objects.store, objects.fakes.services());
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    auto* list = view.findChild<QListView*>(QStringLiteral("historyList"));
    ASSERT_NE(list, nullptr);
    QScrollBar* scroll = list->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 400);
    scroll->setValue(400);

    // Protecting a product adds a history line, which reaches the screen as a 61st row.
    objects.store->setProtection(testing::productWithoutRecords("Fern", "Hill", {"AU"}, "/x/Fern.component"),
                                 true);
    QApplication::processEvents();
    EXPECT_EQ(view.listModel()->rowCount(), 61);
    // The new row must not move the scroll position the reader left.
    EXPECT_EQ(scroll->value(), 400);
}

// Rows are read against the day they were made; shown again on another day (the window left open
// past midnight), the screen reads them anew.
TEST(HistoryViewExportTest, ShownOnAnotherDayTheRowsReadTheirDateAgain) {
    HistoryItem now = line(HistoryKind::scan, "Inventory", "Scanned.");
    // Dated today, so the row shows only its time.
    now.date = Timestamp::now();
    ScreenObjects objects({now});
    HistoryView view(*objects.store, objects.fakes.services());
    EXPECT_EQ(view.listModel()->row(0).time, "9:05 AM");

    // As if made on the day before: the line is from the next day, so its date shows.
    view.listModel()->setOperations(groupHistoryOperations(objects.store->history()),
                                    QDate::currentDate().addDays(-1));
    ASSERT_NE(view.listModel()->row(0).time, "9:05 AM");
    // Showing the screen rereads the rows against the current day, and the time alone returns.
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.listModel()->row(0).time, "9:05 AM");
}

TEST(AboutViewExportTest, SavesTheStoresReportWithTheHelperSectionInside) {
    ScreenObjects objects;
    AboutView view(*objects.store, *objects.service, objects.fakes.services());
    const QString path = objects.exportPath(QStringLiteral("report.txt"));
    objects.fakes.panel->answer = path;
    // The panel answer is set beforehand, so the export writes the file straight away.
    view.exportDiagnosticReport();

    ASSERT_EQ(objects.fakes.panel->asked.size(), 1u);
    EXPECT_EQ(objects.fakes.panel->asked[0].title, "Export Quorvane Diagnostic Report");
    EXPECT_EQ(objects.fakes.panel->asked[0].defaultFileName, "Quorvane-Diagnostic-Report.txt");
    const QString saved = QString::fromUtf8(readFile(path));
    // The file holds exactly the store's report with the service's diagnostics section inserted.
    EXPECT_EQ(saved, objects.store->diagnosticReport(objects.service->diagnosticsSection()));
    EXPECT_TRUE(saved.startsWith("Quorvane Diagnostic Report\nApp: Quorvane 1.0.1 (Build 40)\n"));
    // The helper section reflects the NotRegistered registry and the null connection.
    EXPECT_TRUE(saved.contains("\n\nPlugin Management\nHelper status: Not Enabled\nSecure handshake: Not "
                               "Connected\n"));
    EXPECT_FALSE(saved.contains("Status was not included in this report."));
    EXPECT_FALSE(saved.endsWith(u'\n'));
    ASSERT_TRUE(objects.store->notice());
    EXPECT_EQ(objects.store->notice()->title, "Diagnostic Report Exported");
    EXPECT_EQ(objects.store->notice()->message, "The support report was saved to the location you selected.");
    objects.store->dismissNotice(objects.store->notice()->id);

    // Without an answer the export is treated as canceled: nothing is written, and neither a
    // notice nor an alert appears.
    objects.fakes.panel->answer.reset();
    view.exportDiagnosticReport();
    EXPECT_FALSE(objects.store->notice());
    EXPECT_EQ(exportFailedAlert(view), nullptr);

    objects.fakes.panel->answer = objects.exportPath(QStringLiteral("missing/report.txt"));
    view.exportDiagnosticReport();
    EXPECT_FALSE(objects.store->notice());
    ASSERT_NE(exportFailedAlert(view), nullptr);
    EXPECT_TRUE(view.exportError());
}

TEST(AboutViewExportTest, ShowsTheNeverScannedStateOfAFreshStore) {
    ScreenObjects objects;
    AboutView view(*objects.store, *objects.service, objects.fakes.services());
    QStringList rows;
    for (const auto* value : view.findChildren<QLabel*>(QStringLiteral("detailValue")))
        rows << value->text();
    // Version, helper response, handshake, last scan and count, in the order the detail labels are
    // created.
    EXPECT_EQ(rows, (QStringList{"Quorvane 1.0.1 (Build 40)", "No response", "Not Connected", "Never", "0"}));
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("noUnreadableFolders")), nullptr);
    // A fresh store has no reconciliation, so that row is not built at all.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("lastReconciliationTitle")), nullptr);
}

} // namespace
} // namespace quorvane
