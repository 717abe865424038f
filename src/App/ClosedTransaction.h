#pragma once

#include <QString>

class QObject;

namespace quorvane {

class PluginInventoryStore;
class TransactionJournals;

// A window closed while a privileged transaction is on its way to the helper, or before its outcome
// could be recorded, ends the program at once: the helper may or may not have carried it out, and the
// next start settles its journal without a word. A small note beside the state file remembers the
// transaction and which of the two it was, so that the next start can say what became of it.
namespace ClosedTransaction {

// <Application Support>/Quorvane/closed-transaction; empty without a folder.
QString notePath(const QString& applicationSupport);

// Called as the window closes: notes the transaction whose journal is still pending, if any.
void noteIfInFlight(const PluginInventoryStore& store, const TransactionJournals& journals);

// Called once the store is open: once the noted transaction is settled, tells whether it happened
// and forgets the note. `context` bounds how long it waits for a journal still being settled.
void reportNoted(PluginInventoryStore& store, const TransactionJournals& journals, QObject* context);

} // namespace ClosedTransaction

} // namespace quorvane
