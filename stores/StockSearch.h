#pragma once
#include "stores/StockQuery.h"

class Query;

// Opens a built stock search on the query, which then holds the statement's lines and parameters:
// SQL Server receives the statement as built, the embedded engine answers it by the route
// EmbeddedStockSearch chooses. Throws DbError.
void OpenStockSearch(Query &query, const StockStatement &statement);
