/*
 * Turns plugins into CSV, either as a whole document with a nine-column header or as a single row.
 * Both paths build their fields in the same helper, so the columns always line up with the header.
 */
#include "Views/Screens/Inventory/InventoryCsv.h"

#include "Views/Screens/Shared/CsvWriter.h"

namespace quorvane {

namespace {

const QString listSeparator = QStringLiteral(" | ");

// Levels 1 to 3 have their own labels; every other value, including 0 or a negative one, reads as
// not protected.
QString protectionLabel(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("Partially Protected");
    case 2:
        return QStringLiteral("All Formats Protected");
    case 3:
        return QStringLiteral("Mandatory Protection");
    default:
        return QStringLiteral("Not Protected");
    }
}

// A quarantined bundle shows its quarantine path instead of its original path. Example: "VST3
// [Protected]: /q/X.vst3".
QString bundleEntry(const PluginBundleRecord& record) {
    return record.format + QStringLiteral(" [") +
           (record.isProtected ? QStringLiteral("Protected") : QStringLiteral("Not Protected")) +
           QStringLiteral("]: ") + record.quarantinePath.value_or(record.path);
}

// The field order must match the header in inventoryCsvDocument; formats and bundle entries are
// each joined with " | " into a single cell.
QStringList csvFields(const Plugin& plugin) {
    QStringList bundles;
    for (const PluginBundleRecord& record : plugin.bundleRecords())
        bundles << bundleEntry(record);
    return {plugin.name,
            plugin.manufacturer,
            plugin.version,
            plugin.formats.join(listSeparator),
            plugin.architecture,
            plugin.size,
            rawValue(plugin.status),
            protectionLabel(plugin.protectionLevel()),
            bundles.join(listSeparator)};
}

} // namespace

QByteArray inventoryCsvDocument(const PluginList& plugins) {
    CsvWriter writer({QStringLiteral("Plugin"), QStringLiteral("Manufacturer"), QStringLiteral("Version"),
                      QStringLiteral("Formats"), QStringLiteral("Architecture"), QStringLiteral("Size"),
                      QStringLiteral("Status"), QStringLiteral("Protected"),
                      QStringLiteral("Bundle Locations")});
    for (const Plugin& plugin : plugins)
        writer.addRow(csvFields(plugin));
    return writer.bytes();
}

// One line for one plugin, with no header, built by the same field helper as the document.
QString inventoryCsvRow(const Plugin& plugin) {
    return CsvWriter::line(csvFields(plugin));
}

} // namespace quorvane
