#pragma once

#include "Store/PluginInventoryStore.h"
#include "Store/StoreStateError.h"

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace quorvane {

// Shown when the window closes and the changes the store keeps in memory could not be written
// again: names each change that quitting would lose and the write's `failure`, with what may help
// before trying again, and offers "Try Again" (the default) or "Quit Without Saving"; nothing else
// closes it. Window-modal, opened at once; deletes itself when closed.
QMessageBox* presentUnsavedChangesAlert(QWidget* window, const StoreStateError& failure,
                                        const std::vector<PluginInventoryStore::UnsavedChange>& changes,
                                        std::function<void()> tryAgain, std::function<void()> quit);

} // namespace quorvane
