#pragma once
#include <QString>

class Query;

// The computers that have signed in for a merchant (Sys_Login); the sign-in procedure records
// them, the client lists and deletes them.
namespace LoginHostStore {

// A merchant's computers by identity.
void OpenHosts(Query &list, const QString &shopNo);

} // namespace LoginHostStore
