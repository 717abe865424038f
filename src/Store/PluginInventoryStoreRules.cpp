/*
 * Lists the manufacturers of the inventory's products and keeps the rules of permanent quarantine,
 * one per manufacturer key. Rules are found by comparing manufacturerKey of a name with each
 * rule's id. setPermanentQuarantine replaces one manufacturer's rule, writes it with saveOrRevert,
 * and on a failed write restores the earlier rule only while the rule is still the one it made.
 */
#include "Store/PluginInventoryStore.h"

#include "Model/Identity.h"
#include "Store/StoreOrders.h"
#include "Store/StoreStateError.h"
#include "Store/StoreTexts.h"
#include "Support/StableSort.h"

#include <algorithm>

namespace quorvane {

// The cached list is returned as a copy; it is filled on the first call after
// m_derived.manufacturers is empty.
QStringList PluginInventoryStore::permanentQuarantineManufacturers() const {
    // Worked out once for each list of products: a rule's switch asks again, the list is the same.
    if (m_derived.manufacturers)
        return *m_derived.manufacturers;
    // Only exact duplicates collapse: names that merely fold alike stay separate rows.
    std::unordered_set<QString, PlainHash, PlainEqualTo> seen;
    QStringList manufacturers;
    for (const Plugin& plugin : plugins()) {
        // Example: products by Acme, Acme and Birch give the rows Acme and Birch before sorting.
        if (seen.insert(plugin.manufacturer).second)
            manufacturers.push_back(plugin.manufacturer);
    }
    sortStringsAscending(manufacturers);
    m_derived.manufacturers = manufacturers;
    return manufacturers;
}

// Any name whose manufacturerKey equals a rule's id finds that rule.
bool PluginInventoryStore::isPermanentQuarantineEnabled(const QString& manufacturer) const {
    const QString key = manufacturerKey(manufacturer);
    return std::any_of(m_inventory.permanentQuarantineRules.begin(),
                       m_inventory.permanentQuarantineRules.end(),
                       [&](const PermanentQuarantineRule& rule) { return plainEqual(rule.id(), key); });
}

void PluginInventoryStore::setPermanentQuarantine(const QString& manufacturer, bool enabled) {
    const QString key = manufacturerKey(manufacturer);
    const auto matches = [key](const PermanentQuarantineRule& rule) { return plainEqual(rule.id(), key); };
    // Kept for the revert; empty when the manufacturer had no rule.
    std::optional<PermanentQuarantineRule> previous;
    if (const auto found = std::ranges::find_if(m_inventory.permanentQuarantineRules, matches);
        found != m_inventory.permanentQuarantineRules.end())
        previous = *found;
    // Removes every rule matching the key, then adds the given one and sorts stably by
    // permanentQuarantineRuleOrder; nullopt only removes.
    const auto replaceRule = [this, matches](const std::optional<PermanentQuarantineRule>& rule) {
        std::vector<PermanentQuarantineRule> rules = m_inventory.permanentQuarantineRules;
        std::erase_if(rules, matches);
        if (rule) {
            rules.push_back(*rule);
            stableMergeSort(rules, permanentQuarantineRuleOrder);
        }
        setPermanentQuarantineRules(std::move(rules));
    };
    const std::optional<PermanentQuarantineRule> made =
        enabled ? std::optional(PermanentQuarantineRule{manufacturer, now()}) : std::nullopt;
    replaceRule(made);

    // Only this manufacturer's rule goes back, and only while it is still the one this change
    // left: other changes may have come before the write failed.
    saveOrRevert(
        [this, matches, replaceRule, previous, made] {
            const auto found = std::ranges::find_if(m_inventory.permanentQuarantineRules, matches);
            const std::optional<PermanentQuarantineRule> current =
                found == m_inventory.permanentQuarantineRules.end() ? std::nullopt : std::optional(*found);
            // Example: enabling with no earlier rule leaves previous empty; if the write fails
            // while the new rule is still in place, replaceRule(previous) removes it, but if
            // another change replaced it meanwhile nothing happens.
            if (current == made)
                replaceRule(previous);
        },
        [this, manufacturer, enabled](const SaveResult& saved) {
            if (!saved)
                reportOperationError(StoreTexts::Notice::ruleChangeNotSavedTitle,
                                     StoreTexts::Notice::ruleChangeNotSavedMessage);
            else if (enabled)
                postNotice(StoreTexts::Notice::permanentQuarantineEnabledTitle,
                           StoreTexts::Notice::permanentQuarantineEnabledMessage(manufacturer),
                           NoticeStyle::success);
            else
                postNotice(StoreTexts::Notice::permanentQuarantineRemovedTitle,
                           StoreTexts::Notice::permanentQuarantineRemovedMessage(manufacturer),
                           NoticeStyle::success);
        });
}

} // namespace quorvane
