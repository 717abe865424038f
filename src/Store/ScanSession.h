#pragma once

#include "Discovery/ScanControl.h"
#include "Discovery/ScanProgress.h"
#include "Discovery/ScanSummary.h"
#include "Model/PermanentQuarantineMatch.h"
#include "Model/Plugin.h"
#include "Model/PluginList.h"
#include "Model/ScanReconciliationSummary.h"
#include "Model/TrashedBundleRecord.h"
#include "Store/PrivilegedRequestSender.h"
#include "Store/StoreEnvironment.h"
#include "Support/PlainText.h"
#include "Support/SerialWorker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quorvane {

// What a scan's completion needs from its start.
struct ScanContext {
    QList<QUrl> authorizedFolders;
    std::shared_ptr<ScanControl> control;
    bool hadPreviousScan = false;
    // The products as the scan began; the thread that works out the scan's merge compares their
    // active bundle paths with what the walk found.
    PluginList previousPlugins;
    PrivilegedRequestSender* service = nullptr;
    // Set when the service is a QObject, so that one destroyed during the scan counts as absent.
    QPointer<QObject> serviceObject;
    bool serviceIsObject = false;

    PrivilegedRequestSender* liveService() const;
};

// The scanned products merged into the inventory, with what the completion records of them.
struct ScanMerge {
    PluginList merged;
    // The keys of the mandatory shells, which the protected keys gain.
    std::vector<QString> shellKeys;
    ScanReconciliationSummary reconciliation;
    // Trash records whose bundles are back at their original paths.
    std::vector<TrashedBundleRecord> restored;
    // What these permanent-quarantine rules find in the merged products.
    std::vector<PermanentQuarantineRule> matchedRules;
    std::vector<PermanentQuarantineMatch> permanentQuarantineMatches;
};

// The store's scans, one at a time: the walk runs on the session's worker thread, then the merge of
// what it found into the inventory is worked out there too against the store's state as the walk
// ended, and worked out again on this thread when that state changed meanwhile. Lives on the store's
// thread and reads the store's state where the store keeps it; what a scan ends in goes back to the
// store through its callbacks. A QObject only so that what the worker posts back is dropped once it
// is gone.
class ScanSession : public QObject {
public:
    using KeySet = std::unordered_set<QString, PlainHash, PlainEqualTo>;
    using SharedPlugins = PluginList;

    using Context = ScanContext;

    // What the merge reads of the store. It is kept only when the store still holds these when it
    // is done.
    struct MergeInputs {
        SharedPlugins plugins;
        KeySet protectedKeys;
        std::vector<TrashedBundleRecord> trashedBundles;
        // The rules whose matches the merge looks for; not compared: a change to them alone leaves
        // the merge standing and only their matches are looked for again.
        std::vector<PermanentQuarantineRule> permanentQuarantineRules;
    };

    using Merge = ScanMerge;

    // The store's state the merge reads, where the store keeps it; it outlives the session.
    struct State {
        const SharedPlugins& plugins;
        const KeySet& protectedKeys;
        const std::vector<TrashedBundleRecord>& trashedBundles;
        const std::vector<PermanentQuarantineRule>& permanentQuarantineRules;
    };

    // Called on this thread.
    struct Callbacks {
        // A progress report of the running scan.
        std::function<void(const ScanProgress& progress)> progress;
        // The walk was cancelled.
        std::function<void()> canceled;
        // The merge, worked out against the store as it stands now.
        std::function<void(Merge merge, const ScanSummary& summary, const Context& context)> merged;
    };

    ScanSession(const StoreEnvironment& environment, State state, Callbacks callbacks);
    // Asks a running scan to stop and waits for its thread; its result is dropped.
    ~ScanSession() override;

    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // The running scan's cancellation object, from start() until end(); none between scans.
    const std::shared_ptr<ScanControl>& control() const { return m_control; }
    // Between start() and the scan's callback.
    bool inProgress() const { return m_context.has_value(); }

    // Walks `authorizedFolders`. `service` may be null; it is asked about its readiness only when the
    // scan completes.
    void start(const QList<QUrl>& authorizedFolders, bool hadPreviousScan, PrivilegedRequestSender* service);
    // The store is done with the scan: later progress reports are dropped.
    void end() { m_control.reset(); }

    // The scanned products merged with the quarantined records of `stored`, in manufacturer order.
    static std::vector<Plugin> mergeScanned(const PluginList& stored, std::vector<Plugin> scanned);

private:
    static Merge computeMerge(const ScanSummary& summary, bool hadPreviousScan,
                              const KeySet& previousActivePaths, const MergeInputs& inputs);
    // To the worker, or where the environment runs background work.
    void post(std::function<void()> work);
    MergeInputs mergeInputs() const;
    bool mergeInputsHold(const MergeInputs& inputs) const;
    void acceptResult(const std::shared_ptr<ScanControl>& control, ScanSummary summary);
    void acceptMerge(const std::shared_ptr<ScanControl>& control,
                     const std::shared_ptr<const ScanSummary>& summary, const KeySet& previousActivePaths,
                     const MergeInputs& inputs, Merge merge);

    const StoreEnvironment& m_environment;
    State m_state;
    Callbacks m_callbacks;
    std::shared_ptr<ScanControl> m_control;
    // The context of the running scan.
    std::optional<Context> m_context;
    // Walks and merges, one after the other; last, so that it goes first.
    SerialWorker m_worker;
};

} // namespace quorvane
