#pragma once

#include "Views/Screens/Shared/ExportFile.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace quorvane {

// Asks for the place with `request`, then builds the contents and writes them atomically. The
// contents are built only once the user has chosen a place.
ExportOutcome exportAtomically(SaveLocationProvider& panel, QWidget* parent, const SaveRequest& request,
                               const std::function<QByteArray()>& contents);

// The "Export Failed" alert of a failed export, opened window-modal without blocking: `error`, or
// `fallback` when the system gave no description, and one "OK" button. `onClose` runs once,
// however the alert is closed.
QMessageBox* presentExportFailure(QWidget* parent, const QString& error, const QString& fallback,
                                  std::function<void()> onClose);

} // namespace quorvane
