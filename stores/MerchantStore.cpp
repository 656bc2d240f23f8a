/*
 * Opens queries on Sys_Shop for the merchant lists, the directory of online merchants, its text
 * search and a single merchant's record. It also reads or sets a merchant's Admin and Locked
 * flags. Each opener closes the query, clears its parameters and replaces its statement before
 * opening it at the first row, so one query can be reused for any of them.
 */
#include "stores/MerchantStore.h"

#include "foundation/db/Query.h"

#include <QStringList>

namespace MerchantStore {

namespace {

// A null shopNo, the default, binds no parameter; an empty but non-null one is still bound.
void Open(Query &query, const QStringList &lines, const QString &shopNo = QString())
{
    query.Close();
    query.ClearParams();
    query.SQL = lines;
    if (!shopNo.isNull()) query.SetParam(QStringLiteral("ShopNo"), shopNo);
    query.Open();
    query.First();
}

// A merchant with no row reads as false, and so does a NULL flag, which the statements turn into 0
// with ISNULL. The scratch query is closed again before returning.
bool Flag(Query &scratch, const QString &statement, const QString &field, const QString &shopNo)
{
    Open(scratch, {statement}, shopNo);
    const bool set = !scratch.IsEmpty() && scratch.FieldBool(field);
    scratch.Close();
    return set;
}

} // namespace

void OpenList(Query &list, Listing listing)
{
    switch (listing) {
    case Listing::AsStored:
        return Open(list, {QStringLiteral("SELECT * FROM Sys_Shop")});
    case Listing::ByNumber:
        return Open(list, {QStringLiteral("SELECT * FROM Sys_Shop ORDER BY ShopNo")});
    case Listing::Pending:
        return Open(list, {QStringLiteral("SELECT * FROM Sys_Shop WHERE State='待审核' ORDER BY ShopNo")});
    case Listing::Online:
        return Open(list, {QStringLiteral("SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo")});
    case Listing::Blocked:
        return Open(list, {QStringLiteral("SELECT * FROM Sys_Shop WHERE State='已屏蔽' ORDER BY ShopNo")});
    }
}

// The same rows and order as Listing::Online.
void OpenDirectory(Query &list)
{
    Open(list, {QStringLiteral("SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo")});
}

void SearchDirectory(Query &list, const QString &text)
{
    list.Close();
    list.ClearParams();
    // The statement is built in pieces; the trailing spaces keep them apart however the lines are
    // joined.
    list.SQL = {QStringLiteral("SELECT * FROM Sys_Shop WHERE State='已上线' ")};
    // An empty text lists every online merchant, as OpenDirectory does. Otherwise a text such as
    // A12 is bound as %A12% to all eight columns.
    if (!text.isEmpty()) {
        list.SQL << QStringLiteral(
            "AND (ShopNo LIKE :ShopNo OR ShopName LIKE :ShopName OR AllName LIKE :AllName OR "
            "Address LIKE :Address OR LinkPer LIKE :LinkPer OR Tel LIKE :Tel OR "
            "Tel01 LIKE :Tel01 OR Tel02 LIKE :Tel02) ");
        // Only the ends get "%": the user's own wildcards stay wildcards.
        for (const char *name :
             {"ShopNo", "ShopName", "AllName", "Address", "LinkPer", "Tel", "Tel01", "Tel02"})
            list.SetParam(QLatin1String(name), QLatin1Char('%') + text + QLatin1Char('%'));
    }
    list.SQL << QStringLiteral("ORDER BY ShopNo");
    list.Open();
    list.First();
}

void OpenMerchant(Query &query, const QString &shopNo)
{
    Open(query, {QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo")}, shopNo);
}

bool IsAdministrator(Query &scratch, const QString &shopNo)
{
    return Flag(scratch, QStringLiteral("SELECT ISNULL(Admin,0) AS Admin FROM Sys_Shop WHERE ShopNo=:ShopNo"),
                QStringLiteral("Admin"), shopNo);
}

bool IsLocked(Query &scratch, const QString &shopNo)
{
    return Flag(scratch,
                QStringLiteral("SELECT ISNULL(Locked,0) AS Locked FROM Sys_Shop WHERE ShopNo=:ShopNo"),
                QStringLiteral("Locked"), shopNo);
}

// Unlike the readers, this opens no result set: ExecSQL runs the UPDATE, and a shopNo with no row
// changes nothing.
void SetLocked(Query &scratch, const QString &shopNo, bool locked)
{
    scratch.Close();
    scratch.ClearParams();
    scratch.SQL = {QStringLiteral("UPDATE Sys_Shop SET Locked=:Locked WHERE ShopNo=:ShopNo")};
    scratch.SetParamBool(QStringLiteral("Locked"), locked);
    scratch.SetParam(QStringLiteral("ShopNo"), shopNo);
    scratch.ExecSQL();
}

} // namespace MerchantStore
