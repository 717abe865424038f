/*
 * Holds every user-facing text of the store as inline namespace-scope constants, so each one has a
 * single definition however many files include it, along with small functions for texts that carry
 * values. Notice pairs titles with messages, ScanNotice and History hold one-line texts, Report
 * holds the diagnostic report's labels and fixed lines, and Error holds the storage sentences that
 * StoreStateError::description picks from. The functions fill in values with QString::arg or by
 * concatenation, putting each value in verbatim with no quoting or escaping.
 */
#pragma once

#include <QString>

namespace quorvane::StoreTexts {

// Every text the store shows, in one place per kind: notices, scan notices, history lines, the
// diagnostic report and its own storage error. Composed texts are functions of their values.

namespace Notice {

inline const QString inventoryUpgradeBlockedTitle = QStringLiteral("Inventory Upgrade Blocked");
// Adjacent string literals join into one before QStringLiteral builds the string, so the space at
// the end of each piece is what keeps two words apart.
inline const QString inventoryUpgradeBlockedMessage =
    QStringLiteral("Quorvane kept the existing Build 39 inventory unchanged. Scanning and plugin file "
                   "actions are blocked until "
                   "the local state can be safely upgraded.");

inline const QString dataFolderReadOnlyTitle = QStringLiteral("Data Folder Read-Only");
inline QString dataFolderReadOnlyMessage(const QString& folder) {
    // The single %1 takes the folder text as given, so a folder /Data gives "data folder /Data is
    // on a read-only file system"; the apostrophe is the typographic one, a non-ASCII character.
    return QStringLiteral("Quorvane’s data folder %1 is on a read-only file system. The inventory is "
                          "shown as last saved; scans and plugin file actions are blocked, and nothing is "
                          "saved while Quorvane runs: changes made now are lost when it quits. Make the "
                          "folder writable, then start Quorvane again.")
        .arg(folder);
}
inline const QString scanBlockedByReadOnlyFolderMessage =
    QStringLiteral("Quorvane’s data folder is on a read-only file system, so a scan could not be "
                   "saved. No inventory or plugin files were changed.");

inline const QString localStateNotSavedTitle = QStringLiteral("Local State Not Saved");
// The description follows the colon directly and ends the sentence, so it brings its own final
// punctuation: "disk full" gives "could not save its inventory record: disk full".
inline QString localStateNotSavedMessage(const QString& description) {
    return QStringLiteral("Quorvane could not save its inventory record: ") + description;
}

inline const QString scanBlockedTitle = QStringLiteral("Scan Blocked");
// Scan Blocked has one message for an upgrade that could not be made and one for a pending
// privileged transaction; the read-only folder has its own message above.
inline const QString scanBlockedByStorageMessage = QStringLiteral(
    "The Build 39 inventory could not be upgraded safely. No inventory or plugin files were changed.");
inline const QString scanBlockedByJournalMessage =
    QStringLiteral("A privileged plugin transaction still needs reconciliation. Do not rescan until that "
                   "transaction is resolved.");

inline const QString scanCanceledTitle = QStringLiteral("Scan Canceled");
inline const QString scanCanceledMessage = QStringLiteral("The previous inventory remains unchanged.");

inline const QString scanCompleteTitle = QStringLiteral("Scan Complete");
// Chained arg calls fill %1, then %2: 12 products and 30 bundles give "Indexed 12 plugin products
// across 30 format bundles."
inline QString scanCompleteMessage(qsizetype products, qsizetype bundles) {
    return QStringLiteral("Indexed %1 plugin products across %2 format bundles.").arg(products).arg(bundles);
}

inline const QString pluginProtectedTitle = QStringLiteral("Plugin Protected");
inline QString pluginProtectedMessage(const QString& name) {
    // The name leads with no quotes, so Reverb gives "Reverb is locked against quarantine and
    // Trash."
    return name + QStringLiteral(" is locked against quarantine and Trash.");
}
inline const QString protectionRemovedTitle = QStringLiteral("Protection Removed");
inline const QString protectionRemovedMessage = QStringLiteral("No files were moved.");

// The format name leads the title, so VST3 gives "VST3 Format Protected"; the three functions
// after it build the matching message and the removal title and message in the same way.
inline QString formatProtectedTitle(const QString& format) {
    return format + QStringLiteral(" Format Protected");
}
inline QString formatProtectedMessage(const QString& format) {
    return QStringLiteral("Only the selected ") + format +
           QStringLiteral(" bundle is locked against file actions.");
}
inline QString formatProtectionRemovedTitle(const QString& format) {
    return format + QStringLiteral(" Protection Removed");
}
inline QString formatProtectionRemovedMessage(const QString& format) {
    return QStringLiteral("Only the selected ") + format +
           QStringLiteral(" bundle changed. No files were moved.");
}
// This title and protectionAlreadyRemovedTitle share protectionAlreadyInEffectMessage, which does
// not say which state was requested.
inline const QString formatAlreadyProtectedTitle = QStringLiteral("Format Already Protected");
inline const QString protectionAlreadyRemovedTitle = QStringLiteral("Protection Already Removed");
inline QString protectionAlreadyInEffectMessage(const QString& format) {
    return format + QStringLiteral(" already has the requested protection state. No files were moved.");
}

inline const QString pluginsProtectedTitle = QStringLiteral("Plugins Protected");
// The count fills %1 as a number and the noun stays plural: 3 gives "3 selected plugins are locked
// against quarantine and Trash."
inline QString pluginsProtectedMessage(qsizetype count) {
    return QStringLiteral("%1 selected plugins are locked against quarantine and Trash.").arg(count);
}
inline QString batchProtectionRemovedMessage(qsizetype count) {
    return QStringLiteral("Protection was removed from %1 selected plugins. No files were moved.").arg(count);
}

inline const QString protectionChangeBlockedTitle = QStringLiteral("Protection Change Blocked");
// The messages from here on each give one reason a protection change is refused; the two
// record-changed texts differ only in naming a plugin or a format.
inline const QString protectionBlockedByStorageMessage =
    QStringLiteral("The local inventory must be upgraded safely before format protection can change.");
inline const QString protectionBlockedByReadOnlyFolderMessage = QStringLiteral(
    "Quorvane’s data folder is on a read-only file system, so format protection cannot change.");
inline const QString pluginRecordChangedMessage =
    QStringLiteral("This plugin record changed. Run a new scan and try again.");
inline const QString formatRecordChangedMessage =
    QStringLiteral("This format record changed. Run a new scan and try again.");
inline const QString mandatoryShellProtectionMessage =
    QStringLiteral("Shared shells and WaveShell-hosted products have mandatory protection.");
inline const QString protectionChangeNotSavedTitle = QStringLiteral("Protection Change Not Saved");
// The text says the previous protection was restored, so it fits only once the change has already
// been undone in memory.
inline const QString protectionChangeNotSavedMessage = QStringLiteral(
    "Quorvane restored the previous protection state because the local inventory could not be saved.");

inline const QString permanentQuarantineEnabledTitle = QStringLiteral("Permanent Quarantine Enabled");
inline QString permanentQuarantineEnabledMessage(const QString& manufacturer) {
    // The manufacturer name goes between two fixed pieces; the removal message below takes it the
    // same way.
    return QStringLiteral("Exact future replacements from ") + manufacturer +
           QStringLiteral(" will be re-quarantined after a verified scan.");
}
inline const QString permanentQuarantineRemovedTitle = QStringLiteral("Permanent Quarantine Removed");
inline QString permanentQuarantineRemovedMessage(const QString& manufacturer) {
    return QStringLiteral("Future replacements from ") + manufacturer +
           QStringLiteral(" will remain installed until reviewed.");
}
inline const QString ruleChangeNotSavedTitle = QStringLiteral("Rule Change Not Saved");
inline const QString ruleChangeNotSavedMessage = QStringLiteral(
    "Quorvane restored the prior permanent-quarantine rule because local state could not be saved.");

} // namespace Notice

// lastScanNotice.
namespace ScanNotice {

// The lastScanNotice texts are whole sentences ending in a full stop, unlike the History details
// below, none of which has a final full stop.
inline const QString canceled = QStringLiteral("Scan canceled. The previous inventory was kept unchanged.");
inline const QString noChanges = QStringLiteral("Scan complete. No inventory changes detected.");
inline QString permanentQuarantineUnavailable(qsizetype matches) {
    // %1 is the number of exact replacements found: 2 gives "Scan complete. 2 exact
    // permanent-quarantine replacements found, but …".
    return QStringLiteral(
               "Scan complete. %1 exact permanent-quarantine replacements found, but Plugin Management "
               "was unavailable; no files were moved.")
        .arg(matches);
}

} // namespace ScanNotice

namespace History {

inline const QString allPlugins = QStringLiteral("All Plugins");
inline const QString scanCanceled =
    QStringLiteral("Scan canceled; the previous inventory was kept unchanged");
inline QString scanned(qsizetype products, qsizetype bundles) {
    // 12 products and 30 bundles give "12 plugins across 30 format bundles".
    return QStringLiteral("%1 plugins across %2 format bundles").arg(products).arg(bundles);
}
inline QString externalRestore(const QString& format, const QString& originalPath) {
    // Format and path are joined with only the fixed spaces around them: AU and
    // /Library/X.component give "Detected AU bundle restored outside Quorvane at
    // /Library/X.component".
    return QStringLiteral("Detected ") + format + QStringLiteral(" bundle restored outside Quorvane at ") +
           originalPath;
}
inline const QString allFormatsProtected = QStringLiteral("All detected formats protected");
inline const QString manualProtectionRemoved = QStringLiteral("Manual protection removed");
inline QString formatProtected(const QString& format) {
    return format + QStringLiteral(" format protected");
}
inline QString formatProtectionRemoved(const QString& format) {
    return format + QStringLiteral(" format protection removed; no files moved");
}
inline const QString batchProtected = QStringLiteral("Protected as part of a batch selection");
inline const QString batchProtectionRemoved =
    QStringLiteral("Protection removed as part of a batch selection");

} // namespace History

// The diagnostic report's fixed lines and labels.
namespace Report {

inline const QString title = QStringLiteral("Quorvane Diagnostic Report");
// Labels ending in a colon and space take their value directly after them; the section headings
// Inventory, Inaccessible locations, Storage and Safety carry no colon.
inline const QString app = QStringLiteral("App: ");
inline const QString generated = QStringLiteral("Generated: ");
// Its value is the operating system version text that the store environment keeps for this report.
inline const QString operatingSystem = QStringLiteral("macOS: ");
// Followed by the architecture the program was built for.
inline const QString architecture = QStringLiteral("Architecture: ");
inline const QString inventory = QStringLiteral("Inventory");
inline const QString products = QStringLiteral("Plugin products: ");
inline const QString activeBundles = QStringLiteral("Active format bundles: ");
inline const QString quarantinedBundles = QStringLiteral("Quarantined format bundles: ");
inline const QString protectedProducts = QStringLiteral("Protected products: ");
inline const QString historyRecords = QStringLiteral("History records: ");
inline const QString lastScan = QStringLiteral("Last scan: ");
inline const QString never = QStringLiteral("Never");
inline const QString reconciliation = QStringLiteral("Reconciliation: ");
inline const QString noReconciliation = QStringLiteral("No reconciliation result recorded.");
inline const QString inaccessibleLocations = QStringLiteral("Inaccessible locations");
inline const QString noInaccessibleLocations = QStringLiteral("None");
// Dash and space placed before a location's text.
inline const QString locationBullet = QStringLiteral("- ");
// One string holding two lines: the section heading, a newline, then the sentence that stands in
// for the section's content.
inline const QString defaultManagementSection =
    QStringLiteral("Plugin Management\nStatus was not included in this report.");
inline const QString storage = QStringLiteral("Storage");
inline const QString stateFolder = QStringLiteral("State folder: ");
inline const QString stateFolderUnavailable = QStringLiteral("Unavailable");
inline const QString safety = QStringLiteral("Safety");
inline const QString noPermanentDeletion =
    QStringLiteral("Quorvane does not permanently delete plugin bundles. Trash operations use macOS Trash.");
inline const QString omissions =
    QStringLiteral("This report omits the full plugin inventory and quarantine operation identifiers.");

} // namespace Report

namespace Error {

// The sentence StoreStateError::description returns for blocked writes when readOnlyFolder is
// false; the read-only case gets dataFolderReadOnly below.
inline const QString stateWritesBlocked =
    QStringLiteral("The inventory state file could not be read when Quorvane started, so it is left "
                   "unchanged until it can be "
                   "upgraded safely.");
// It starts in lower case and has no full stop: it is a clause that ends another sentence, not a
// text shown on its own.
inline const QString severalJournals =
    QStringLiteral("it holds more than one pending privileged transaction, and Quorvane runs one at a time");
// A store opened on a read-only folder never writes, even once the folder can be written: only a
// start on a writable folder saves again.
inline const QString dataFolderReadOnly = QStringLiteral(
    "Quorvane’s data folder was on a read-only file system when Quorvane started, so nothing is saved "
    "while it runs: changes made now are lost when Quorvane quits. Make the folder writable, then start "
    "Quorvane again.");

} // namespace Error

} // namespace quorvane::StoreTexts
