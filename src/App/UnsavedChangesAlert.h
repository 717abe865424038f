#pragma once

#include "Store/PluginInventoryStore.h"

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace quorvane {

// Shown when the window closes and the changes the store keeps in memory could not be written
// again: names each change that quitting would lose, with `reason`, the write's failure, and offers
// "Try Again" (the default) or "Quit Without Saving"; nothing else closes it. Window-modal, opened
// at once; deletes itself when closed.
QMessageBox* presentUnsavedChangesAlert(QWidget* window, const QString& reason,
                                        const std::vector<PluginInventoryStore::UnsavedChange>& changes,
                                        std::function<void()> tryAgain, std::function<void()> quit);

} // namespace quorvane
