#pragma once

#include "Model/PluginList.h"

#include <QByteArray>
#include <QString>

namespace quorvane {

// The Inventory's CSV export: a header line, then one line per product in the order given.
QByteArray inventoryCsvDocument(const PluginList& plugins);
// The line of one product, without its line break.
QString inventoryCsvRow(const Plugin& plugin);

} // namespace quorvane
