/*
 * Writes the visibility of a merchant's Sys_Stock rows and gives the stock browser its first
 * statement.
 */
#include "stores/StockStore.h"

#include "foundation/db/Query.h"

#include <QStringList>

namespace StockStore {

void SetVisible(Query &scratch, const QString &shopNo, bool visible)
{
    scratch.Close();
    scratch.ClearParams();
    scratch.SQL = QStringList{QStringLiteral("UPDATE Sys_Stock SET State=:State WHERE ShopNo=:ShopNo")};
    // Bound as a boolean, so the merchant's rows enter or leave the search's State=1 filter
    // together.
    scratch.SetParamBool(QStringLiteral("State"), visible);
    scratch.SetParam(QStringLiteral("ShopNo"), shopNo);
    scratch.ExecSQL();
}

void PrepareBrowser(Query &stock)
{
    // Only the SQL text is set; the query is neither closed nor opened here.
    stock.SQL =
        QStringList{QStringLiteral("SELECT ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,Factory,"
                                   "Unit,Qty,PriceSale,PriceQen FROM Sys_Stock")};
}

} // namespace StockStore
