/*
 * Builds a history line for the inventory: it gets a fresh id and the given moment, or the store's
 * clock when none is given, and the short time text of that moment.
 */
#include "Store/StoreAccess.h"

#include "Store/DisplayTime.h"
#include "Support/Uuid.h"

namespace quorvane {

HistoryItem StoreAccess::makeHistoryItem(const QString& plugin, HistoryKind kind, const QString& detail,
                                         const std::optional<QString>& format,
                                         std::optional<Timestamp> at) const {
    HistoryItem item;
    item.id = makeUuid();
    item.plugin = plugin;
    item.kind = kind;
    item.detail = detail;
    // The time text is taken from this same date, so the two fields always agree, even when `at`
    // is in the past.
    item.date = at ? *at : now();
    item.time = shortTimeText(*item.date);
    item.format = format;
    return item;
}

} // namespace quorvane
