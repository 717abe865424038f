#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvane {

// 36 upper-case characters in the hyphenated 8-4-4-4-12 form.
QString uuidText(const QUuid& uuid);
// Accepts only the 36-character hyphenated form, in either case: no braces, no other forms.
std::optional<QUuid> parseUuid(const QString& text);
// A new random identifier, or the next of the source set below.
QUuid makeUuid();
// Tests that must take the same road every time make the identifiers themselves; empty: random ones.
// Set it only while no other thread makes one.
void setUuidSource(std::function<QUuid()> source);

} // namespace quorvane
