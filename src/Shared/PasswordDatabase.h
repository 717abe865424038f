#pragma once

#include <QString>

#include <expected>
#include <optional>

#include <sys/types.h>

namespace quorvane {

// One account of the password database.
struct PasswordEntry {
    QString name;
    // Empty when the account has no home folder.
    QString home;
};

// The account of `uid`, looked up with getpwuid_r: none when there is no such account, the errno of a
// lookup that failed otherwise (a directory service out of reach, no memory), which tells nothing of
// whether the account is there.
std::expected<std::optional<PasswordEntry>, int> lookUpPasswordEntry(uid_t uid);
// The same with a failed lookup taken as no account. The application finds its user's home folder this
// way and the helper its console user's, so both read the entry alike.
std::optional<PasswordEntry> passwordEntryOf(uid_t uid);

} // namespace quorvane
