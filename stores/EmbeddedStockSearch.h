#pragma once
#include "stores/StockQuery.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

// The stock search on the embedded engine. SQL Server receives BuildStockQuery's statement as it is;
// the embedded engine answers the same search, with the same rows in the same order, by one of these
// routes:
//
// - Scan: every stock row is read and tested (a LIKE '%x%' test can use no index). The only route for
//   a number-or-name term under three characters or holding % or _, and for a search without one.
// - Candidates: the trigram index names the rows whose number or name columns hold the term; only those
//   are read, tested with the search's own conditions (the index folds more than LIKE does: Ä and ä,
//   Ａ and ａ) and sorted. Its cost grows with the number of candidates.
// - Walks, for the sort orders of one key: that key's index is walked from the start, and the first 200
//   rows that pass are the answer, so a term that matches many rows costs little. A probe walk lists the
//   candidates first and reads only the rows among them; a direct walk reads every row it passes, which
//   spares listing the candidates of a very common term. A walk may visit only so many index entries
//   (the rows of a term may all sort late: the goods numbers of one brand): a direct walk a few times
//   what it should need, a probe walk as many as cost less than the candidate route. When it runs out
//   before it has found 200 rows, the candidate route answers.
//
// The route is chosen per search from the number of candidates, the size of the table and the share of
// a sample of candidates that passes the other conditions. Every route sorts by the sort order's keys
// and then by the row id, a total order, so all give the same list.
namespace EmbeddedStockSearch {

enum class Route { Scan, Candidates, ProbeWalk, DirectWalk };

// A statement as the embedded engine receives it: positional '?' values.
struct Form {
    QString text;
    QVariantList values;
};

// What the choice of route needs to know of the database.
struct Facts {
    qint64 rows = 0;       // the highest row id: at least the number of stock rows
    qint64 candidates = 0; // rows the trigram index names, counted up to CandidateCountCap(rows)
    int sampled = 0;       // candidates in the sample (the first ones by row id)
    int passed = 0;        // those of them that pass every condition of the search
};

// The candidates are counted up to the larger of a floor and a share of the table: beyond that, listing
// them costs more than any walk, and counting them further would cost time of its own.
inline constexpr qint64 CandidateCountFloor = 200000;
inline constexpr qint64 CandidateCountDivisor = 8;
qint64 CandidateCountCap(qint64 rows);
inline constexpr int SampleSize = 256;

struct Plan {
    Route route = Route::Scan;
    qint64 budget = 0; // index entries a walk may visit
};

// Whether the search's number-or-name term can be looked up in the trigram index: three characters or
// more, and no LIKE wildcard among them.
bool UsesIndex(const StockStatement &s);
// Whether the search's sort order can be walked: one key, with an index of its own.
bool CanWalk(const StockStatement &s);
// The trigram index query for a term of three or more characters: each of its trigrams, quoted.
QString MatchExpression(const QString &term);

// The statement whose one row gives the facts, for a search that UsesIndex, and how to read that row.
Form FactsForm(const StockStatement &s);
Facts ReadFacts(const std::vector<QVariant> &row);

// The cheapest route by the facts.
Plan Choose(const StockStatement &s, const Facts &facts);
// The statement of a route.
Form Build(const StockStatement &s, const Plan &plan);

// Runs the search: facts runs the facts statement and returns its row; rows runs a statement, keeps its
// rows and returns how many there were. The rows of the last statement run are the answer; returns the
// plan that gave them.
Plan Run(const StockStatement &s, const std::function<std::vector<QVariant>(const Form &)> &facts,
         const std::function<int(const Form &)> &rows);

} // namespace EmbeddedStockSearch
