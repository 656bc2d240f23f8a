/*
 * Reopens a query on one merchant's Sys_Login rows, ordered by HostId and positioned on the first
 * row.
 */
#include "stores/LoginHostStore.h"

#include "foundation/db/Query.h"

#include <QStringList>

namespace LoginHostStore {

void OpenHosts(Query &list, const QString &shopNo)
{
    list.Close();
    list.ClearParams();
    list.SQL = QStringList{QStringLiteral("SELECT * FROM Sys_Login WHERE ShopNo=:ShopNo ORDER BY HostId")};
    list.SetParam(QStringLiteral("ShopNo"), shopNo);
    list.Open();
    list.First();
}

} // namespace LoginHostStore
