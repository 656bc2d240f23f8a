#pragma once
#include <QString>

class Query;

// The merchants (Sys_Shop): every statement the windows send about them. Each function closes the
// query it is given, puts its statement and values in, and opens or executes it.
namespace MerchantStore {

// The lists of merchant management: every merchant (as stored, or by number), or those in one
// state, by number.
enum class Listing { AsStored, ByNumber, Pending, Online, Blocked };
void OpenList(Query &list, Listing listing);

// The online members of the directory, by number, as the directory opens.
void OpenDirectory(Query &list);
// The directory's quick search: a non-empty text keeps the members that hold it in their number,
// names, address, representative or telephones (wildcards the user types stay wildcards).
void SearchDirectory(Query &list, const QString &text);

// One merchant's row, every column.
void OpenMerchant(Query &query, const QString &shopNo);

// The flags of a merchant; NULL, or no such merchant, reads as false.
bool IsAdministrator(Query &scratch, const QString &shopNo);
bool IsLocked(Query &scratch, const QString &shopNo);
void SetLocked(Query &scratch, const QString &shopNo, bool locked);

} // namespace MerchantStore
