/*
 * Keeps the helper's transaction record as one JSON file in its own folder, through the
 * private-file helpers: `write`, or `prepare` followed by `install`, puts a whole encoded record
 * in place; `read` decodes it back; `remove` deletes it. Encoding builds the bytes by hand in
 * sorted key order. Decoding goes through the JSON parser and rejects the whole record when any
 * field of it or of any entry is missing or of the wrong type. One table maps each kind to its
 * text in both directions, so encoding, decoding and `transactionKindText` always agree.
 */
#include "Helper/TransactionRecord.h"

#include "Helper/PrivateFile.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"
#include "Support/Paths.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <cerrno>
#include <utility>

namespace quorvane {

namespace {

const QString recordName = QStringLiteral("Transaction.json");
// A transaction carries a few hundred bundles at most; a larger file is not ours.
constexpr qint64 largestRecordFile = 16 * 1024 * 1024;

// These texts are what records on disk hold: renaming one makes an existing record fail to decode,
// and `read` then reports it as EBADMSG.
constexpr std::array<std::pair<TransactionKind, const char*>, 4> kindTexts{{
    {TransactionKind::quarantine, "quarantine"},
    {TransactionKind::restore, "restore"},
    {TransactionKind::trash, "trash"},
    {TransactionKind::trashRestore, "trashRestore"},
}};

// Linear search by text. A non-string JSON value converts to an empty string, which matches none
// of the table's names, so it gives nullopt.
template <class Value, std::size_t Size>
std::optional<Value> valueOf(const std::array<std::pair<Value, const char*>, Size>& table,
                             const QJsonValue& text) {
    for (const auto& [value, name] : table)
        if (text.toString() == QLatin1String(name))
            return value;
    return std::nullopt;
}

// Gives an empty text only for a value missing from the table; all four kinds are listed.
template <class Value, std::size_t Size>
QString textOf(const std::array<std::pair<Value, const char*>, Size>& table, Value value) {
    for (const auto& [candidate, name] : table)
        if (candidate == value)
            return QString::fromLatin1(name);
    return {};
}

// A JSON string: quote, backslash and control characters escaped, the rest as UTF-8.
void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Runs that need no escape go in whole.
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    // Works on UTF-8 bytes: every byte of a multibyte character is 0x80 or above, so it is never
    // escaped and stays inside the current run.
    for (const char* position = run; position != end; ++position) {
        const auto code = static_cast<unsigned char>(*position);
        if (code != '"' && code != '\\' && code >= 0x20)
            continue;
        // Flushes the clean run before this byte. For a"b the output is "a", then \", and the run
        // restarts after the quote.
        out.append(run, position - run);
        run = position + 1;
        if (code == '"' || code == '\\') {
            out.append('\\');
            out.append(char(code));
        } else {
            out.append("\\u00");
            out.append(hex[code >> 4]);
            out.append(hex[code & 0xF]);
        }
    }
    // The tail after the last escaped byte, or the whole text when nothing needed escaping.
    out.append(run, end - run);
    out.append('"');
}

// `key` carries its own leading comma and colon. The value is quoted decimal text, so inode 42 is
// written as "inode":"42". This keeps a 64-bit value exact, where a JSON number read as a double
// would not be.
void appendJsonNumberText(QByteArray& out, const char* key, quint64 value) {
    out.append(key);
    out.append('"');
    out.append(QByteArray::number(value));
    out.append('"');
}

// Written directly rather than through QJsonObject, which costs about a millisecond for a few hundred
// entries on every transaction. The same document: keys sorted, compact, the identity fields as
// decimal text.
QByteArray encodeTransaction(const RecordedTransaction& transaction) {
    QByteArray out;
    // Only a size hint: with 300 entries it reserves 128 + 300 * 256 = 76,928 bytes. The append
    // calls grow the buffer past that if needed.
    out.reserve(128 + qsizetype(transaction.entries.size()) * 256);
    // Keys in alphabetical order at both levels: committed, entries, kind, transactionID, and
    // within each entry destination, device, inode, owner, source, stagingName.
    out.append(transaction.committed ? R"({"committed":true,"entries":[)"
                                     : R"({"committed":false,"entries":[)");
    bool first = true;
    for (const TransactionRecordEntry& entry : transaction.entries) {
        out.append(first ? R"({"destination":)" : R"(,{"destination":)");
        first = false;
        appendJsonString(out, entry.destination);
        appendJsonNumberText(out, R"(,"device":)", quint64(entry.identity.device));
        appendJsonNumberText(out, R"(,"inode":)", quint64(entry.identity.inode));
        appendJsonNumberText(out, R"(,"owner":)", quint64(entry.owner));
        out.append(R"(,"source":)");
        appendJsonString(out, entry.source);
        out.append(R"(,"stagingName":)");
        appendJsonString(out, entry.stagingName);
        out.append('}');
    }
    out.append(R"(],"kind":)");
    appendJsonString(out, textOf(kindTexts, transaction.kind));
    out.append(R"(,"transactionID":)");
    appendJsonString(out, transaction.transactionID);
    out.append('}');
    return out;
}

// Any failure gives nullopt, which `read` turns into EBADMSG.
std::optional<RecordedTransaction> decodeTransaction(const QByteArray& data) {
    const auto object = parseJsonObject(data);
    if (!object)
        return std::nullopt;
    const auto kind = valueOf(kindTexts, object->value(QStringLiteral("kind")));
    const QJsonValue id = object->value(QStringLiteral("transactionID"));
    const QJsonValue committed = object->value(QStringLiteral("committed"));
    const QJsonValue entries = object->value(QStringLiteral("entries"));
    if (!kind || !id.isString() || !committed.isBool() || !entries.isArray())
        return std::nullopt;
    RecordedTransaction transaction{*kind, id.toString(), committed.toBool(), {}};
    // An element that is not an object converts to an empty object, so it lacks source and fails
    // the whole record.
    for (const QJsonValueConstRef element : entries.toArray()) {
        const QJsonObject entry = element.toObject();
        const QJsonValue source = entry.value(QStringLiteral("source"));
        const QJsonValue destination = entry.value(QStringLiteral("destination"));
        const QJsonValue stagingName = entry.value(QStringLiteral("stagingName"));
        // A record of an earlier build also has each entry's "step", which recovery never needed.
        const auto identity = identityFields(entry);
        if (!source.isString() || !destination.isString() || !stagingName.isString() || !identity)
            return std::nullopt;
        transaction.entries.push_back({source.toString(), destination.toString(), stagingName.toString(),
                                       identity->first, identity->second});
    }
    return transaction;
}

} // namespace

TransactionRecord::TransactionRecord(const QString& folder) : m_folder(folder) {}

QString TransactionRecord::path() const {
    return appendingPathComponent(m_folder, recordName);
}

// EBADMSG is the code `read` uses for a record that does not decode, so that case gets a plain
// sentence instead of the system's text.
QString TransactionRecord::unreadableText(const SyscallError& error) const {
    const QString reason =
        error.code == EBADMSG ? QStringLiteral("it does not hold a whole record") : error.description();
    // Nobody can tell from it where its bundles are; the application settles its own journal from
    // the disk once moves resume.
    return QStringLiteral("The record of an unfinished transaction cannot be read, and it blocks every move: "
                          "%1 (%2). An administrator should move that file aside, keeping it to see which "
                          "bundles it names; moves resume once it is gone.")
        .arg(path(), reason);
}

QString TransactionRecord::waitingText(const QString& trashFolder) const {
    return QStringLiteral(
               "An unfinished transaction in the Trash of a user who is not at the console waits for "
               "that user, and it blocks every move: %1. The wait ends when that user is at the "
               "console, or once that Trash folder is gone or no longer belongs to the account "
               "whose home holds it. An administrator who cannot wait should move %2 aside, "
               "keeping it to see which bundles it names; moves resume once it is gone.")
        .arg(trashFolder, path());
}

// The file is read with the size limit above. A read error is passed on unchanged, an absent file
// gives an empty optional, and undecodable content gives EBADMSG.
std::expected<std::optional<RecordedTransaction>, SyscallError> TransactionRecord::read() const {
    const auto data = readPrivateFile(m_folder, recordName, largestRecordFile);
    if (!data)
        return std::unexpected(data.error());
    if (!*data)
        return std::optional<RecordedTransaction>{};
    auto transaction = decodeTransaction(**data);
    if (!transaction)
        return std::unexpected(SyscallError{EBADMSG});
    return transaction;
}

std::expected<void, SyscallError> TransactionRecord::write(const RecordedTransaction& transaction,
                                                           DiskSteps& steps) const {
    return writePrivateFile(m_folder, recordName, encodeTransaction(transaction), steps);
}

std::expected<void, SyscallError> TransactionRecord::prepare(const RecordedTransaction& transaction,
                                                             DiskSteps& steps) const {
    return preparePrivateFile(m_folder, recordName, encodeTransaction(transaction), steps);
}

// Puts in place only what an earlier `prepare` left aside under the same name in `m_folder`, so
// `prepare` must come first.
std::expected<void, SyscallError> TransactionRecord::install(DiskSteps& steps) const {
    return installPrivateFile(m_folder, recordName, steps);
}

std::expected<void, SyscallError> TransactionRecord::remove(DiskSteps& steps) const {
    return removePrivateFile(m_folder, recordName, steps);
}

// Uses the same table as the record, so the kind named in log lines matches the text written to
// disk.
QString transactionKindText(TransactionKind kind) {
    return textOf(kindTexts, kind);
}

} // namespace quorvane
