#pragma once
#include <QString>
#include <optional>

class Query;

// The users of a merchant (Sys_User): every statement the windows send about them.
namespace UserStore {

// A merchant's users by number.
void OpenUsers(Query &list, const QString &shopNo);

// Whether another user of the merchant holds the number (compared as the table's key compares
// it); the user being renumbered, when given, does not count.
bool UserNoTaken(Query &scratch, const QString &shopNo, const QString &userNo,
                 const std::optional<QString> &renumbered = std::nullopt);

// A user's stored password form, or nothing when there is no such user.
std::optional<QString> PasswordForm(Query &scratch, const QString &shopNo, const QString &userNo);
// Stores a new password form; false when the user is no longer there.
bool SetPasswordForm(Query &scratch, const QString &shopNo, const QString &userNo, const QString &form);

} // namespace UserStore
