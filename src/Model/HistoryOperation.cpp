/*
 * Groups a time-ordered history of lines into operations and describes each grouped operation. A
 * product-transaction line joins the operation just before it when the kind and plugin match and
 * either its transaction ID equals the first line's, or no line so far has an ID and all of them
 * share the time and mention an atomic move. OpenOperation keeps what the lines so far decide, so
 * a line is read once when it joins. walkHistoryOperations drives that state through callbacks,
 * which are used to build, count, and count operations of one kind. formats() and summary() then
 * describe one grouped operation by the formats its lines touched.
 */
#include "Model/HistoryOperation.h"

#include "Model/Identity.h"
#include "Support/LocaleText.h"
#include "Support/PlainText.h"
#include "Support/StableSort.h"

#include <algorithm>

namespace quorvane {

namespace {

bool mentionsAtomic(const HistoryItem& item) {
    return localizedCaseInsensitiveContains(item.detail, QStringLiteral("atomic"));
}

// The stored format when there is one, else the first canonical format the detail names as
// "<format> bundle".
std::optional<QString> formatOf(const HistoryItem& item) {
    // A stored but empty format falls through to the detail scan. When the detail names several
    // formats, the first in canonical order wins.
    if (item.format && !item.format->isEmpty())
        return *item.format;
    for (const QString& format : canonicalPluginFormats()) {
        if (localizedCaseInsensitiveContains(item.detail, format + QStringLiteral(" bundle")))
            return format;
    }
    return std::nullopt;
}

bool containsPlain(const QStringList& list, const QString& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& entry) { return plainEqual(entry, text); });
}

} // namespace

namespace {

// What an operation's lines so far decide of the next line, kept as lines join so that grouping a
// long history reads each line once.
struct OpenOperation {
    HistoryKind kind = HistoryKind::scan;
    const QString* plugin = nullptr;
    const QString* time = nullptr;
    const std::optional<QString>* firstTransactionID = nullptr;
    bool anyTransaction = false;
    // Whether every line so far mentions an atomic move; looked at only in product transactions.
    bool allAtomic = true;

    void open(const HistoryOperation& operation) {
        kind = operation.kind;
        plugin = &operation.plugin;
        time = &operation.time;
        // These pointers refer into `operation`, so the operation must outlive this state. Each
        // accepts() below builds the state and uses it within one call.
        firstTransactionID = operation.items.empty() ? nullptr : &operation.items.front().transactionID;
        anyTransaction = false;
        allAtomic = true;
        for (const HistoryItem& item : operation.items)
            add(item);
    }
    void open(const HistoryItem& line) {
        kind = line.kind;
        plugin = &line.plugin;
        time = &line.time;
        firstTransactionID = &line.transactionID;
        anyTransaction = false;
        allAtomic = true;
        add(line);
    }
    void add(const HistoryItem& line) {
        anyTransaction = anyTransaction || line.transactionID.has_value();
        // A non-product kind leaves this true. Once any line so far carries a transaction ID,
        // later lines no longer need to mention an atomic move.
        allAtomic = allAtomic && (!isProductTransaction(kind) || anyTransaction || mentionsAtomic(line));
    }
    bool accepts(const HistoryItem& line) const {
        // A line that is not a product transaction never joins and always opens its own operation.
        if (!isProductTransaction(line.kind) || kind != line.kind || !plainEqual(*plugin, line.plugin))
            return false;
        // A line with an ID is compared only with the first line's ID. If the first line had none,
        // the line opens a new operation.
        if (line.transactionID)
            return firstTransactionID && *firstTransactionID &&
                   plainEqual(**firstTransactionID, *line.transactionID);
        // For example, two quarantine lines of one plugin at the same time, both saying "atomic",
        // group together. A third line at that time that does not mention "atomic" opens a new
        // operation.
        return !anyTransaction && plainEqual(*time, line.time) && allAtomic && mentionsAtomic(line);
    }
};

} // namespace

// Rebuilds the grouping state from every line on each call, so the cost grows with the operation's
// size.
bool HistoryOperation::accepts(const HistoryItem& line) const {
    OpenOperation open;
    open.open(*this);
    return open.accepts(line);
}

// Canonical formats come first in canonical order, then any other formats in plain text order.
// Duplicates under plainEqual are dropped, and lines naming no format add nothing.
QStringList HistoryOperation::formats() const {
    QStringList found;
    for (const HistoryItem& item : items) {
        if (const auto format = formatOf(item); format && !containsPlain(found, *format))
            found.append(*format);
    }
    QStringList result;
    for (const QString& format : canonicalPluginFormats()) {
        if (containsPlain(found, format))
            result.append(format);
    }
    QStringList others;
    for (const QString& format : found) {
        if (!containsPlain(canonicalPluginFormats(), format))
            others.append(format);
    }
    stableMergeSort(others.begin(), others.end(), plainLess);
    return result + others;
}

QString HistoryOperation::summary() const {
    // A non-product operation shows its first line's detail, or empty text when it has no lines.
    if (!isProductTransaction(kind))
        return items.empty() ? QString() : items.front().detail;
    const QStringList touched = formats();
    const qsizetype lines = static_cast<qsizetype>(items.size());
    // With no format found, the line count is used instead: two such lines give "2 format
    // bundles".
    const QString subject = !touched.isEmpty()
                                ? touched.join(QStringLiteral(" + "))
                                : QString::number(lines) + (lines == 1 ? QStringLiteral(" format bundle")
                                                                       : QStringLiteral(" format bundles"));
    // Only the two restore texts add this plural.
    const QString plural = lines == 1 ? QString() : QStringLiteral("s");
    switch (kind) {
    case HistoryKind::restore:
        return subject + QStringLiteral(" restored to the recorded original location") + plural +
               QStringLiteral(" as one product transaction.");
    case HistoryKind::quarantine:
        return subject + QStringLiteral(" moved to reversible quarantine as one product transaction.");
    case HistoryKind::trash:
        return subject + QStringLiteral(" moved to Finder Trash as one recoverable product transaction.");
    case HistoryKind::trashRestore:
        return subject + QStringLiteral(" restored from Finder Trash to the recorded original location") +
               plural + QStringLiteral(".");
    // Operations made by groupHistoryOperations always hold at least one line.
    default:
        return items.front().detail;
    }
}

namespace {

// Calls `opened(first line)` for each operation and `joined(line)` for each line that continues the
// operation before it.
template <class Opened, class Joined>
void walkHistoryOperations(const std::vector<HistoryItem>& items, Opened opened, Joined joined) {
    OpenOperation open;
    // The default state must not accept the very first line, so that line always opens an
    // operation.
    bool any = false;
    for (const HistoryItem& line : items) {
        if (any && open.accepts(line)) {
            open.add(line);
            joined(line);
            continue;
        }
        open.open(line);
        any = true;
        opened(line);
    }
}

} // namespace

std::vector<HistoryOperation> groupHistoryOperations(const std::vector<HistoryItem>& items) {
    std::vector<HistoryOperation> operations;
    walkHistoryOperations(
        items,
        [&](const HistoryItem& line) {
            // The operation takes its id, plugin, kind and time from its first line.
            operations.push_back(HistoryOperation{line.id, line.plugin, line.kind, line.time, {line}});
        },
        [&](const HistoryItem& line) { operations.back().items.push_back(line); });
    return operations;
}

// Counts the same grouping without copying any line.
qsizetype countHistoryOperations(const std::vector<HistoryItem>& items) {
    qsizetype count = 0;
    walkHistoryOperations(
        items, [&](const HistoryItem&) { ++count; }, [](const HistoryItem&) {});
    return count;
}

int historyOperationCount(HistoryKind kind, const std::vector<HistoryItem>& items) {
    int count = 0;
    // Joined lines share their operation's kind, so checking only each first line counts whole
    // operations.
    walkHistoryOperations(
        items, [&](const HistoryItem& line) { count += line.kind == kind ? 1 : 0; },
        [](const HistoryItem&) {});
    return count;
}

} // namespace quorvane
