/*
 * Formats identifiers as upper-case hyphenated text and parses only that 36-character form. New
 * identifiers come from a replaceable source, held in one function-local static, or are random
 * while that source is empty; makeUuid reads the source and setUuidSource overwrites it, with no
 * lock between them.
 */
#include "Support/Uuid.h"

namespace quorvane {

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        // Hyphens at 8, 13, 18 and 23 divide the 8-4-4-4-12 groups; every other position must be a
        // hex digit.
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

namespace {

std::function<QUuid()>& uuidSource() {
    static std::function<QUuid()> source;
    return source;
}

} // namespace

QUuid makeUuid() {
    if (const auto& source = uuidSource())
        return source();
    return QUuid::createUuid();
}

void setUuidSource(std::function<QUuid()> source) {
    uuidSource() = std::move(source);
}

} // namespace quorvane
