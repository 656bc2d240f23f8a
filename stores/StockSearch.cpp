/*
 * Opens a built stock statement on a Query. SQL Server gets the statement as it is; on the
 * embedded engine, EmbeddedStockSearch answers it.
 */
#include "stores/StockSearch.h"

#include "foundation/db/Connection.h"
#include "foundation/db/Query.h"
#include "stores/EmbeddedStockSearch.h"

void OpenStockSearch(Query &query, const StockStatement &statement)
{
    query.Close();
    query.SQL = statement.lines;
    // The lines and parameters are set on both paths, so the query holds the statement either way.
    query.ClearParams();
    for (const auto &[name, value] : statement.params)
        query.SetParam(name, value);
    Connection &connection = *query.Conn();
    if (!connection.IsEmbedded()) {
        query.Open();
        return;
    }
    ResultRows answer;
    EmbeddedStockSearch::Run(
        statement,
        [&](const EmbeddedStockSearch::Form &form) {
            ResultRows facts;
            connection.Run(form.text, form.values, &facts);
            // The first callback returns only the first row, or an empty vector when nothing came
            // back.
            return facts.rows.empty() ? std::vector<QVariant>() : facts.rows.front();
        },
        [&](const EmbeddedStockSearch::Form &form) {
            connection.Run(form.text, form.values, &answer);
            return int(answer.rows.size());
        });
    query.OpenRows(std::move(answer));
}
