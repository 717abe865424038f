#include "Store/StateWriter.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <functional>
#include <future>
#include <mutex>

namespace quorvane::testing {
namespace {

// Saves made while the writer is held at its first write, as a slow disk would hold it.
class StoreWriterThreadTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
            products.push_back(product(
                name, QStringLiteral("Orsolind"),
                {activeRecord(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/") + name +
                                                          QStringLiteral(".vst3"))}));
        products.push_back(product(
            QStringLiteral("Four"), QStringLiteral("Orsolind"),
            {activeRecord(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Four.vst3")),
             activeRecord(QStringLiteral("AU"),
                          QStringLiteral("/Library/Audio/Plug-Ins/Components/Four.component"))}));
        writeState(stateWith(products));
        store = makeStore();
        duringWrite = [this](const PersistedInventory& state) {
            {
                const std::lock_guard lock(seenMutex);
                seen.push_back(state.protectedKeys);
                writerThreads.push_back(QThread::currentThread());
                if (!failing.empty())
                    failSaves = seen.size() <= failing.size() && failing[seen.size() - 1];
            }
            held.wait();
        };
    }
    void TearDown() override {
        release();
        store.reset();
    }
    void release() {
        if (!released) {
            released = true;
            gate.set_value();
        }
    }
    // A fresh store on the first state, with the writer to be held again.
    void restart() {
        release();
        store.reset();
        gate = {};
        held = gate.get_future().share();
        released = false;
        seen.clear();
        failSaves = false;
        writeState(stateWith(products));
        store = makeStore();
    }
    // `first`, then `second` while the first write is held; then every write, failing as `failing`
    // says, and what waited for them.
    void whileTheFirstWriteIsHeld(const std::function<void()>& first, const std::function<void()>& second) {
        first();
        ASSERT_TRUE(QTest::qWaitFor([&] { return written().size() == 1; }, 10000));
        second();
        release();
        store->waitForIdle();
    }
    template <class Plugins>
    const PluginBundleRecord& recordOf(const Plugins& plugins, const QString& format) const {
        const auto& records = findProduct(plugins, QStringLiteral("Four"))->bundles;
        return *std::ranges::find(*records, format, &PluginBundleRecord::format);
    }
    // The protected keys of each state the writer was handed, in order.
    std::vector<QStringList> written() {
        const std::lock_guard lock(seenMutex);
        return seen;
    }

    std::vector<Plugin> products;
    std::unique_ptr<PluginInventoryStore> store;
    std::promise<void> gate;
    std::shared_future<void> held = gate.get_future().share();
    bool released = false;
    std::mutex seenMutex;
    std::vector<QStringList> seen;
    std::vector<QThread*> writerThreads;
    // Which writes fail, in the order they run; the others succeed.
    std::vector<bool> failing;
};

TEST_F(StoreWriterThreadTest, OnlyTheNewestWaitingStateIsWrittenAndNoneAfterANewerOne) {
    QThread* const gui = QThread::currentThread();
    std::vector<std::pair<int, QThread*>> completions;
    const auto protect = [&](int index) { store->setProtection(products[std::size_t(index)], true); };
    protect(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written().size() == 1; }, 10000));
    // Two more changes while the first write is held: the second is replaced by the third.
    protect(1);
    protect(2);
    store->saveState([&](const PluginInventoryStore::SaveResult& saved) {
        completions.emplace_back(saved.has_value() ? 3 : -1, QThread::currentThread());
    });
    EXPECT_EQ(written().size(), 1u);
    EXPECT_FALSE(store->notice());
    release();
    store->waitForIdle();
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugin Protected"));

    const QStringList all{QStringLiteral("orsolind|one"), QStringLiteral("orsolind|three"),
                          QStringLiteral("orsolind|two")};
    EXPECT_EQ(written(), (std::vector<QStringList>{{QStringLiteral("orsolind|one")}, all}));
    EXPECT_EQ(storedState().protectedKeys, all);
    EXPECT_NE(writerThreads.at(0), gui);
    EXPECT_EQ(completions, (std::vector<std::pair<int, QThread*>>{{3, gui}}));
    EXPECT_FALSE(store->lastStorageError());
}

TEST_F(StoreWriterThreadTest, QuittingWithAWritePendingLeavesTheLastStateInTheFile) {
    store->setProtection(products[0], true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written().size() == 1; }, 10000));
    store->setProtection(products[1], true);
    release();
    // Going away waits for the write under way and for the one still waiting.
    store.reset();
    EXPECT_EQ(storedState().protectedKeys,
              (QStringList{QStringLiteral("orsolind|one"), QStringLiteral("orsolind|two")}));
}

// The window closes while the write of a change is still under way: that write fails, and the
// state is written again once its outcome is known.
TEST_F(StoreWriterThreadTest, ClosingDuringAWriteThatFailsWritesTheStateAgain) {
    failing = {true};
    store->setProtection(products[0], true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written().size() == 1; }, 10000));
    release();
    store->saveUnsavedChanges();
    EXPECT_EQ(written().size(), 2u);
    EXPECT_TRUE(store->unsavedChanges().empty());
    EXPECT_EQ(storedState().protectedKeys, QStringList{QStringLiteral("orsolind|one")});
}

TEST_F(StoreWriterThreadTest, AFailedWriteIsReportedOnTheGuiThreadWithTheSameTexts) {
    failSaves = true;
    release();
    QThread* reportedOn = nullptr;
    QObject::connect(
        store.get(), &PluginInventoryStore::noticeChanged, store.get(),
        [&] { reportedOn = QThread::currentThread(); }, Qt::DirectConnection);
    store->setProtection(products[0], true);
    reportedOn = nullptr;
    // Delivered through the event loop, as in the running application.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store->notice() && store->notice()->title == QStringLiteral("Local State Not Saved"); },
        10000));
    const QString description =
        StateFileError(StateFileFailure::fileNotWritten, statePath(), QStringLiteral("Disk full"))
            .description();
    ASSERT_TRUE(store->notice());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane could not save its inventory record: ") + description);
    EXPECT_EQ(store->lastStorageError(), description);
    EXPECT_EQ(reportedOn, QThread::currentThread());
}

TEST_F(StoreWriterThreadTest, ProtectionAndRuleNoticesWaitForTheWriteThatSavesThem) {
    QStringList titles;
    QObject::connect(store.get(), &PluginInventoryStore::noticeChanged, store.get(), [&] {
        if (store->notice())
            titles.push_back(store->notice()->title);
    });
    whileTheFirstWriteIsHeld([&] { store->saveState(); },
                             [&] {
                                 store->setProtection(products[0], true);
                                 store->setBatchProtection({products[1], products[2]}, true);
                                 store->setFormatProtection(selectionOf(products[3], QStringLiteral("AU")),
                                                            true);
                                 store->setPermanentQuarantine(QStringLiteral("Orsolind"), true);
                                 EXPECT_TRUE(titles.isEmpty()) << titles.join(u',').toStdString();
                             });
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Plugin Protected"), QStringLiteral("Plugins Protected"),
                                   QStringLiteral("AU Format Protected"),
                                   QStringLiteral("Permanent Quarantine Enabled")}));
}

// A confirmation that arrives once its write is done never hides a warning raised meanwhile; once
// that warning is dismissed, it shows.
TEST_F(StoreWriterThreadTest, ALateConfirmationLeavesAWarningRaisedAfterItsChangeShowing) {
    const QString blocked = QStringLiteral("Privileged Quarantine Blocked");
    const struct {
        const char* name;
        std::function<void()> change;
        bool dismissed;
        QString shown;
    } rows[] = {
        {"product", [&] { store->setProtection(products[0], true); }, false, blocked},
        {"batch",
         [&] {
             store->setBatchProtection({products[1], products[2]}, true);
         },
         false, blocked},
        {"format", [&] { store->setFormatProtection(selectionOf(products[3], QStringLiteral("AU")), true); },
         false, blocked},
        {"rule", [&] { store->setPermanentQuarantine(QStringLiteral("Orsolind"), true); }, false, blocked},
        {"dismissed", [&] { store->setProtection(products[0], true); }, true,
         QStringLiteral("Plugin Protected")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        // A quarantine of a bundle the inventory does not hold is refused with a warning.
        whileTheFirstWriteIsHeld(row.change, [&] {
            store->journals().begin<PrivilegedKind::quarantine>(
                {{{makeUuid(), QStringLiteral("/nowhere.vst3")}}}, [](const auto&) {});
            if (row.dismissed)
                store->dismissNotice(store->notice()->id);
        });
        ASSERT_TRUE(store->notice());
        EXPECT_EQ(store->notice()->title, row.shown);
        EXPECT_TRUE(store->lastOperationError());
    }
}

// Two format locks land within one write; the first write fails.
TEST_F(StoreWriterThreadTest, AFailedFormatLockIsTakenBackOnlyWhenNoLaterWriteSavedIt) {
    const struct {
        std::vector<bool> failing;
        bool locked;
        QString notice;
    } rows[] = {
        {{true, false}, true, QStringLiteral("AU Format Protected")},
        {{true, true}, false, QStringLiteral("Protection Change Not Saved")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locked);
        restart();
        failing = row.failing;
        std::vector<bool> answers;
        const auto lock = [&](const QString& format) {
            EXPECT_TRUE(store->setFormatProtection(selectionOf(products[3], format), true,
                                                   [&](bool inEffect) { answers.push_back(inEffect); }));
        };
        whileTheFirstWriteIsHeld([&] { lock(QStringLiteral("VST3")); }, [&] { lock(QStringLiteral("AU")); });

        EXPECT_EQ(answers, std::vector<bool>(2, row.locked));
        for (const QString& format : {QStringLiteral("VST3"), QStringLiteral("AU")}) {
            EXPECT_EQ(recordOf(store->plugins(), format).isProtected, row.locked) << format.toStdString();
            EXPECT_EQ(recordOf(storedState().plugins, format).isProtected, row.locked)
                << format.toStdString();
        }
        EXPECT_EQ(store->history().size(), row.locked ? 2u : 0u);
        EXPECT_EQ(store->notice()->title, row.notice);
        EXPECT_EQ(store->lastStorageError().has_value(), !row.locked);
    }
}

// A format lock taken back after its write failed never undoes a later protection change of its
// product, which stays in memory to be written later (a full disk).
TEST_F(StoreWriterThreadTest, AFailedFormatLockLeavesALaterProtectionOfItsProduct) {
    for (const bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "a lock, then the product protected"
                             : "an unlock, then the protection removed");
        restart();
        if (!protect) {
            Plugin locked = products[3];
            for (PluginBundleRecord& record : *locked.bundles)
                record.isProtected = true;
            locked.isProtected = true;
            locked.status = locked.derivedStatus();
            PersistedInventory state = stateWith({products[0], products[1], products[2], locked});
            state.protectedKeys = {productProtectionKey(locked)};
            store.reset();
            writeState(state);
            store = makeStore();
        }
        failing = {true, true};
        whileTheFirstWriteIsHeld(
            [&] { store->setFormatProtection(selectionOf(products[3], QStringLiteral("AU")), protect); },
            [&] { store->setProtection(products[3], protect); });

        const Plugin& four = *findProduct(store->plugins(), QStringLiteral("Four"));
        EXPECT_EQ(four.isProtected, protect);
        for (const PluginBundleRecord& record : *four.bundles)
            EXPECT_EQ(record.isProtected, protect) << record.format.toStdString();
        EXPECT_EQ(store->protectedKeys().contains(productProtectionKey(four)), protect);
        EXPECT_EQ(store->unsavedChanges().size(), 1u);
    }
}

TEST_F(StoreWriterThreadTest, ARuleEnabledThenRemovedStaysOffWhateverTheDiskSaid) {
    for (const std::vector<bool>& writes : {std::vector{true, true}, std::vector{true, false}}) {
        restart();
        failing = writes;
        whileTheFirstWriteIsHeld([&] { store->setPermanentQuarantine(QStringLiteral("Orsolind"), true); },
                                 [&] { store->setPermanentQuarantine(QStringLiteral("Orsolind"), false); });
        EXPECT_TRUE(store->permanentQuarantineRules().empty());
        EXPECT_EQ(
            storedState().permanentQuarantineRules.value_or(std::vector<PermanentQuarantineRule>{}).size(),
            0u);
        EXPECT_EQ(store->notice()->title, writes[1] ? QStringLiteral("Rule Change Not Saved")
                                                    : QStringLiteral("Permanent Quarantine Removed"));
    }
}

} // namespace
} // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// Handed a place to run its work, the writer writes only when that work runs, and then the newest
// state submitted meanwhile with the room it reserves, on the caller's thread; each completion hears
// of it once.
TEST(SteppedStateWriter, WritesTheNewestStateOnlyWhenItsWorkRuns) {
    std::vector<double> written;
    std::vector<qint64> reserved;
    std::deque<std::function<void()>> work;
    std::vector<int> heard;
    const auto dated = [](double date) {
        PersistedInventory state;
        state.lastScanDate = Timestamp{date};
        return state;
    };
    {
        StateWriter writer(
            [&](const PersistedInventory& state, qint64 reservedBytes) -> StateWriter::Result {
                written.push_back(state.lastScanDate->sinceReferenceDate);
                reserved.push_back(reservedBytes);
                return {};
            },
            [&](std::function<void()> next) { work.push_back(std::move(next)); });
        for (const int date : {1, 2})
            writer.submit(dated(double(date)), date * 10, [&, date](const StateWriter::Result& result) {
                EXPECT_TRUE(result.has_value());
                heard.push_back(date);
            });
        EXPECT_TRUE(written.empty());
        ASSERT_EQ(work.size(), 1u);
        std::exchange(work, {}).front()();
        EXPECT_EQ(written, std::vector<double>{2});
        EXPECT_EQ(reserved, std::vector<qint64>{20});
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(heard, (std::vector<int>{1, 2}));
        // One still waiting when the writer goes is written, as the thread writes it.
        writer.submit(dated(3), 0);
    }
    EXPECT_EQ(written, (std::vector<double>{2, 3}));
    // Its work outlives it and then does nothing.
    ASSERT_EQ(work.size(), 1u);
    work.front()();
    EXPECT_EQ(written.size(), 2u);
}

} // namespace
} // namespace quorvane::testing
