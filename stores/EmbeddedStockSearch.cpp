#include "stores/EmbeddedStockSearch.h"

#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteCollation.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace EmbeddedStockSearch {

namespace {

// Processor time of each step in microseconds, read off bench/stock_search.cpp on a million rows
// (bench/README.md). Only their ratios steer the choice.
constexpr double ScannedRow = 0.4;       // a row read and tested by the scan
constexpr double CandidateRow = 1.2;     // a candidate read, tested and sorted
constexpr double ListedCandidate = 0.14; // a candidate listed for a probe walk
constexpr double ProbedEntry = 0.1;      // an index entry a probe walk passes
constexpr double ReadEntry = 2.5;        // an index entry whose row a walk reads and tests

// A walk may visit this many times the entries it is expected to need, and some more.
constexpr double BudgetFactor = 3;
constexpr qint64 BudgetSlack = 1000;

const QString Columns =
    QStringLiteral("ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,Factory,Unit,Qty,PriceSale,PriceQen");
const QString TextTable = QLatin1String(EmbeddedServer::StockTextTable);
const QString Candidates = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(TextTable);

QString Param(const StockStatement &s, const char *name)
{
    for (const auto &[key, value] : s.params)
        if (key == QLatin1String(name)) return value;
    return {};
}

// The search's own conditions, the cheap and selective ones first: the number-or-name test comes last,
// after the trigram index has mostly decided it.
Form Conditions(const StockStatement &s)
{
    Form f;
    f.text = QStringLiteral("State=1 AND ShopNo<>?");
    f.values << s.shopNo;
    if (!s.trimmed.model.isEmpty()) {
        f.text += QStringLiteral(" AND Model LIKE ?");
        f.values << Param(s, "Model");
    }
    if (!s.trimmed.factory.isEmpty()) {
        f.text += QStringLiteral(" AND Factory LIKE ?");
        f.values << Param(s, "Factory");
    }
    if (!s.trimmed.base.isEmpty()) {
        f.text += QStringLiteral(" AND Base LIKE ?");
        f.values << Param(s, "Base");
    }
    if (!s.trimmed.goodsNo.isEmpty()) {
        QStringList tests;
        for (const char *column : {"GoodsNo", "OemNo", "GoodsNoA", "OemNoA", "MoreNo", "GoodsName"}) {
            tests << QLatin1String(column) + QStringLiteral(" LIKE ?");
            f.values << Param(s, column);
        }
        f.text += QStringLiteral(" AND (") + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return f;
}

QStringList SortKeys(int sortIndex)
{
    const QString orderBy = StockOrderBy(sortIndex);
    if (orderBy.isEmpty()) return {};
    return orderBy.mid(orderBy.indexOf(QLatin1String("BY ")) + 3).split(QLatin1Char(','));
}

// The sort keys in the server's Chinese order, then the row id: ties broken the same way whatever
// the route.
QString OrderBy(int sortIndex)
{
    QStringList keys;
    for (const QString &key : SortKeys(sortIndex))
        keys << key + QStringLiteral(" COLLATE ") + QLatin1String(ChineseOrder::Name);
    keys << QStringLiteral("Id");
    return keys.join(QLatin1Char(','));
}

// The column whose index a walk follows: the one key of a single-key sort order. A second key would make
// the walk read every row of a run of equal first keys, however long, before it could give one.
QString WalkColumn(int sortIndex)
{
    const QStringList keys = SortKeys(sortIndex);
    if (keys.size() != 1 || !EmbeddedServer::StockSortColumns().contains(keys.first())) return {};
    return keys.first();
}

bool IsWalk(Route route)
{
    return route == Route::ProbeWalk || route == Route::DirectWalk;
}

} // namespace

bool UsesIndex(const StockStatement &s)
{
    const QString &term = s.trimmed.goodsNo;
    return term.toUcs4().size() >= 3 && !term.contains(QLatin1Char('%')) && !term.contains(QLatin1Char('_'));
}

qint64 CandidateCountCap(qint64 rows)
{
    return std::max(CandidateCountFloor, rows / CandidateCountDivisor);
}

bool CanWalk(const StockStatement &s)
{
    return !WalkColumn(s.sortIndex).isEmpty();
}

QString MatchExpression(const QString &term)
{
    // Trigrams that cover the term without overlapping, and the last one: every row that holds the term
    // holds them, and the index reads far fewer row lists than for every trigram (a third of the time
    // for a part number); the few rows more it names, the search's own tests refuse.
    const QList<uint> chars = term.toUcs4();
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= chars.size(); i += 3)
        starts << i;
    if (chars.size() >= 3 && starts.last() != chars.size() - 3) starts << chars.size() - 3;
    QStringList trigrams;
    for (qsizetype i : starts) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + i), 3);
        trigram.replace(QLatin1Char('"'), QLatin1String("\"\""));
        trigram = QLatin1Char('"') + trigram + QLatin1Char('"');
        if (!trigrams.contains(trigram)) trigrams << trigram;
    }
    return trigrams.join(QLatin1String(" AND "));
}

Form FactsForm(const StockStatement &s)
{
    const QString match = MatchExpression(s.trimmed.goodsNo);
    const Form conditions = Conditions(s);
    Form f;
    f.text = QStringLiteral(
                 "SELECT (SELECT IFNULL(MAX(Id),0) FROM Sys_Stock),"
                 "(SELECT COUNT(*) FROM (%1 LIMIT (SELECT MAX(%2,IFNULL(MAX(Id),0)/%5) FROM Sys_Stock))),"
                 "(SELECT COUNT(*) FROM Sys_Stock NOT INDEXED WHERE Id IN (%1 LIMIT %3) AND %4)")
                 .arg(Candidates)
                 .arg(CandidateCountFloor)
                 .arg(SampleSize)
                 .arg(conditions.text)
                 .arg(CandidateCountDivisor);
    f.values << match << match << conditions.values;
    return f;
}

Facts ReadFacts(const std::vector<QVariant> &row)
{
    Facts f;
    if (row.size() < 3) return f;
    f.rows = row[0].toLongLong();
    f.candidates = row[1].toLongLong();
    f.sampled = int(std::min<qint64>(f.candidates, SampleSize));
    f.passed = row[2].toInt();
    return f;
}

Plan Choose(const StockStatement &s, const Facts &facts)
{
    if (!UsesIndex(s)) return {Route::Scan, 0};
    const double rows = double(std::max<qint64>(facts.rows, 1));
    const double candidates = double(facts.candidates);
    Plan best{Route::Candidates, 0};
    double bestCost = candidates * CandidateRow;
    if (rows * ScannedRow < bestCost) { // a term in most rows, and no walk to be had
        best = {Route::Scan, 0};
        bestCost = rows * ScannedRow;
    }
    if (!CanWalk(s) || facts.candidates == 0) return best;
    const bool countCapped = facts.candidates >= CandidateCountCap(facts.rows);

    // Entries a walk passes before it has 200 rows, if the rows that pass are spread evenly over the
    // sort order. A sample where none passed counts as half a row: pessimistic, and still finite.
    const double pass = facts.sampled > 0 ? std::max(double(facts.passed), 0.5) / facts.sampled : 1.0;
    const double entries = std::min(rows, StockRowLimit * rows / (candidates * pass));
    const auto budget = [&](double entriesWorthTheCost) {
        const double planned = std::max(entries * BudgetFactor + BudgetSlack, entriesWorthTheCost);
        return std::min(facts.rows, qint64(std::ceil(planned)));
    };
    const double direct = entries * ReadEntry;
    // Listing the candidates costs in proportion to all of them: unknown beyond the count's cap.
    const double list = candidates * ListedCandidate;
    const double probeEntry = ProbedEntry + (candidates / rows) * ReadEntry;
    const double probe = countCapped ? std::numeric_limits<double>::infinity() : list + entries * probeEntry;
    if (direct < bestCost && direct <= probe) return {Route::DirectWalk, budget(0)};
    // The rows of a term may come late in the sort order (the goods numbers of one brand, say). A probe
    // walk passes entries cheaply, so it may go on for as long as it costs less than the candidate
    // route: should it then give up, the search has cost at most twice that route.
    if (probe < bestCost) return {Route::ProbeWalk, budget((bestCost - list) / probeEntry)};
    return best;
}

Form Build(const StockStatement &s, const Plan &plan)
{
    const Form conditions = Conditions(s);
    const QString limit = QStringLiteral(" LIMIT %1").arg(StockRowLimit);
    Form f;
    switch (plan.route) {
    case Route::Scan:
        // NOT INDEXED: with a LIMIT the planner likes to walk a sort index to spare the sort, which for a
        // rare term reads the whole table in index order, several times the cost of the scan.
        f.text = QStringLiteral("SELECT %1 FROM Sys_Stock NOT INDEXED WHERE %2 ORDER BY %3")
                     .arg(Columns, conditions.text, OrderBy(s.sortIndex)) +
                 limit;
        break;
    case Route::Candidates:
        // Joined rather than tested with IN, which would first copy every candidate into a list. With no
        // sort order the index gives the candidates in row id order, so the first 200 end the search.
        f.text = QStringLiteral("SELECT %1 FROM (SELECT rowid AS TextId FROM %2 WHERE %2 MATCH ?) CROSS JOIN "
                                "Sys_Stock NOT INDEXED ON Id=TextId WHERE %3 ORDER BY %4")
                     .arg(Columns, TextTable, conditions.text,
                          s.sortIndex < 0 ? QStringLiteral("TextId") : OrderBy(s.sortIndex)) +
                 limit;
        f.values << MatchExpression(s.trimmed.goodsNo);
        break;
    case Route::ProbeWalk:
    case Route::DirectWalk: {
        // The walk's index entries come in the sort order and each is joined to its one row, so the rows
        // come out in that order: an ORDER BY here would make the engine read the whole walk before the
        // first row.
        const QString column = WalkColumn(s.sortIndex);
        const QString probe = plan.route == Route::ProbeWalk
                                  ? QStringLiteral("WalkId IN (%1) AND ").arg(Candidates)
                                  : QString();
        f.text =
            QStringLiteral("SELECT %1 FROM (SELECT Id AS WalkId FROM Sys_Stock INDEXED BY %2 ORDER BY %3 "
                           "LIMIT ?) CROSS JOIN Sys_Stock ON Id=WalkId WHERE %4%5")
                .arg(Columns, EmbeddedServer::StockSortIndex(column), OrderBy(s.sortIndex), probe,
                     conditions.text) +
            limit;
        f.values << plan.budget;
        if (plan.route == Route::ProbeWalk) f.values << MatchExpression(s.trimmed.goodsNo);
        break;
    }
    }
    f.values << conditions.values;
    return f;
}

Plan Run(const StockStatement &s, const std::function<std::vector<QVariant>(const Form &)> &facts,
         const std::function<int(const Form &)> &rows)
{
    if (!UsesIndex(s)) {
        const Plan scan{Route::Scan, 0};
        rows(Build(s, scan));
        return scan;
    }
    const Facts known = ReadFacts(facts(FactsForm(s)));
    const Plan plan = Choose(s, known);
    const int found = rows(Build(s, plan));
    // A walk that ran out of entries before it had every row it may return has not seen the rest.
    if (IsWalk(plan.route) && found < StockRowLimit && plan.budget < known.rows) {
        const Plan candidates{Route::Candidates, 0};
        rows(Build(s, candidates));
        return candidates;
    }
    return plan;
}

} // namespace EmbeddedStockSearch
