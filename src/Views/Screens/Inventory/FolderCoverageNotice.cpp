/*
 * Builds the notice shown after folders are authorised, with one sentence per added folder. Each
 * sentence lists the standard plugin locations the scanner selects inside that folder, or warns
 * that it holds none.
 */
#include "Views/Screens/Inventory/FolderCoverageNotice.h"

#include <QDir>

namespace quorvane {

namespace {

const QString title = QStringLiteral("Folder Authorized");
// %1 is the folder in native separators; %2 is a comma-separated list of "location (format)"
// entries.
const QString covers = QStringLiteral("Scans now look in the standard plugin locations within “%1”: %2.");
const QString coversNone =
    QStringLiteral("“%1” holds none of the standard plugin locations, so a scan finds nothing in it. Scans "
                   "look only in the standard locations (such as Library/Audio/Plug-Ins/VST3) within the "
                   "folders you authorize.");

} // namespace

std::optional<OperationNotice> folderCoverageNotice(const QList<QUrl>& added,
                                                    const PluginScanner::Environment& environment) {
    if (added.isEmpty())
        return std::nullopt;
    QStringList sentences;
    bool coversAny = false;
    for (const QUrl& folder : added) {
        const QString shown = QDir::toNativeSeparators(folder.toLocalFile());
        QStringList covered;
        // Each folder is passed to the scanner alone, so every sentence lists only the locations
        // within that folder.
        for (const PluginScanner::Location& location : PluginScanner::selectLocations({folder}, environment))
            covered << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(location.url.toLocalFile()),
                                                     location.format);
        coversAny = coversAny || !covered.isEmpty();
        sentences << (covered.isEmpty() ? coversNone.arg(shown)
                                        : covers.arg(shown, covered.join(QStringLiteral(", "))));
    }
    // The notice is a success if any added folder covers a location, and a warning only when none
    // does.
    return OperationNotice::make(title, sentences.join(u' '),
                                 coversAny ? NoticeStyle::success : NoticeStyle::warning);
}

} // namespace quorvane
