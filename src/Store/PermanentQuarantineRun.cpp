#include "Store/CleanupRuns.h"

#include "Shared/QuorvaneHelperProtocol.h"
#include "Store/PrivilegedRequestSender.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreAccess.h"
#include "Store/StoreTexts.h"
#include "Store/TransactionJournals.h"

#include <QPointer>

// The permanent-quarantine replacement run: per chunk of at most 256 exact replacements, first the
// retired quarantined copies go to the home Trash as one transaction, and only when that has been
// committed do the reinstalled copies go into quarantine as a second. The next chunk starts from the
// completion of the one before; the first phase that does not commit ends the run.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts::PermanentRun;

namespace {

std::pair<std::vector<PermanentQuarantineMatch>, std::vector<PermanentQuarantineMatch>>
nextChunk(const std::vector<PermanentQuarantineMatch>& matches) {
    const auto size = std::min<std::size_t>(matches.size(), std::size_t(maximumTransactionItemCount));
    return {{matches.begin(), matches.begin() + qsizetype(size)},
            {matches.begin() + qsizetype(size), matches.end()}};
}

// Runs one phase: a transaction of `kind` over `selections` at the inventory's current revision,
// sent through `sender`; `ended` learns, while the journals live, whether it began and was committed.
// `continuesRun`: an earlier phase of the run moved files.
template <PrivilegedKind kind>
void runPhase(TransactionJournals& journals, const InventoryRevisionToken& revision,
              std::vector<PluginBundleSelection> selections, bool continuesRun,
              PrivilegedRequestSender& sender, std::function<void(bool begun, bool committed)> ended) {
    journals.run<kind>(
        {.selections = std::move(selections), .expectedRevision = revision, .continuesRun = continuesRun},
        sender,
        [guard = QPointer<TransactionJournals>(&journals),
         ended = std::move(ended)](const std::optional<PrivilegedRequest<kind>>& sent, bool committed) {
            if (guard)
                ended(sent.has_value(), committed);
        });
}

} // namespace

void CleanupRuns::applyPermanentQuarantineAfterScan(const std::vector<PermanentQuarantineMatch>& matches,
                                                    PrivilegedRequestSender* service) {
    if (service != nullptr && service->isReadyForPrivilegedRequests()) {
        runPermanentQuarantine(matches, *service);
        return;
    }
    m_access.setScanNoticeAndSave(
        StoreTexts::ScanNotice::permanentQuarantineUnavailable(static_cast<qsizetype>(matches.size())));
}

void CleanupRuns::runPermanentQuarantine(const std::vector<PermanentQuarantineMatch>& matches,
                                         PrivilegedRequestSender& sender) {
    const auto [chunk, remaining] = nextChunk(matches);
    runPermanentQuarantineChunk({chunk, remaining, &sender});
}

void CleanupRuns::runPermanentQuarantineChunk(const PermanentRunContext& context) {
    if (context.chunk.empty())
        return;
    std::vector<PluginBundleSelection> retired;
    for (const PermanentQuarantineMatch& match : context.chunk)
        retired.push_back(match.retired);
    runPhase<PrivilegedKind::trash>(m_journals, m_access.inventory().revision, std::move(retired),
                                    context.earlierMoved, *context.sender,
                                    [this, context](bool begun, bool committed) {
                                        if (!begun)
                                            m_access.setScanNoticeAndSave(Texts::notBegun);
                                        else if (!committed)
                                            m_access.setScanNoticeAndSave(Texts::trashNotCommitted);
                                        else
                                            beginPermanentQuarantinePhase(context);
                                    });
}

void CleanupRuns::beginPermanentQuarantinePhase(const PermanentRunContext& context) {
    std::vector<PluginBundleSelection> active;
    for (const PermanentQuarantineMatch& match : context.chunk) {
        if (const auto selection = resolvePermanentQuarantineSelections(match.active.bundleID))
            active.push_back(*selection);
    }
    if (active.size() != context.chunk.size()) {
        m_access.setScanNoticeAndSave(Texts::quarantineNotBegun);
        return;
    }
    // The chunk's retired copies are in the Trash by now.
    runPhase<PrivilegedKind::quarantine>(m_journals, m_access.inventory().revision, std::move(active), true,
                                         *context.sender, [this, context](bool begun, bool committed) {
                                             finishPermanentQuarantineChunk(begun, committed, context);
                                         });
}

void CleanupRuns::finishPermanentQuarantineChunk(bool begun, bool committed,
                                                 const PermanentRunContext& context) {
    if (!begun) {
        m_access.setScanNoticeAndSave(Texts::quarantineNotBegun);
        return;
    }
    if (!committed) {
        m_access.setScanNoticeAndSave(Texts::quarantineNotCommitted);
        return;
    }
    m_access.setScanNoticeAndSave(Texts::replaced(qsizetype(context.chunk.size())));
    if (context.remaining.empty())
        return;
    const auto [chunk, remaining] = nextChunk(context.remaining);
    runPermanentQuarantineChunk({chunk, remaining, context.sender, true});
}

std::optional<PluginBundleSelection>
CleanupRuns::resolvePermanentQuarantineSelections(const QString& bundleID) const {
    for (const Plugin& plugin : m_access.inventory().plugins) {
        if (plugin.isMandatoryShell())
            continue;
        for (const PluginBundleRecord& record : plugin.bundleRecords()) {
            if (record.isActive() && plainEqual(record.id(), bundleID))
                return PluginBundleSelection{plugin.id, record.id()};
        }
    }
    return std::nullopt;
}

} // namespace quorvane
