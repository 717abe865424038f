/*
 * Builds the Format Cleanup screen's state. The preset and custom formats feed the planner. The
 * resulting optional plan is paired with two tick vectors, one for the current ticks and one for
 * the safe defaults, whose length equals the plan's candidate count while a plan exists and is
 * zero otherwise. Store, journal, service and run-controller signals are relayed as stateChanged,
 * and inventory revisions drop the preview unless a run is busy. Confirmed selections go to the
 * long-lived run controller, and when a run this object started completes, the preview is rebuilt
 * with the user's earlier unticks kept.
 */
#include "Views/Screens/FormatCleanup/FormatCleanupViewModel.h"

#include "HelperClient/PluginManagementService.h"
#include "Planning/FileSystemProbe.h"
#include "Planning/FormatCleanupPlanner.h"
#include "Shared/PathPolicy.h"
#include "Store/CleanupRuns.h"
#include "Store/PluginInventoryStore.h"
#include "Store/StoreEnvironment.h"
#include "Store/TransactionJournals.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/Shared/FileActions.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QSet>

#include <algorithm>

#include <utility>

namespace quorvane {

namespace {

// Gives an empty suffix only for exactly one, so zero also reads as plural, for example "0 format
// bundles".
QString plural(qsizetype count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

// Caps how many entries recentRuns collects before it stops reading the store's records.
constexpr qsizetype recentRunLimit = 5;

} // namespace

QString FormatCleanupTexts::reviewGroupTitle(qsizetype count) {
    return QStringLiteral("Warnings and Exclusions (") + QString::number(count) + u')';
}

QString FormatCleanupTexts::remainCaption(qsizetype count) {
    return QString::number(count) + QStringLiteral(" format bundle") + plural(count) +
           QStringLiteral(" remain in Quarantine");
}

// A function-local static built on first call and returned by reference, so every caller shares
// the same five-entry list in this order.
const QStringList& customCleanupFormats() {
    static const QStringList formats{QStringLiteral("AU"), QStringLiteral("VST2"), QStringLiteral("VST3"),
                                     QStringLiteral("AAX"), QStringLiteral("CLAP")};
    return formats;
}

// Only a missing value gives the unknown-size text; any present value, including zero or a
// negative count, goes to the formatter.
QString cleanupSizeText(const Formatters& formatters, std::optional<qint64> bytes) {
    return bytes ? formatters.byteCount(*bytes) : FormatCleanupTexts::unknownSize;
}

// Example: 1 bundle, 2 products, "5 MB", 0 opt-ins gives "Quorvane will move 1 exact format bundle
// across 2 products into reversible quarantine. This moves 5 MB; it does not free disk space."
QString cleanupConfirmationMessage(qsizetype bundles, qsizetype products, const QString& sizeText,
                                   qsizetype optIns) {
    QString message = QStringLiteral("Quorvane will move ") + QString::number(bundles) +
                      QStringLiteral(" exact format bundle") + plural(bundles) + QStringLiteral(" across ") +
                      QString::number(products) + QStringLiteral(" product") + plural(products) +
                      QStringLiteral(" into reversible quarantine. This moves ") + sizeText +
                      QStringLiteral("; it does not free disk space.");
    // The opt-in sentence is appended only for a positive count, so zero or a negative value
    // leaves the message unchanged.
    if (optIns > 0)
        message += QStringLiteral(" You explicitly selected ") + QString::number(optIns) +
                   QStringLiteral(" candidate") + plural(optIns) +
                   QStringLiteral(" that leave a product with no active format.");
    return message;
}

FormatCleanupViewModel::FormatCleanupViewModel(PluginInventoryStore& store,
                                               const TransactionJournals& journals,
                                               const CleanupRuns& cleanupRuns,
                                               PluginManagementService& service,
                                               FormatCleanupRunController& run,
                                               std::shared_ptr<const Formatters> formatters, QObject* parent)
    : QObject(parent), m_store(store), m_journals(journals), m_cleanupRuns(cleanupRuns), m_service(service),
      m_run(run), m_formatters(std::move(formatters)) {
    // Revision changes go through onRevisionChanged, which may drop the preview; the other store
    // signals below only ask the view to refresh.
    connect(&m_store, &PluginInventoryStore::inventoryRevisionChanged, this,
            &FormatCleanupViewModel::onRevisionChanged);
    connect(&m_store, &PluginInventoryStore::pluginsChanged, this, &FormatCleanupViewModel::stateChanged);
    // The two store signals share one signature, so a single loop connects both to the same relay.
    for (const auto signal :
         {&PluginInventoryStore::lastOperationErrorChanged, &PluginInventoryStore::formatCleanupRunsChanged})
        connect(&m_store, signal, this, &FormatCleanupViewModel::stateChanged);
    // Whatever this helper reports on the store, journals and service ends up as stateChanged,
    // through the lambda.
    connectTransactionReadiness(m_store, m_journals, m_service, this, [this] { emit stateChanged(); });
    connect(&m_run, &FormatCleanupRunController::busyChanged, this, &FormatCleanupViewModel::stateChanged);
    // The screen that started a run previews afresh once every chunk is committed; one made while
    // the run went on never showed that preview and keeps its own state. The user did not ask for
    // that preview: what they unticked before the run stays unticked in it.
    connect(&m_run, &FormatCleanupRunController::runCompleted, this, [this] {
        // std::exchange reads and clears the flag in one step, so a later runCompleted without a
        // new start from this object rebuilds nothing; the unticked keys are handed over and
        // emptied the same way.
        if (std::exchange(m_startedRun, false))
            buildPreview(std::exchange(m_untickedInRun, {}));
    });
    // A restore's commits change the inventory while the preview stays on screen; once the restore
    // is over, a preview of the inventory before it would still show the restored bundles as in
    // quarantine, so it goes.
    connect(&m_run, &FormatCleanupRunController::restoreEnded, this, [this] {
        // Only a plan built at a different revision than the store's current one is dropped; a
        // plan already matching the inventory stays on screen.
        if (m_plan && m_plan->inventoryRevision != m_store.inventoryRevision())
            resetCleanupPreview();
    });
}

// While a run is busy, its own chunk commits bump the revision, so the reset waits; the run's
// completion rebuilds the preview instead.
void FormatCleanupViewModel::onRevisionChanged() {
    // Each committed chunk of a run makes a new revision; the preview on screen stays meanwhile.
    if (!isRunBusy())
        resetCleanupPreview();
}

void FormatCleanupViewModel::setPreset(FormatCleanupPresetKind preset) {
    // Re-choosing the current preset emits nothing and keeps the preview.
    if (preset == m_preset)
        return;
    m_preset = preset;
    emit presetChanged();
    resetCleanupPreview();
}

void FormatCleanupViewModel::setCustomFormat(const QString& format, bool included) {
    // insert reports true only for a new format and erase a positive count only for a present one,
    // so repeating the current state is a no-op.
    const bool changed = included ? m_customFormats.insert(format).second : m_customFormats.erase(format) > 0;
    if (!changed)
        return;
    emit customFormatsChanged();
    // Custom formats only shape the plan under the custom preset; under any other preset the
    // preview stays.
    if (m_preset == FormatCleanupPresetKind::custom)
        resetCleanupPreview();
}

FormatCleanupViewModel::SelectionSet FormatCleanupViewModel::selected() const {
    SelectionSet selected;
    // m_ticks is empty without a plan, so the plan is only dereferenced when one exists.
    for (std::size_t row = 0; row < m_ticks.size(); ++row) {
        if (m_ticks[row])
            selected.insert(m_plan->candidates[row].selection);
    }
    return selected;
}

namespace {

// The candidate's place in the plan, or the plan's size.
std::size_t rowOf(const std::optional<FormatCleanupPlan>& plan, const PluginBundleSelection& selection) {
    // Without a plan this returns 0, which is already out of range for the empty tick vector, so
    // lookups read false and writes are ignored.
    if (!plan)
        return 0;
    const auto found = std::ranges::find(plan->candidates, selection, &FormatCleanupCandidate::selection);
    // A selection not in the plan yields candidates.size(), one past the last tick, which the
    // row-based calls treat as absent.
    return std::size_t(found - plan->candidates.begin());
}

} // namespace

bool FormatCleanupViewModel::isSelected(const PluginBundleSelection& selection) const {
    return isSelectedAt(rowOf(m_plan, selection));
}

void FormatCleanupViewModel::setSelected(const PluginBundleSelection& selection, bool selected) {
    setSelectedAt(rowOf(m_plan, selection), selected);
}

void FormatCleanupViewModel::setSelectedAt(std::size_t row, bool selected) {
    // Out-of-range rows and unchanged ticks are ignored, which keeps m_tickedCount exact and
    // avoids redundant selectionChanged signals.
    if (row >= m_ticks.size() || bool(m_ticks[row]) == selected)
        return;
    m_ticks[row] = selected;
    m_tickedCount += selected ? 1 : -1;
    emit selectionChanged();
}

bool FormatCleanupViewModel::isRunBusy() const {
    return m_run.isBusy();
}

bool FormatCleanupViewModel::canBuildPreview() const {
    // A custom preset with no formats chosen cannot build a preview, in addition to any busy run
    // or running scan.
    return !isRunBusy() && !m_store.isScanning() &&
           !(m_preset == FormatCleanupPresetKind::custom && m_customFormats.empty());
}

void FormatCleanupViewModel::buildCleanupPreview() {
    buildPreview({});
}

void FormatCleanupViewModel::buildPreview(const QSet<QString>& keptUnticked) {
    const StoreEnvironment& environment = m_store.environment();
    // An empty home folder in the store's environment selects the default probe; otherwise the
    // probe is rooted at that folder.
    const SystemFileSystemProbe fileSystem = environment.homeFolder.isEmpty()
                                                 ? SystemFileSystemProbe()
                                                 : SystemFileSystemProbe(environment.homeFolder);
    const bool pending = m_journals.hasPending();
    // The plan records the store's revision at build time; restoreEnded compares against it to
    // detect a stale preview.
    m_plan = makeFormatCleanupPlan(m_preset, m_customFormats, m_store.plugins(), m_store.inventoryRevision(),
                                   std::nullopt, pending, fileSystem, true, PathPolicy(environment.roots));
    // Worked out once per plan: the metrics and "Select Safe Defaults" ask again and again.
    m_affectedProductCount = m_plan->affectedProductCount();
    const std::vector<PluginBundleSelection> defaults = m_plan->defaultSelections();
    const SelectionSet defaultSet(defaults.begin(), defaults.end());
    // Both vectors are resized to the new candidate count and reset to false before the per-row
    // pass fills them.
    m_defaultTicks.assign(m_plan->candidates.size(), false);
    m_ticks.assign(m_plan->candidates.size(), false);
    m_tickedCount = 0;
    for (std::size_t row = 0; row < m_plan->candidates.size(); ++row) {
        const PluginBundleSelection& selection = m_plan->candidates[row].selection;
        m_defaultTicks[row] = defaultSet.contains(selection);
        // Example: defaults A, B and C, with B's bundle key kept unticked, tick A and C (count 2),
        // while the default ticks still hold all three, so "Select Safe Defaults" brings B back.
        m_ticks[row] = m_defaultTicks[row] && !keptUnticked.contains(selection.bundleID);
        m_tickedCount += m_ticks[row] ? 1 : 0;
    }
    // Both signals fire only after plan, ticks and count are all set, so a handler of either sees
    // them consistent.
    emit planChanged();
    emit selectionChanged();
}

void FormatCleanupViewModel::resetCleanupPreview() {
    // Read before clearing, so each signal fires only if there was something to drop.
    const bool hadPlan = m_plan.has_value();
    const bool hadSelection = m_tickedCount > 0;
    m_plan.reset();
    m_defaultTicks.clear();
    m_ticks.clear();
    m_tickedCount = 0;
    // Any open confirmation closes, since it described a plan that no longer exists.
    setShowConfirmation(false);
    if (hadPlan)
        emit planChanged();
    if (hadSelection)
        emit selectionChanged();
}

std::vector<FormatCleanupViewModel::Note> FormatCleanupViewModel::notes() const {
    // The safety note is always first and blue; an amber blocking reason and then the store's last
    // error follow only when present.
    std::vector<Note> notes{{FormatCleanupTexts::safetyNote, Tint::blue}};
    if (const auto reason = quarantineBlockingReason())
        notes.push_back({*reason, Tint::amber});
    if (const auto& error = m_store.lastOperationError())
        notes.push_back({*error, Tint::amber});
    return notes;
}

QString FormatCleanupViewModel::noEligibleDescription() const {
    // "Everything excluded" needs a plan with exclusions; no plan or an empty exclusion list gives
    // the "nothing targeted" text.
    return m_plan && !m_plan->exclusions.empty() ? FormatCleanupTexts::everyTargetExcluded
                                                 : FormatCleanupTexts::nothingTargeted;
}

std::vector<FormatCleanupCandidate> FormatCleanupViewModel::selectedCleanupCandidates() const {
    std::vector<FormatCleanupCandidate> candidates;
    if (!m_plan)
        return candidates;
    for (std::size_t row = 0; row < m_ticks.size(); ++row) {
        if (m_ticks[row])
            candidates.push_back(m_plan->candidates[row]);
    }
    return candidates;
}

FormatCleanupViewModel::SelectionSummary FormatCleanupViewModel::selectionSummary() const {
    // One pass over the plan, without copying candidates: it runs on every tick of a long list.
    SelectionSummary summary;
    if (!m_plan)
        return summary;
    QSet<QUuid> products;
    // With nothing ticked, every field of the summary stays zero.
    if (m_tickedCount == 0)
        return summary;
    products.reserve(m_tickedCount);
    // A product's candidates are usually adjacent; the set sees each product once then.
    const QUuid* last = nullptr;
    for (std::size_t row = 0; row < m_ticks.size(); ++row) {
        if (!m_ticks[row])
            continue;
        const FormatCleanupCandidate& candidate = m_plan->candidates[row];
        // Only a change of product between consecutive ticked rows reaches the set. Example:
        // ticked rows for products P, P, Q, P insert P, Q, P, and the set's size gives 2.
        if (!last || *last != candidate.selection.pluginID)
            products.insert(candidate.selection.pluginID);
        last = &candidate.selection.pluginID;
        // An unknown size adds nothing, so the total counts only candidates whose size is known.
        summary.sizeInBytes += candidate.sizeInBytes.value_or(0);
        summary.optIns += candidate.removesLastActiveFormat ? 1 : 0;
    }
    summary.products = products.size();
    return summary;
}

// Each of these three getters runs a full summary pass for a single field.
qsizetype FormatCleanupViewModel::selectedProductCount() const {
    return selectionSummary().products;
}

qint64 FormatCleanupViewModel::selectedSizeInBytes() const {
    return selectionSummary().sizeInBytes;
}

qsizetype FormatCleanupViewModel::optInCount() const {
    return selectionSummary().optIns;
}

std::vector<FormatCleanupViewModel::Metric> FormatCleanupViewModel::metrics() const {
    if (!m_plan)
        return {};
    const QString products = QStringLiteral(" products");
    const SelectionSummary summary = selectionSummary();
    // "Eligible" uses the count cached at build time; "Selected" uses the running tick count
    // rather than a recount.
    return {
        {QStringLiteral("shippingbox"), QStringLiteral("Eligible Bundles"),
         QString::number(m_plan->candidates.size()), QString::number(m_affectedProductCount) + products,
         Tint::blue},
        {QStringLiteral("checkmark.circle"), QStringLiteral("Selected"), QString::number(m_tickedCount),
         QString::number(summary.products) + products, Tint::green},
        {QStringLiteral("externaldrive.badge.minus"), QStringLiteral("Data Moved"),
         sizeText(summary.sizeInBytes), QStringLiteral("Quarantine\u2014not space saved"), Tint::amber},
        {QStringLiteral("shield.slash"), QStringLiteral("Excluded"),
         QString::number(m_plan->exclusions.size()), QStringLiteral("Protected or unsafe"), Tint::amber},
    };
}

QString FormatCleanupViewModel::sizeText(std::optional<qint64> bytes) const {
    return cleanupSizeText(*m_formatters, bytes);
}

void FormatCleanupViewModel::selectSafeDefaults() {
    if (!m_plan)
        return;
    m_ticks = m_defaultTicks;
    // Counts the rows whose tick equals true, since the ticks are stored as chars.
    m_tickedCount = std::ranges::count(m_ticks, char(true));
    emit selectionChanged();
}

void FormatCleanupViewModel::clearSelection() {
    if (m_tickedCount == 0)
        return;
    std::ranges::fill(m_ticks, false);
    m_tickedCount = 0;
    emit selectionChanged();
}

std::optional<QString> FormatCleanupViewModel::quarantineBlockingReason() const {
    // The service's reason takes precedence; the store's scan reason is consulted only when the
    // service gives none.
    if (auto reason = m_service.quarantineBlockingReason())
        return reason;
    return m_store.runningScanReason();
}

bool FormatCleanupViewModel::canQuarantineSelected() const {
    return m_tickedCount > 0 && !isRunBusy() && !quarantineBlockingReason();
}

void FormatCleanupViewModel::requestConfirmation() {
    if (canQuarantineSelected())
        setShowConfirmation(true);
}

void FormatCleanupViewModel::cancelConfirmation() {
    setShowConfirmation(false);
}

void FormatCleanupViewModel::setShowConfirmation(bool show) {
    if (show == m_showConfirmation)
        return;
    m_showConfirmation = show;
    emit confirmationChanged();
}

QString FormatCleanupViewModel::confirmationMessage() const {
    const SelectionSummary summary = selectionSummary();
    return cleanupConfirmationMessage(m_tickedCount, summary.products, sizeText(summary.sizeInBytes),
                                      summary.optIns);
}

void FormatCleanupViewModel::startCleanupPresetRun() {
    // The confirmation closes first, even when there is no plan and nothing starts.
    setShowConfirmation(false);
    if (!m_plan)
        return;
    std::vector<PluginBundleSelection> confirmed;
    for (const FormatCleanupCandidate& candidate : selectedCleanupCandidates())
        confirmed.push_back(candidate.selection);
    // The plan is copied: a run that completes at once rebuilds the preview it came from.
    const FormatCleanupPlan plan = *m_plan;
    // Records the bundle keys of this plan's unticked rows, so the preview rebuilt after
    // completion keeps them unticked.
    m_untickedInRun.clear();
    for (std::size_t row = 0; row < m_ticks.size(); ++row) {
        if (!m_ticks[row])
            m_untickedInRun.insert(plan.candidates[row].selection.bundleID);
    }
    // Set before start because runCompleted may fire inside start, and its handler must already
    // see this object as the starter.
    m_startedRun = true;
    m_run.start(plan, confirmed);
    // Refused, or already over (a run may end before start returns).
    if (!m_run.isBusy())
        m_startedRun = false;
}

std::vector<FormatCleanupViewModel::RecentRun> FormatCleanupViewModel::recentRuns() const {
    std::vector<RecentRun> runs;
    // Runs missing from this map read as zero remaining through value(), so they are skipped.
    const QHash<QUuid, qsizetype> quarantined = m_cleanupRuns.presetRunQuarantinedCounts();
    for (const FormatCleanupRunRecord& record : m_store.formatCleanupRuns()) {
        // Stops at five collected runs; records are taken in the order the store returns them.
        if (qsizetype(runs.size()) == recentRunLimit)
            break;
        // Runs with any status other than completed or partially completed are not offered for
        // restore.
        if (record.status != FormatCleanupRunStatus::completed &&
            record.status != FormatCleanupRunStatus::partiallyCompleted)
            continue;
        const qsizetype remaining = quarantined.value(record.id);
        if (remaining > 0)
            runs.push_back({record.id, record.preset, remaining});
    }
    return runs;
}

bool FormatCleanupViewModel::canRestoreRuns() const {
    // Restoring needs no busy run, no restore-blocking reason from the service and no running
    // scan.
    return !isRunBusy() && !m_service.restoreBlockingReason() && !m_store.runningScanReason();
}

void FormatCleanupViewModel::restoreCompletedRun(const QUuid& runID) {
    m_run.restoreCompletedRun(runID);
}

} // namespace quorvane
