#include "Store/ScanSession.h"

#include "Discovery/PluginOrders.h"
#include "Discovery/PluginScanner.h"
#include "Model/Identity.h"
#include "Store/StoreOrders.h"
#include "Store/TrashCopies.h"
#include "Support/FreedOffThread.h"
#include "Support/LocaleText.h"
#include "Support/TuningConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <unordered_set>

namespace quorvane {

namespace {

using KeySet = ScanSession::KeySet;

// What the stored records say of the protection of a scanned bundle: only a record whose bundle is
// at its path now speaks for that place; a quarantined record's lock is its quarantined copy's. The
// bundle key folds case and Unicode form; this disk does not, so the record at the bundle's own path
// speaks first, and a protected key speaks only for a bundle at whose path no record is (renamed in
// another case).
class StoredProtection {
public:
    explicit StoredProtection(const PluginList& plugins) : m_plugins(plugins) {
        for (const Plugin& plugin : plugins) {
            plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
                if (record.isProtected && record.isActive())
                    m_protectedPaths[record.id()].push_back(QDir::cleanPath(record.path));
            });
        }
    }

    // Only the rare bundle whose key is protected under another spelling needs the paths of every
    // record; they are gathered once, the first time one does.
    bool protects(const PluginBundleRecord& record) {
        if (m_protectedPaths.empty())
            return false;
        const auto found = m_protectedPaths.find(record.id());
        if (found == m_protectedPaths.end())
            return false;
        const QString path = QDir::cleanPath(record.path);
        if (std::ranges::find(found->second, path) != found->second.end())
            return true;
        if (!m_recordPathsGathered) {
            for (const Plugin& plugin : m_plugins)
                plugin.forEachBundleRecord([&](const PluginBundleRecord& stored) {
                    if (stored.isActive())
                        m_recordPaths.insert(QDir::cleanPath(stored.path));
                });
            m_recordPathsGathered = true;
        }
        return !m_recordPaths.contains(path);
    }

private:
    const PluginList& m_plugins;
    std::unordered_map<QString, std::vector<QString>, PlainHash, PlainEqualTo> m_protectedPaths;
    bool m_recordPathsGathered = false;
    KeySet m_recordPaths;
};

// Gives `target` the records `records`, with the formats and status they make.
void setBundleRecords(Plugin& target, std::vector<PluginBundleRecord> records) {
    QStringList formats;
    for (const PluginBundleRecord& record : records) {
        const bool seen = std::any_of(formats.begin(), formats.end(), [&](const QString& format) {
            return plainEqual(format, record.format);
        });
        if (!seen)
            formats.push_back(record.format);
    }
    sortStringsAscending(formats);
    target.bundles = std::move(records);
    target.formats = std::move(formats);
    target.status = target.derivedStatus();
}

// Puts a stored record into a product of the merge, in place of any scanned record of the same
// bundle: at its original path as the disk compares it. A twin in another case or Unicode form is
// another bundle here, though the keys cannot tell them apart; and a quarantined record carried
// before from the same place is another bundle in the quarantine.
void joinCarriedRecord(Plugin& target, const PluginBundleRecord& carried) {
    std::vector<PluginBundleRecord> records = target.bundleRecords();
    const QString originalPath = QDir::cleanPath(carried.originalPath.value_or(carried.path));
    std::erase_if(records, [&](const PluginBundleRecord& record) {
        return !record.isQuarantined() && QDir::cleanPath(record.path) == originalPath;
    });
    records.push_back(carried);
    setBundleRecords(target, std::move(records));
}

} // namespace

PrivilegedRequestSender* ScanSession::Context::liveService() const {
    if (serviceIsObject && serviceObject.isNull())
        return nullptr;
    return service;
}

ScanSession::ScanSession(const StoreEnvironment& environment, State state, Callbacks callbacks)
    : m_environment(environment), m_state(state), m_callbacks(std::move(callbacks)) {}

ScanSession::~ScanSession() {
    // The worker, destroyed first, waits for the task under way.
    if (m_control)
        m_control->requestCancellation();
}

void ScanSession::start(const QList<QUrl>& authorizedFolders, bool hadPreviousScan,
                        PrivilegedRequestSender* service) {
    Context context;
    context.authorizedFolders = authorizedFolders;
    context.hadPreviousScan = hadPreviousScan;
    context.previousPlugins = m_state.plugins;
    context.service = service;
    if (auto* object = dynamic_cast<QObject*>(service)) {
        context.serviceObject = object;
        context.serviceIsObject = true;
    }
    context.control = std::make_shared<ScanControl>();
    m_control = context.control;

    StoreEnvironment::ScanFunction scan = m_environment.scan;
    if (!scan) {
        scan = [scanner = m_environment.scanner](const QList<QUrl>& folders, ScanControl& control,
                                                 const PluginScanner::ProgressCallback& progress) {
            return PluginScanner::scan(folders, control, progress, scanner);
        };
    }
    const QList<QUrl> folders = context.authorizedFolders;
    const std::shared_ptr<ScanControl> control = context.control;
    const QPointer<ScanSession> session(this);
    m_context = std::move(context);

    // The worker touches no state of the session or the store: it only posts its progress and result
    // back to this thread, where the session is looked up through the guard.
    post([scan = std::move(scan), folders, control, session] {
        const PluginScanner::ProgressCallback progress = [session, control](const ScanProgress& report) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [report, session, control] {
                    ScanSession* target = session.data();
                    // A report of a finished or superseded scan is dropped.
                    if (target == nullptr || target->m_control != control)
                        return;
                    target->m_callbacks.progress(report);
                },
                Qt::QueuedConnection);
        };
        ScanSummary summary = scan(folders, *control, progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [session, control, summary = std::move(summary)]() mutable {
                if (ScanSession* target = session.data())
                    target->acceptResult(control, std::move(summary));
            },
            Qt::QueuedConnection);
    });
}

void ScanSession::acceptResult(const std::shared_ptr<ScanControl>& control, ScanSummary summary) {
    if (!m_context || m_context->control != control)
        return;
    if (summary.wasCancelled) {
        m_context.reset();
        m_callbacks.canceled();
        return;
    }
    // The merge of 20,000 products takes a tenth of a second: it is worked out on the worker while
    // the scan still runs, and the result comes back to this thread.
    const bool large = summary.plugins.size() >= largeListProducts;
    auto scanned = shareFreedOffThread(std::move(summary), large);
    MergeInputs inputs = mergeInputs();
    const QPointer<ScanSession> session(this);
    post([session, control, scanned, inputs = std::move(inputs), hadPreviousScan = m_context->hadPreviousScan,
          previous = m_context->previousPlugins, merged = m_environment.scanMerged]() mutable {
        const auto previousActivePaths =
            shareFreedOffThread(activeBundlePaths(previous), previous.size() >= largeListProducts);
        Merge merge = computeMerge(*scanned, hadPreviousScan, *previousActivePaths, inputs);
        // The facets the Inventory's filters count, worked out here rather than on the window's
        // thread once the merge is taken.
        merge.merged.activeFacets();
        if (merged)
            merged();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [session, control, scanned, previousActivePaths, inputs = std::move(inputs),
             merge = std::move(merge)]() mutable {
                if (ScanSession* target = session.data())
                    target->acceptMerge(control, scanned, *previousActivePaths, inputs, std::move(merge));
            },
            Qt::QueuedConnection);
    });
}

void ScanSession::post(std::function<void()> work) {
    if (m_environment.runInBackground)
        m_environment.runInBackground(StoreEnvironment::BackgroundQueue::scanWorker, std::move(work));
    else
        m_worker.post(std::move(work));
}

ScanSession::MergeInputs ScanSession::mergeInputs() const {
    return {m_state.plugins, m_state.protectedKeys, m_state.trashedBundles, m_state.permanentQuarantineRules};
}

bool ScanSession::mergeInputsHold(const MergeInputs& inputs) const {
    // The products are never changed in place, so the same list means the same products.
    return inputs.plugins.isSameList(m_state.plugins) && inputs.protectedKeys == m_state.protectedKeys &&
           inputs.trashedBundles == m_state.trashedBundles;
}

void ScanSession::acceptMerge(const std::shared_ptr<ScanControl>& control,
                              const std::shared_ptr<const ScanSummary>& summary,
                              const KeySet& previousActivePaths, const MergeInputs& inputs, Merge merge) {
    if (!m_context || m_context->control != control)
        return;
    const Context context = std::move(*m_context);
    m_context.reset();
    // A cancel that came after the walk, while the merge was worked out, keeps the inventory too.
    if (control->isCancellationRequested()) {
        m_callbacks.canceled();
        return;
    }
    // A protection change or a Trash record's check landed while the merge was worked out: the merge
    // is done again here, against the store as it is now, so that none of them is lost.
    if (!mergeInputsHold(inputs))
        merge = computeMerge(*summary, context.hadPreviousScan, previousActivePaths, mergeInputs());
    m_callbacks.merged(std::move(merge), *summary, context);
}

ScanSession::Merge ScanSession::computeMerge(const ScanSummary& summary, bool hadPreviousScan,
                                             const KeySet& previousActivePaths, const MergeInputs& inputs) {
    Merge result;
    KeySet scannedPaths;
    for (const Plugin& product : summary.plugins) {
        product.forEachBundleRecord(
            [&](const PluginBundleRecord& record) { scannedPaths.insert(pathKey(record.path)); });
    }

    // Bundles the user put back from the Trash by hand. A bundle at the original place is another
    // one while the record's own copy is still in the Trash (a newer version installed there).
    KeySet restoredPaths;
    const QSet<QUuid> trashNamesTaken = trashNamesTakenLater(inputs.trashedBundles);
    for (const TrashedBundleRecord& record : inputs.trashedBundles) {
        const QString key = pathKey(record.originalPath);
        if (!record.reconciledDate && scannedPaths.contains(key) &&
            !holdsItsTrashCopy(record, trashNamesTaken)) {
            result.restored.push_back(record);
            restoredPaths.insert(key);
        }
    }

    ScanReconciliationSummary& reconciliation = result.reconciliation;
    reconciliation.manuallyRestoredBundles = static_cast<qint64>(result.restored.size());
    reconciliation.missingCheckWasLimited = !summary.inaccessibleLocations.isEmpty();
    if (hadPreviousScan) {
        for (const QString& path : scannedPaths) {
            if (!previousActivePaths.contains(path) && !restoredPaths.contains(path))
                ++reconciliation.addedBundles;
        }
        if (summary.inaccessibleLocations.isEmpty()) {
            for (const QString& path : previousActivePaths) {
                if (!scannedPaths.contains(path))
                    ++reconciliation.missingBundles;
            }
        }
    }

    std::vector<Plugin> merged = mergeScanned(inputs.plugins, summary.plugins);

    // Protection comes from the inventory as it stands at completion, not as it was when the scan
    // started: a format protected or unprotected while the scan ran keeps that state.
    StoredProtection storedProtection(inputs.plugins);
    const KeySet& storedKeys = inputs.protectedKeys;
    // A shell's key counts for the products after it. A product's key is made only for a shell
    // that no stored key covers.
    KeySet newShellKeys;
    for (Plugin& product : merged) {
        const bool mandatoryShell = product.isMandatoryShell();
        bool underStoredKey = false;
        bool underShellKey = false;
        withProductProtectionKey(product.manufacturer, product.name, [&](const QString& key) {
            underStoredKey = storedKeys.contains(key);
            underShellKey = newShellKeys.contains(key);
        });
        if (mandatoryShell && !underStoredKey) {
            QString key = productProtectionKey(product);
            if (newShellKeys.insert(key).second)
                result.shellKeys.push_back(std::move(key));
        }
        const bool counts = mandatoryShell || underStoredKey || underShellKey;
        if (product.bundles && !product.bundles->empty()) {
            for (PluginBundleRecord& record : *product.bundles)
                record.isProtected = counts || (record.isQuarantined() ? record.isProtected
                                                                       : storedProtection.protects(record));
        }
        if (mandatoryShell)
            product.isProtected = true;
        else if (product.bundles)
            product.isProtected =
                std::any_of(product.bundles->begin(), product.bundles->end(),
                            [](const PluginBundleRecord& record) { return record.isProtected; });
        else
            product.isProtected = counts;
        product.status = product.derivedStatus();
    }
    // Made shared here, so that a merge worked out off the window's thread is handed over ready.
    result.merged = PluginList(std::move(merged));
    result.matchedRules = inputs.permanentQuarantineRules;
    result.permanentQuarantineMatches = permanentQuarantineMatches(result.merged, result.matchedRules);
    return result;
}

std::vector<Plugin> ScanSession::mergeScanned(const PluginList& stored, std::vector<Plugin> scanned) {
    std::vector<Plugin> result = std::move(scanned);

    // Quarantined records are carried over: no scan walks the quarantine. Only the stored products
    // that hold one take part, usually few or none, so the key table holds their keys alone: product
    // key → the first product of the result under it. Keys never change during the merge.
    std::vector<std::pair<const Plugin*, QString>> carriers;
    std::unordered_map<QString, std::optional<std::size_t>, PlainHash, PlainEqualTo> firstByKey;
    for (std::size_t index = 0; index < stored.size(); ++index) {
        if (stored.quarantinedBundlesAt(index) == 0)
            continue;
        carriers.emplace_back(&stored[index], productProtectionKey(stored[index]));
        firstByKey.try_emplace(carriers.back().second);
    }

    // The order keys are made on the pass that looks up the product keys, which reads the same
    // texts.
    ManufacturerOrderKeys order;
    order.reserve(result.size() + carriers.size());
    for (std::size_t index = 0; index < result.size(); ++index) {
        order.append(result[index]);
        if (firstByKey.empty())
            continue;
        withProductProtectionKey(result[index].manufacturer, result[index].name, [&](const QString& key) {
            const auto found = firstByKey.find(key);
            if (found != firstByKey.end() && !found->second)
                found->second = index;
        });
    }

    for (const auto& [product, key] : carriers) {
        std::optional<std::size_t>& first = firstByKey.find(key)->second;
        for (const PluginBundleRecord& record : product->bundleRecords()) {
            if (!record.isQuarantined())
                continue;
            if (first) {
                joinCarriedRecord(result[*first], record);
                continue;
            }
            Plugin copy = *product;
            copy.bundles = std::vector<PluginBundleRecord>{record};
            copy.status = copy.derivedStatus();
            order.append(copy);
            result.push_back(std::move(copy));
            first = result.size() - 1;
        }
    }

    order.sort(result);
    return result;
}

} // namespace quorvane
