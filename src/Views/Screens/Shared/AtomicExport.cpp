/*
 * Lets the user pick a save place and writes the export there atomically, and shows the alert for
 * a failed export. exportAtomically asks the panel for a path and hands a non-empty one to
 * exportToFile. presentExportFailure builds the alert, opens it without blocking and reports its
 * closing through a callback.
 */
#include "Views/Screens/Shared/AtomicExport.h"

#include "Views/Kit/ConfirmAlert.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quorvane {

ExportOutcome exportAtomically(SaveLocationProvider& panel, QWidget* parent, const SaveRequest& request,
                               const std::function<QByteArray()>& contents) {
    const std::optional<QString> path = panel.chooseSaveLocation(parent, request);
    // A cancelled panel and an empty path both return the default outcome, Kind::cancelled, and in
    // both cases `contents` is never called.
    if (!path || path->isEmpty())
        return {};
    return exportToFile(*path, contents);
}

QMessageBox* presentExportFailure(QWidget* parent, const QString& error, const QString& fallback,
                                  std::function<void()> onClose) {
    QMessageBox* box = makeAlert(parent, QStringLiteral("exportFailedAlert"),
                                 QCoreApplication::translate("AtomicExport", "Export Failed"),
                                 error.isEmpty() ? fallback : error);
    QPushButton* ok =
        box->addButton(QCoreApplication::translate("AtomicExport", "OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // finished is emitted whether the alert closes through OK, Escape or the window's close, so
    // this is the one place onClose is called. A null onClose is skipped.
    QObject::connect(box, &QMessageBox::finished, box, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    box->open();
    return box;
}

} // namespace quorvane
