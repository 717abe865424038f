/*
 * Changes protection of plugin products, either for every product under one protection key or for
 * a single bundle format, and takes the change back when its write fails. Each change edits a copy
 * of the products through inventoryToChange, stores it with setPlugins, puts its history lines at
 * the front, then hands saveStateReportingFailure or saveOrRevert a closure that undoes it.
 * markProtectionChange numbers every pending change and keeps it in m_unsettledProtectionChanges
 * until that closure runs. A closure restores a key only while no later pending change touches the
 * same key. The state these methods share is m_inventory's products, protectedKeys and history.
 */
#include "Store/PluginInventoryStore.h"

#include "Model/Identity.h"
#include "Planning/BundleActionPlanner.h"
#include "Store/StoreStateError.h"
#include "Store/StoreTexts.h"
#include "Store/TakeBack.h"

#include <algorithm>
#include <vector>

namespace quorvane {

// Out-of-range indexes are ignored. The product is edited as a copy and stored only when its own
// materializeBundleRecords reports a change, so an unchanged product causes no setPlugins call.
void PluginInventoryStore::materializeBundleRecords(qsizetype index) {
    if (index < 0 || index >= static_cast<qsizetype>(plugins().size()))
        return;
    Plugin product = plugins()[static_cast<std::size_t>(index)];
    if (!product.materializeBundleRecords())
        return;
    PluginListEdit changed = inventoryToChange();
    changed.replace(static_cast<std::size_t>(index), std::move(product));
    setPlugins(changed);
}

// Sets or clears the product flag on every product whose protection key is key, not only on one
// product; the list is changed in place and the caller stores it.
void PluginInventoryStore::applyProductProtection(PluginListEdit& plugins, const QString& key,
                                                  bool protect) const {
    for (const std::size_t index : plugins.indicesUnderProtectionKeys({key}))
        plugins.change(index).applyProductProtection(protect);
}

// Numbers only grow, so a larger number always means a later change; everyProduct marks changes
// that set the flags of every product under the keys, as opposed to one format's flag.
quint64 PluginInventoryStore::markProtectionChange(std::shared_ptr<const ProtectedKeySet> keys,
                                                   bool everyProduct) {
    m_unsettledProtectionChanges.push_back({++m_protectionChanges, std::move(keys), everyProduct});
    return m_protectionChanges;
}

// True when no pending change numbered above number holds key. Example: changes 4 and 6 both hold
// key K; for 4 this is false while 6 is pending, and true again once 6 is taken back.
bool PluginInventoryStore::isLastProtectionChange(quint64 number, const QString& key) const {
    return std::ranges::none_of(m_unsettledProtectionChanges, [&](const ProtectionChange& change) {
        return change.number > number && change.keys->contains(key);
    });
}

// Called at the end of each put-back here, so later checks stop treating the change as pending.
void PluginInventoryStore::takeBackProtectionChange(quint64 number) {
    std::erase_if(m_unsettledProtectionChanges,
                  [number](const ProtectionChange& change) { return change.number == number; });
}

// For products listed in products, brings the flags back in line with the current protectedKeys
// wherever a pending everyProduct change numbered after since touched their key; format-only
// changes are not followed. The given list itself comes back when no flag changed.
PluginList PluginInventoryStore::followLaterProtection(PluginList plugins, const QSet<QUuid>& products,
                                                       quint64 since) const {
    const auto setLater = [&](const QString& key) {
        return std::ranges::any_of(m_unsettledProtectionChanges, [&](const ProtectionChange& change) {
            return change.number > since && change.everyProduct && change.keys->contains(key);
        });
    };
    PluginListEdit edit(plugins);
    for (std::size_t index = 0; index < edit.size(); ++index) {
        if (!products.contains(edit[index].id))
            continue;
        const QString key = productProtectionKey(edit[index]);
        if (setLater(key))
            edit.change(index).applyProductProtection(m_inventory.protectedKeys.contains(key));
    }
    return edit.changedAny() ? edit.list() : plugins;
}

// Looks first at the selected product, then at any product with the same protection key in list
// order, and returns the first that holds the selected bundle record, or nullopt when none does.
std::optional<std::size_t> PluginInventoryStore::productHoldingRecord(const PluginBundleSelection& selection,
                                                                      const QString& key) const {
    const auto holds = [&](const Plugin& plugin) {
        return std::ranges::any_of(plugin.bundleRecords(), [&](const PluginBundleRecord& record) {
            return plainEqual(record.id(), selection.bundleID);
        });
    };
    // The selected product may sit at another index by now, so it is looked up by id and must
    // still hold the record.
    if (const auto product = plugins().indexOf(selection.pluginID); product && holds(plugins()[*product]))
        return product;
    for (std::size_t index = 0; index < plugins().size(); ++index) {
        if (plainEqual(productProtectionKey(plugins()[index]), key) && holds(plugins()[index]))
            return index;
    }
    return std::nullopt;
}

// Must be called after the change's history lines went to the front, because the first lines
// entries of history are taken as its own. The change is registered as everyProduct at once, so it
// counts as pending from the moment the write starts.
std::function<void()> PluginInventoryStore::protectionPutBack(const PluginList& before,
                                                              const ProtectedKeySet& keys,
                                                              const ProtectedKeySet& keysBefore,
                                                              std::size_t lines) {
    QSet<QUuid> lineIDs;
    for (std::size_t index = 0; index < lines; ++index)
        lineIDs.insert(m_inventory.history[index].id);
    auto changedKeys = std::make_shared<const ProtectedKeySet>(keys);
    const quint64 number = markProtectionChange(changedKeys, true);
    // after is captured when the put-back is built, so it holds the products as this change left
    // them.
    return [this, before, after = m_inventory.plugins, keys = std::move(changedKeys), keysBefore, lineIDs,
            number] {
        setPlugins(takingBack(m_inventory.plugins, before, after));
        // Each key returns to its membership before the change, but only when no later pending
        // change holds it; keysBefore lists exactly the keys that were protected, so a missing key
        // is erased.
        for (const QString& key : *keys) {
            if (!isLastProtectionChange(number, key))
                continue;
            if (keysBefore.contains(key))
                m_inventory.protectedKeys.insert(key);
            else
                m_inventory.protectedKeys.erase(key);
        }
        // Settled even when no key was restored, so later put-backs of the same keys stop waiting
        // on this one.
        takeBackProtectionChange(number);
        removeHistoryLines(lineIDs);
    };
}

void PluginInventoryStore::setProtection(Plugin plugin, bool protect) {
    // Removing protection from a mandatory shell is ignored without any notice.
    if (!protect && plugin.isMandatoryShell())
        return;
    const QString key = productProtectionKey(plugin);
    const PluginList before = m_inventory.plugins;
    // Empty or holding only key, matching protectionPutBack's rule that a key absent from
    // keysBefore was unprotected.
    ProtectedKeySet keyBefore;
    if (m_inventory.protectedKeys.contains(key))
        keyBefore.insert(key);
    if (protect)
        m_inventory.protectedKeys.insert(key);
    else
        m_inventory.protectedKeys.erase(key);
    PluginListEdit plugins = inventoryToChange();
    // Every product sharing the key follows, not only plugin.
    applyProductProtection(plugins, key, protect);
    setPlugins(plugins);
    // The history line must be at the front before protectionPutBack below reads it as the single
    // line it takes back.
    if (protect)
        insertHistoryFront(
            makeHistoryItem(plugin.name, HistoryKind::protection, StoreTexts::History::allFormatsProtected));
    else
        insertHistoryFront(makeHistoryItem(plugin.name, HistoryKind::protectionRemoved,
                                           StoreTexts::History::manualProtectionRemoved));
    // The notice confirms what is on disk, so it waits for the write.
    saveStateReportingFailure(
        UnsavedChange{protect ? UnsavedChange::Kind::protection : UnsavedChange::Kind::protectionRemoved,
                      plugin.name},
        [this, protect, name = plugin.name] {
            if (protect)
                postNotice(StoreTexts::Notice::pluginProtectedTitle,
                           StoreTexts::Notice::pluginProtectedMessage(name), NoticeStyle::success);
            else
                postNotice(StoreTexts::Notice::protectionRemovedTitle,
                           StoreTexts::Notice::protectionRemovedMessage, NoticeStyle::success);
        },
        protectionPutBack(before, {key}, keyBefore, 1));
}

// Returns false with then(false) when the change is refused; true when it took effect or was
// already in effect. then later gets true only when the write succeeded or nothing needed writing.
bool PluginInventoryStore::setFormatProtection(const PluginBundleSelection& selection, bool protect,
                                               std::function<void(bool inEffect)> then) {
    using Kind = FormatProtectionOutcome::Kind;
    const auto refuse = [this, &then](const QString& message) {
        reportOperationError(StoreTexts::Notice::protectionChangeBlockedTitle, message);
        if (then)
            then(false);
        return false;
    };
    // Cleared first, so any error left afterwards comes from this call.
    setLastOperationError(std::nullopt);
    if (m_fileActionsBlockedByStorage)
        return refuse(m_dataFolderReadOnly ? StoreTexts::Notice::protectionBlockedByReadOnlyFolderMessage
                                           : StoreTexts::Notice::protectionBlockedByStorageMessage);
    const std::optional<std::size_t> found = plugins().indexOf(selection.pluginID);
    if (!found)
        return refuse(StoreTexts::Notice::pluginRecordChangedMessage);
    const std::size_t index = *found;
    // A record stored here stays even when the change is refused: it describes the same bundle.
    materializeBundleRecords(static_cast<qsizetype>(index));

    Plugin changed = plugins()[index];
    // The key folds case and Unicode form, this disk does not: a lock could land on either twin.
    QStringList twins;
    // Example: two records with the selected id at different paths give two entries here, and the
    // change is refused naming the first two paths.
    changed.forEachBundleRecord([&](const PluginBundleRecord& record) {
        if (plainEqual(record.id(), selection.bundleID))
            twins.append(record.path);
    });
    if (twins.size() > 1)
        return refuse(indistinctBundlesMessage(twins.at(0), twins.at(1)));
    const QString key = productProtectionKey(changed);
    // Applied to the copy only; nothing is stored unless the outcome is changed.
    const FormatProtectionOutcome outcome = changed.applyFormatProtection(selection, protect);
    switch (outcome.kind) {
    case Kind::mandatoryShell:
        return refuse(StoreTexts::Notice::mandatoryShellProtectionMessage);
    case Kind::recordNotFound:
        return refuse(StoreTexts::Notice::formatRecordChangedMessage);
    // Nothing to write, so then hears success at once.
    case Kind::unchanged:
        postNotice(protect ? StoreTexts::Notice::formatAlreadyProtectedTitle
                           : StoreTexts::Notice::protectionAlreadyRemovedTitle,
                   StoreTexts::Notice::protectionAlreadyInEffectMessage(outcome.format),
                   NoticeStyle::success);
        if (then)
            then(true);
        return true;
    case Kind::changed:
        break;
    }

    const QString& format = outcome.format;
    // Otherwise the next scan would protect every format of the product again.
    const bool removedKey = !protect && m_inventory.protectedKeys.erase(key) > 0;
    changed.status = changed.derivedStatus();
    const HistoryItem item =
        protect ? makeHistoryItem(changed.name, HistoryKind::formatProtection,
                                  StoreTexts::History::formatProtected(format), format)
                : makeHistoryItem(changed.name, HistoryKind::formatProtectionRemoved,
                                  StoreTexts::History::formatProtectionRemoved(format), format);
    // Taken after materializeBundleRecords, so a put-back to this list keeps the records stored
    // above.
    const PluginList before = m_inventory.plugins;
    PluginListEdit inventory = inventoryToChange();
    inventory.replace(index, std::move(changed));
    setPlugins(inventory);
    insertHistoryFront(item);

    // Other changes may have come before a failed write is known: only what is still this change's
    // own effect goes back (the record's flag, the key), found by id, not index, and nothing of it
    // while a later protection change of the key is in memory, which set the flags since.
    saveOrRevert(
        [this, selection, protect, key, removedKey, itemID = item.id, before, after = m_inventory.plugins,
         number =
             markProtectionChange(std::make_shared<const ProtectedKeySet>(ProtectedKeySet{key}), false)] {
            // The change was registered when this lambda was built, with everyProduct false, so
            // followLaterProtection does not follow it. When a later change of the key is pending
            // nothing is restored, yet this change is still settled and its history line removed.
            if (isLastProtectionChange(number, key)) {
                const std::optional<std::size_t> product = productHoldingRecord(selection, key);
                const std::optional<std::size_t> left = after.indexOf(selection.pluginID);
                // left is looked up in after by the selected id, product in the current list, so
                // both must exist before the two items are compared.
                if (product && left && plugins().item(*product) == after.item(*left)) {
                    // As this change left it: the product it replaced comes back whole.
                    setPlugins(takingBack(m_inventory.plugins, before, after));
                } else if (removedKey) {
                    // The key's protection comes back whole, as before this unlock: every record under
                    // it locked, whatever became of this record's product since (a scan may have
                    // given the bundle to another).
                    PluginListEdit relocked = inventoryToChange();
                    applyProductProtection(relocked, key, true);
                    setPlugins(relocked);
                } else if (product) {
                    // Otherwise only the record's flag flips back, on whichever product holds the
                    // bundle now; when it already has the old value nothing is stored.
                    Plugin undone = plugins()[*product];
                    undone.materializeBundleRecords();
                    if (undone.applyFormatProtection({undone.id, selection.bundleID}, !protect).kind ==
                        Kind::changed) {
                        undone.status = undone.derivedStatus();
                        PluginListEdit restored = inventoryToChange();
                        restored.replace(*product, std::move(undone));
                        setPlugins(restored);
                    }
                }
                // Restored after relocking, so protectedKeys and the product flags agree again.
                if (removedKey)
                    m_inventory.protectedKeys.insert(key);
            }
            takeBackProtectionChange(number);
            removeHistoryLines({itemID});
        },
        [this, protect, format, then = std::move(then)](const SaveResult& saved) {
            if (!saved) {
                reportOperationError(StoreTexts::Notice::protectionChangeNotSavedTitle,
                                     StoreTexts::Notice::protectionChangeNotSavedMessage);
            } else {
                renewInventoryRevision();
                if (protect)
                    postNotice(StoreTexts::Notice::formatProtectedTitle(format),
                               StoreTexts::Notice::formatProtectedMessage(format), NoticeStyle::success);
                else
                    postNotice(StoreTexts::Notice::formatProtectionRemovedTitle(format),
                               StoreTexts::Notice::formatProtectionRemovedMessage(format),
                               NoticeStyle::success);
            }
            // then receives true only after a successful write.
            if (then)
                then(saved.has_value());
        });
    return true;
}

// Applies one protection change to the selected products' keys as a single action with one write
// and one put-back covering every key, product flag and history line it set.
void PluginInventoryStore::setBatchProtection(PluginList selected, bool protect) {
    // The first product of each key, unless protection is removed from a shell, which keeps it.
    std::vector<const Plugin*> eligible;
    ProtectedKeySet seen;
    ProtectedKeySet eligibleKeys;
    ProtectedKeySet keysBefore;
    const PluginList before = m_inventory.plugins;
    for (const Plugin& plugin : selected) {
        QString key = productProtectionKey(plugin);
        // seen.insert runs before the shell test, so when removing, a shell that comes first
        // claims its key and later products of that key are skipped too. Example: shell S then
        // product P under key K, removing: neither is eligible and K stays.
        if (!seen.insert(key).second || (!protect && plugin.isMandatoryShell()))
            continue;
        if (m_inventory.protectedKeys.contains(key))
            keysBefore.insert(key);
        if (protect)
            m_inventory.protectedKeys.insert(key);
        else
            m_inventory.protectedKeys.erase(key);
        eligibleKeys.insert(std::move(key));
        // Pointers into selected, the by-value parameter, which lives until this method returns.
        eligible.push_back(&plugin);
    }
    // Nothing eligible: no state change, no history and no write.
    if (eligible.empty())
        return;
    PluginListEdit plugins = inventoryToChange();
    for (const std::size_t index : plugins.indicesUnderProtectionKeys(eligibleKeys))
        plugins.change(index).applyProductProtection(protect);
    std::vector<HistoryItem> history;
    history.reserve(m_inventory.history.size() + eligible.size());
    // Processed in selection order; each line goes to the front, so the last product's line leads.
    // One action, one instant for all its lines.
    const Timestamp at = now();
    // Example: selecting A, B, C gives lines C, B, A ahead of the old history.
    for (auto product = eligible.rbegin(); product != eligible.rend(); ++product)
        history.push_back(protect ? makeHistoryItem((*product)->name, HistoryKind::protection,
                                                    StoreTexts::History::batchProtected, std::nullopt, at)
                                  : makeHistoryItem((*product)->name, HistoryKind::protectionRemoved,
                                                    StoreTexts::History::batchProtectionRemoved, std::nullopt,
                                                    at));
    history.insert(history.end(), m_inventory.history.begin(), m_inventory.history.end());
    setPlugins(plugins);
    // History is set before protectionPutBack is evaluated below, which reads the first
    // eligible.size() lines as this action's own.
    setHistory(std::move(history));

    const auto count = static_cast<qsizetype>(eligible.size());
    // The product is named only when exactly one is eligible; otherwise the name is empty and
    // count tells how many.
    saveStateReportingFailure(
        UnsavedChange{protect ? UnsavedChange::Kind::protection : UnsavedChange::Kind::protectionRemoved,
                      count == 1 ? eligible.front()->name : QString(), count},
        [this, protect, count] {
            if (protect)
                postNotice(StoreTexts::Notice::pluginsProtectedTitle,
                           StoreTexts::Notice::pluginsProtectedMessage(count), NoticeStyle::success);
            else
                postNotice(StoreTexts::Notice::protectionRemovedTitle,
                           StoreTexts::Notice::batchProtectionRemovedMessage(count), NoticeStyle::success);
        },
        protectionPutBack(before, eligibleKeys, keysBefore, eligible.size()));
}

} // namespace quorvane
