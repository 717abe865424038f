#pragma once

#include "Model/BundlePlaces.h"
#include "Model/Identity.h"
#include "Model/PluginList.h"
#include "Persistence/PrivilegedInventoryCommitError.h"
#include "Support/PlainText.h"

#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

// The stored bundle records of an inventory under the paths a transaction's items name, compared
// the way the finalisers compare journal paths (standardised, lower-cased), so that matching the
// items does not compare every item with every record. Only the store's own source files use it.
class BundleRecordIndex {
public:
    // Product index, record index.
    using Location = std::pair<std::size_t, std::size_t>;
    // The path a record is found by: where its bundle was scanned, or where it lies in quarantine
    // (none without one).
    enum class By { scannedPath, quarantinePath };

    // Only records under one of `wanted` are kept, in inventory order. A record whose file name
    // cannot be one of theirs is passed over before its path key is made: making the key of every
    // record took the window's thread 10 ms more for quarantining one bundle at 20,000 products.
    BundleRecordIndex(const PluginListEdit& plugins, By by, const QStringList& wanted) {
        std::uint64_t wantedNames = 0;
        for (const QString& path : wanted) {
            m_locations[pathKey(path)];
            const auto hash = placeNameHash(path);
            wantedNames |= hash ? placeNameBit(*hash) : ~std::uint64_t{0};
        }
        static const QString none;
        for (std::size_t product = 0; product < plugins.size(); ++product) {
            if (!plugins[product].bundles)
                continue;
            const auto& records = *plugins[product].bundles;
            for (std::size_t record = 0; record < records.size(); ++record) {
                const PluginBundleRecord& stored = records[record];
                const QString& path = by == By::scannedPath   ? stored.path
                                      : stored.quarantinePath ? *stored.quarantinePath
                                                              : none;
                if (const auto hash = placeNameHash(path); hash && !(wantedNames & placeNameBit(*hash)))
                    continue;
                if (const auto found = m_locations.find(pathKey(path)); found != m_locations.end())
                    found->second.emplace_back(product, record);
            }
        }
    }

    // The one record found by `path` that `accepts`: the first of its product; a second product
    // with one makes it a duplicate, none at all a missing record.
    template <class Plugins, class Accept>
    [[nodiscard]] std::expected<Location, PrivilegedInventoryCommitError>
    matchOne(const Plugins& plugins, const QString& path, Accept accepts) const {
        std::optional<Location> match;
        if (const auto found = m_locations.find(pathKey(path)); found != m_locations.end()) {
            for (const Location& location : found->second) {
                if (!accepts((*plugins[location.first].bundles)[location.second]))
                    continue;
                if (!match) {
                    match = location;
                } else if (match->first != location.first) {
                    return std::unexpected(PrivilegedInventoryCommitError::duplicateInventoryRecord);
                }
            }
        }
        if (!match)
            return std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord);
        return *match;
    }

    // Every record kept under `path`, in inventory order.
    const std::vector<Location>& recordsAt(const QString& path) const {
        static const std::vector<Location> none;
        const auto found = m_locations.find(pathKey(path));
        return found == m_locations.end() ? none : found->second;
    }

private:
    // By the record key of the path.
    std::unordered_map<QString, std::vector<Location>, PlainHash, PlainEqualTo> m_locations;
};

} // namespace quorvane
