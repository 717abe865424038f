/*
 * Runs two quarantines, a restore and a protection change through the real store and the testbed
 * helper in a sandbox. It then checks the history screen's rows, newest first, and the CSV it
 * exports. Each helper transaction goes through runThroughHelper, which waits until the journal
 * reports the commit. The exported file is parsed by Python's csv module. The result is compared
 * with the header and records the export functions build from the store's history. So the test
 * checks that the file reads back field for field, whatever the fields are.
 */
#include "App/RootView.h"
#include "App/Sandbox/Sandbox.h"
#include "Store/TransactionBegin.h"
#include "Views/Screens/History/HistoryCsvExport.h"
#include "Views/Screens/History/HistoryView.h"
#include "Views/Screens/ScreenTestSupport.h"

#include "Store/TransactionJournals.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Returns the first plugin with that name. A missing name throws with the name as its message,
// which gtest reports as a failure of the test.
const Plugin& product(const PluginInventoryStore& store, const QString& name) {
    for (const Plugin& plugin : store.plugins()) {
        if (plugin.name == name)
            return plugin;
    }
    throw std::runtime_error(name.toStdString());
}

// One selection per bundle record, pairing the plugin's id with the record's id.
std::vector<PluginBundleSelection> everyBundle(const Plugin& plugin) {
    std::vector<PluginBundleSelection> selections;
    for (const PluginBundleRecord& record : plugin.bundleRecords())
        selections.push_back({plugin.id, record.id()});
    return selections;
}

// Sends the store's request through the testbed and hands the result back; true when committed
// (once the commit is on disk).
template <class Request, class Send, class Complete>
bool runThroughHelper(const std::optional<Request>& request, Send send, Complete complete) {
    // A request that was never begun counts as not committed.
    if (!request)
        return false;
    // Stays empty until the journal's completion callback reports, so the wait below also covers
    // the commit reaching the disk.
    std::optional<bool> committed;
    send(*request, [&](const auto& result) {
        complete(result, request->transactionID, request->items, [&](bool value) { committed = value; });
    });
    // False on timeout and false when the commit was refused.
    return Sandbox::waitUntil([&] { return committed.has_value(); }) && *committed;
}

// The rows Python's csv module reads from the file.
std::vector<QStringList> readWithPython(const QString& path) {
    // Needs python3 on the path; a timeout after 30 seconds or a non-zero exit yields no rows,
    // which never equals the expected header.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    std::vector<QStringList> rows;
    // The script prints the rows as a JSON array of string arrays; opening with newline='' lets
    // fields holding line breaks read back whole.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

// Operations through the real store and the testbed helper show in the history screen as one row
// per product action, and its CSV reads back field for field.
TEST(HistoryEndToEnd, ListsEachOperationAndItsCsvReadsBack) {
    testing::TemporaryTree dir;
    auto sandbox = Sandbox::create(dir.path(QStringLiteral("sandbox")));
    ASSERT_TRUE(sandbox) << sandbox.error().toStdString();
    RootViewObjects objects = (*sandbox)->objects();
    testing::FakeScreenServices fakes;
    // The fake services stand in for the save panel, so the export writes to a path the test
    // chooses.
    objects.screenServices = fakes.services();
    RootView window(objects);
    PluginManagementService& service = window.managementService();
    PluginInventoryStore& store = window.inventoryStore();
    ASSERT_TRUE(Sandbox::waitUntil([&] { return service.helperIsReachable(); }))
        << service.lastError().value_or(QString()).toStdString();
    store.startScan(window.folderAccess().authorizedFolders(), &service);
    ASSERT_TRUE(Sandbox::waitUntil([&] { return !store.isScanning(); }));

    // Quarantines every bundle of the named product and is true only once committed.
    const auto quarantine = [&](const QString& name) {
        return runThroughHelper(
            testing::beginAndWait<PrivilegedKind::quarantine>(store, {everyBundle(product(store, name))}),
            [&](const auto& request, auto done) { service.send(request, done); },
            [&](const auto& result, const auto& id, const auto& items, auto then) {
                store.journals().complete(result, id, items, then);
            });
    };
    ASSERT_TRUE(quarantine(QStringLiteral("Massive")));
    ASSERT_TRUE(quarantine(QStringLiteral("Pro-R 2")));
    // Restores Massive's quarantined bundles through the same path as a quarantine.
    ASSERT_TRUE(runThroughHelper(
        testing::beginAndWait<PrivilegedKind::restore>(
            store, {quarantinedBundleSelections({product(store, QStringLiteral("Massive"))})}),
        [&](const auto& request, auto done) { service.send(request, done); },
        [&](const auto& result, const auto& id, const auto& items, auto then) {
            store.journals().complete(result, id, items, then);
        }));
    // Protection is recorded without the helper, as the newest history entry.
    store.setProtection(product(store, QStringLiteral("Surge XT")), true);

    window.navigation().setSection(AppSection::history);
    auto* view = qobject_cast<HistoryView*>(window.currentScreen());
    ASSERT_NE(view, nullptr);
    const HistoryOperationListModel& rows = *view->listModel();
    // At least the four actions and the scan.
    ASSERT_GE(rows.rowCount(), 5);
    struct Expected {
        QString plugin;
        QString icon;
        QStringList chips;
        QString bundleCount;
    };
    // Newest first. The bundle count reads "2 bundles" for Massive's two bundles and is empty for
    // Pro-R 2's single VST3 and for the protection row.
    const std::vector<Expected> newestFirst{
        {"Surge XT", "shield.checkered", {}, ""},
        {"Massive", "arrow.uturn.backward.circle", {"VST2", "VST3"}, "2 bundles"},
        {"Pro-R 2", "shippingbox", {"VST3"}, ""},
        {"Massive", "shippingbox", {"VST2", "VST3"}, "2 bundles"},
    };
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        SCOPED_TRACE(i);
        const HistoryRow& row = rows.row(static_cast<int>(i));
        EXPECT_EQ(row.plugin, newestFirst[i].plugin);
        EXPECT_EQ(row.style.icon, newestFirst[i].icon);
        EXPECT_EQ(row.chips, newestFirst[i].chips);
        EXPECT_EQ(row.bundleCount, newestFirst[i].bundleCount);
        EXPECT_EQ(row.outcome, "Successful");
    }
    // The oldest row is the scan that opened the inventory.
    EXPECT_EQ(rows.row(rows.rowCount() - 1).style.icon, "waveform.path.ecg"); // the scan, oldest

    const QString path = dir.path(QStringLiteral("history.csv"));
    // The fake panel answers with this path when the export asks where to save.
    fakes.panel->answer = path;
    view->findChild<QPushButton*>(QStringLiteral("exportHistoryButton"))->click();
    // The export finishes and sets its notice within the click.
    ASSERT_TRUE(store.notice());
    EXPECT_EQ(store.notice()->title, "History Exported");

    // Expected rows are the header followed by one record per grouped operation, in the same order
    // as the list.
    std::vector<QStringList> expected{historyCsvHeader()};
    for (const QStringList& record : historyCsvRecords(groupHistoryOperations(store.history())))
        expected.push_back(record);
    EXPECT_EQ(readWithPython(path), expected);
    // Row 0 is the header and row 1 the protection change, so row 2 is the Massive restore; fields
    // 1, 3 and 4 hold its action, formats and bundle count.
    EXPECT_EQ(expected[2][1], "Restored");
    EXPECT_EQ(expected[2][3], "VST2 + VST3");
    EXPECT_EQ(expected[2][4], "2");
}

} // namespace
} // namespace quorvane
