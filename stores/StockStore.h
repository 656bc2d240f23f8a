#pragma once
#include <QString>

class Query;

// The shared stock (Sys_Stock) as the windows write it; the search statement is built by
// stock/StockQuery.
namespace StockStore {

// Every row of the merchant's stock visible to the others' searches, or none.
void SetVisible(Query &scratch, const QString &shopNo, bool visible);

// The columns of the stock browser before its first search: the statement the query holds
// until the search dialog replaces it.
void PrepareBrowser(Query &stock);

} // namespace StockStore
