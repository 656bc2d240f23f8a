// The stock search statement: which lines and parameter values each set of conditions gives, and the
// embedded engine's forms of it and their choice.
#include "stores/EmbeddedStockSearch.h"
#include "stores/StockQuery.h"
#include "tests/fixture/Database.h"

using Params = QList<QPair<QString, QString>>;
// Registering Params lets the data tables store it and QFETCH read it back; the alias keeps the
// comma in the pair type out of the macro's argument.
Q_DECLARE_METATYPE(Params)
Q_DECLARE_METATYPE(StockConditions)
Q_DECLARE_METATYPE(EmbeddedStockSearch::Route)

namespace {

// Every statement starts with this line. The ShopNo<>:ShopNo test is why every expected parameter
// list starts with ShopNo, and the trailing blank lets the lines be joined as they are.
const QString Base = QStringLiteral(
    "SELECT TOP 200 ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,Factory,Unit,Qty,PriceSale,PriceQen "
    "FROM Sys_Stock WHERE State=1 AND ShopNo<>:ShopNo ");
// One typed term is tested against six columns, each with its own placeholder, so this clause
// always brings six parameters that carry the same pattern.
const QString NumberOrName = QStringLiteral(
    "AND (GoodsNo Like :GoodsNo OR OemNo Like :OemNo OR GoodsNoA Like :GoodsNoA OR OemNoA Like :OemNoA OR "
    "MoreNo Like :MoreNo OR GoodsName Like :GoodsName) ");
// Each clause ends in a blank for the same reason as Base, so the next line can follow it
// directly.
const QString ModelClause = QStringLiteral("AND Model LIKE :Model ");
const QString FactoryClause = QStringLiteral("AND Factory LIKE :Factory ");
const QString BaseClause = QStringLiteral("AND Base LIKE :Base ");

// Gives the six pairs in the same order as the placeholders in NumberOrName. QCOMPARE on lists is
// order-sensitive, so that order must match the builder's.
Params NumberOrNameParams(const QString &pattern)
{
    Params p;
    for (const char *name : {"GoodsNo", "OemNo", "GoodsNoA", "OemNoA", "MoreNo", "GoodsName"})
        p << qMakePair(QString::fromLatin1(name), pattern);
    return p;
}

QPair<QString, QString> P(const char *name, const QString &value)
{
    return qMakePair(QString::fromLatin1(name), value);
}

} // namespace

// Each slot builds statements with BuildStockQuery and compares them with the literal lines and
// pairs above, so a change to the builder's text shows up here verbatim.
class TestStockQuery : public QObject {
    Q_OBJECT

private slots:
    // Each condition alone adds only its own clause and parameters.
    void oneConditionAddsOnlyItsClause_data()
    {
        // The three columns are the conditions typed, the exact lines expected, and the exact
        // ordered name/value pairs expected.
        QTest::addColumn<StockConditions>("conditions");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Params>("params");
        // Sort index 0 gives this line, with a leading blank; each row below is built with index
        // 0.
        const QString orderBy = QStringLiteral(" ORDER BY GoodsNo");
        // The caller's own shop code is bound first in every row.
        const auto shop = P("ShopNo", QStringLiteral("A001"));
        // For example, "06A" becomes "%06A%" in all six number-or-name parameters.
        QTest::newRow("number or name")
            << StockConditions{QStringLiteral("06A"), {}, {}, {}} << QStringList{Base, NumberOrName, orderBy}
            << (Params{shop} + NumberOrNameParams(QStringLiteral("%06A%")));
        // The four fields are number-or-name, model, origin (column Base) and brand (column
        // Factory), in that position order.
        QTest::newRow("model") << StockConditions{{}, QStringLiteral("朗逸"), {}, {}}
                               << QStringList{Base, ModelClause, orderBy}
                               << Params{shop, P("Model", QStringLiteral("%朗逸%"))};
        QTest::newRow("origin") << StockConditions{{}, {}, QStringLiteral("德国"), {}}
                                << QStringList{Base, BaseClause, orderBy}
                                << Params{shop, P("Base", QStringLiteral("%德国%"))};
        QTest::newRow("brand") << StockConditions{{}, {}, {}, QStringLiteral("博世")}
                               << QStringList{Base, FactoryClause, orderBy}
                               << Params{shop, P("Factory", QStringLiteral("%博世%"))};
        // The model-only example: three lines, ShopNo and the pattern %A6%.
        QTest::newRow("A6 example") << StockConditions{{}, QStringLiteral("A6"), {}, {}}
                                    << QStringList{Base, ModelClause, orderBy}
                                    << Params{shop, P("Model", QStringLiteral("%A6%"))};
    }

    void oneConditionAddsOnlyItsClause()
    {
        QFETCH(StockConditions, conditions);
        QFETCH(QStringList, lines);
        QFETCH(Params, params);
        // Shop A001 is the one excluded by Base's ShopNo<>:ShopNo test.
        const StockStatement s = BuildStockQuery(conditions, 0, QStringLiteral("A001"));
        QCOMPARE(s.lines, lines);
        QCOMPARE(s.params, params);
        // A row with a condition set must never count as empty.
        QVERIFY(!StockConditionsEmpty(conditions));
    }

    // All four: number-or-name, model, then brand before origin, whatever the screen order.
    void allFourInTheirOrder()
    {
        // Origin is the third field and brand the fourth, yet the expected lines put Factory
        // before Base. Sort index 5 yields ORDER BY ShopNo.
        const StockStatement s = BuildStockQuery({QStringLiteral("刹车片"), QStringLiteral("速腾"),
                                                  QStringLiteral("国产"), QStringLiteral("冠盛")},
                                                 5, QStringLiteral("B001"));
        QCOMPARE(s.lines, (QStringList{Base, NumberOrName, ModelClause, FactoryClause, BaseClause,
                                       QStringLiteral(" ORDER BY ShopNo")}));
        // The parameters follow the clause order: ShopNo, the six number-or-name patterns, then
        // Model, Factory and Base.
        Params expected{P("ShopNo", QStringLiteral("B001"))};
        expected << NumberOrNameParams(QStringLiteral("%刹车片%"));
        expected << P("Model", QStringLiteral("%速腾%")) << P("Factory", QStringLiteral("%冠盛%"))
                 << P("Base", QStringLiteral("%国产%"));
        QCOMPARE(s.params, expected);
    }

    // Trimming removes codes <= 32 at both ends only; inner blanks, a full-width blank and the
    // user's own wildcards stay in the pattern.
    void patterns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        // Outer blanks go, and the inner one survives, giving "%ab c%".
        QTest::newRow("ab c with outer blanks") << " ab c "
                                                << "%ab c%";
        // Tab, CR, LF and \x01 are all at or below 32, so only "ab" remains.
        QTest::newRow("tabs and line breaks") << "\t\r\nab\x01"
                                              << "%ab%";
        // U+3000 is above 32, so it is kept on both sides.
        QTest::newRow("full-width blank stays")
            << QStringLiteral("\u3000滤清器\u3000") << QStringLiteral("%\u3000滤清器\u3000%");
        // %, _ and the brackets are not escaped, so they act as LIKE wildcards in the pattern.
        QTest::newRow("wildcards passed on") << " 06_%[A-C] "
                                             << "%06_%[A-C]%";
    }

    void patterns()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        const StockStatement s = BuildStockQuery({typed, {}, {}, {}}, 0, QStringLiteral("A001"));
        // The seven parameters are ShopNo plus the six number-or-name ones.
        QCOMPARE(s.params.size(), 7);
        // Starting at 1 skips ShopNo.
        for (int i = 1; i < 7; ++i)
            QCOMPARE(s.params[i].second, pattern);
        // The same rule for the other three conditions.
        const StockStatement all = BuildStockQuery({{}, typed, typed, typed}, 0, QStringLiteral("A001"));
        QCOMPARE(all.params.size(), 4);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(all.params[i].second, pattern);
    }

    void emptyConditions_data()
    {
        QTest::addColumn<StockConditions>("conditions");
        QTest::addColumn<bool>("empty");
        // A default StockConditions has all four fields empty.
        QTest::newRow("nothing") << StockConditions{} << true;
        // Every character here is at or below 32, so trimming leaves each field empty.
        QTest::newRow("blanks and controls only") << StockConditions{"  ", "\t", " \r\n", "\x1f"} << true;
        // U+3000 survives trimming, so it counts as a condition.
        QTest::newRow("a full-width blank is text")
            << StockConditions{{}, {}, QStringLiteral("\u3000"), {}} << false;
        QTest::newRow("brand only") << StockConditions{{}, {}, {}, " x "} << false;
    }

    void emptyConditions()
    {
        QFETCH(StockConditions, conditions);
        QFETCH(bool, empty);
        QCOMPARE(StockConditionsEmpty(conditions), empty);
        if (empty) {
            // Nothing but the base line and the sort line, should the builder be called anyway.
            const StockStatement s = BuildStockQuery(conditions, 0, QStringLiteral("A001"));
            // The two lines are Base plus the index-0 sort line, and ShopNo is the only parameter.
            QCOMPARE(s.lines.size(), 2);
            QCOMPARE(s.params.size(), 1);
        }
    }

    // The fourteen sort orders, and none for an index outside them.
    void sortOrders_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("orderBy");
        // Row i holds the list item at position i and the exact sort line that index i produces.
        const char *const table[][2] = {
            {"按编号排序", " ORDER BY GoodsNo"},
            {"按名称排序", " ORDER BY GoodsName"},
            {"按车型排序", " ORDER BY Model"},
            {"按产地排序", " ORDER BY Base"},
            {"按品牌排序", " ORDER BY Factory"},
            {"按商家排序", " ORDER BY ShopNo"},
            {"按编号\\名称排序", " ORDER BY GoodsNo,GoodsName"},
            {"按编号\\车型排序", " ORDER BY GoodsNo,Model"},
            {"按编号\\品牌排序", " ORDER BY GoodsNo,Factory"},
            {"按名称\\车型排序", " ORDER BY GoodsName,Model"},
            {"按名称\\品牌排序", " ORDER BY GoodsName,Base"},
            {"按名称\\商家排序", " ORDER BY GoodsName,ShopNo"},
            {"按商家\\编号排序", " ORDER BY ShopNo,GoodsNo"},
            {"按商家\\名称排序", " ORDER BY ShopNo,GoodsName"},
        };
        // Covers indices 0 to 13; orderItemsCount ties that count to StockOrderCount.
        for (int i = 0; i < 14; ++i)
            QTest::addRow("%d", i) << i << QString::fromUtf8(table[i][0]) << QString::fromLatin1(table[i][1]);
        // Each index outside 0..13 gives neither an item nor a sort line.
        QTest::newRow("-1") << -1 << QString() << QString();
        QTest::newRow("14") << 14 << QString() << QString();
        QTest::newRow("99") << 99 << QString() << QString();
    }

    void sortOrders()
    {
        QFETCH(int, index);
        QFETCH(QString, item);
        QFETCH(QString, orderBy);
        const StockStatement s =
            BuildStockQuery({QStringLiteral("x"), {}, {}, {}}, index, QStringLiteral("A001"));
        if (orderBy.isEmpty()) {
            // With no sort line, the statement is just Base plus the clause.
            QCOMPARE(s.lines, (QStringList{Base, NumberOrName}));
            QVERIFY(!s.lines.join(QString()).contains(QLatin1String("ORDER BY")));
        } else {
            QCOMPARE(s.lines, (QStringList{Base, NumberOrName, orderBy}));
            QCOMPARE(StockOrderItems().at(index), item);
            QVERIFY(!item.contains(QChar(0xFF3C))); // the ASCII backslash, not the full-width one
        }
        // StockOrderBy returns the same text the builder appends, or an empty string when the
        // index is out of range.
        QCOMPARE(StockOrderBy(index), orderBy);
    }

    void orderItemsCount() { QCOMPARE(StockOrderItems().size(), StockOrderCount); }

    // Which number-or-name terms the trigram index can look up, and the index query for them.
    void indexTerms_data()
    {
        QTest::addColumn<QString>("typed");
        // Otherwise the column holds the expected MATCH expression: each piece wrapped in double
        // quotes, with pieces joined by AND.
        QTest::addColumn<QString>("match"); // empty: the scan answers
        // Three characters are the least the trigram index can look up; "abc" becomes one quoted
        // piece.
        QTest::newRow("three characters") << "abc"
                                          << "\"abc\"";
        QTest::newRow("two characters") << "ab"
                                        << "";
        // Trimming happens first, so " ab\t" has only two characters and falls back to the scan.
        QTest::newRow("two after trimming") << " ab\t"
                                            << "";
        QTest::newRow("Chinese") << QStringLiteral("刹车片") << QStringLiteral("\"刹车片\"");
        // Trigrams that cover the term side by side, and the last one.
        QTest::newRow("covering trigrams") << "YC-123456"
                                           << "\"YC-\" AND \"123\" AND \"456\"";
        // At five characters, the side-by-side trigram "YC-" leaves "12" uncovered, so the last
        // three, "-12", overlap it.
        QTest::newRow("the last overlapping") << "YC-12"
                                              << "\"YC-\" AND \"-12\"";
        // "aaaa" gives "aaa" at offsets 0 and 1, and the duplicate is written once.
        QTest::newRow("a trigram once") << "aaaa"
                                        << "\"aaa\"";
        QTest::newRow("inner blank") << "5W 30"
                                     << "\"5W \" AND \" 30\"";
        // The trigrams are a"b and "bc; inside the quotes each " is doubled.
        QTest::newRow("quote doubled") << "a\"bc"
                                       << "\"a\"\"b\" AND \"\"\"bc\"";
        // A LIKE wildcard in the term keeps it off the index.
        QTest::newRow("percent") << "ab%cd"
                                 << "";
        QTest::newRow("underscore") << "ab_cd"
                                    << "";
        QTest::newRow("full-width") << QStringLiteral("ＡＢＣ") << QStringLiteral("\"ＡＢＣ\"");
    }

    void indexTerms()
    {
        QFETCH(QString, typed);
        QFETCH(QString, match);
        const StockStatement s = BuildStockQuery({typed, {}, {}, {}}, 0, QStringLiteral("A001"));
        // The index is used exactly when the table expects a MATCH expression.
        QCOMPARE(EmbeddedStockSearch::UsesIndex(s), !match.isEmpty());
        // The expression is built from the trimmed term the statement keeps, not the text as
        // typed.
        if (!match.isEmpty()) QCOMPARE(EmbeddedStockSearch::MatchExpression(s.trimmed.goodsNo), match);
        // Only the number-or-name field can send a search to the index; the same text as a model
        // never does.
        QVERIFY(
            !EmbeddedStockSearch::UsesIndex(BuildStockQuery({{}, typed, {}, {}}, 0, QStringLiteral("A001"))));
    }

    // Every route's statement binds one value per placeholder, the patterns the server's statement binds,
    // and sorts by the order's keys in the Chinese order and then by row id.
    void embeddedForms()
    {
        using namespace EmbeddedStockSearch;
        // The term's outer blanks check that each embedded form uses the trimmed patterns.
        const StockConditions all{QStringLiteral(" 刹车片 "), QStringLiteral("朗逸"), QStringLiteral("国产"),
                                  QStringLiteral("冠盛")};
        // Order -1 stands for no sort line; the loop then goes through every valid index.
        for (int order = -1; order < StockOrderCount; ++order) {
            const StockStatement s = BuildStockQuery(all, order, QStringLiteral("A001"));
            // Scan and Candidates are built for every order; the walks only where CanWalk allows.
            QList<Route> routes{Route::Scan, Route::Candidates};
            if (CanWalk(s)) routes << Route::ProbeWalk << Route::DirectWalk;
            // Only indices 0 to 5, the single-key orders in the table, allow a walk.
            QCOMPARE(CanWalk(s), order >= 0 && order <= 5);
            for (Route route : routes) {
                // 5000 is the walk budget, which a walk binds as its first value.
                const Form f = Build(s, {route, 5000});
                const QString where =
                    QStringLiteral("order %1, route %2: %3").arg(order).arg(int(route)).arg(f.text);
                // The count of ? placeholders must match the count of bound values, since binding
                // is positional.
                QCOMPARE(f.text.count(QLatin1Char('?')), f.values.size());
                QVERIFY2(
                    f.text.startsWith(QLatin1String("SELECT ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,"
                                                    "Base,Factory,Unit,Qty,PriceSale,PriceQen FROM ")),
                    qPrintable(where));
                // LIMIT 200 matches the server form's TOP 200.
                QVERIFY2(f.text.endsWith(QLatin1String(" LIMIT 200")), qPrintable(where));
                QVERIFY(f.values.contains(QStringLiteral("A001")));
                // Each value the server statement binds, the shop and every pattern, must also be
                // bound here.
                for (const auto &[name, value] : s.params)
                    QVERIFY2(f.values.contains(value), qPrintable(name));
                QStringList keys;
                // mid(10) drops " ORDER BY " (ten characters). For example, " ORDER BY
                // GoodsNo,Model" gives "GoodsNo COLLATE QEN_ZH,Model COLLATE QEN_ZH,Id"; order -1
                // gives an empty string and so only the row-id key.
                for (const QString &key :
                     StockOrderBy(order).mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    keys << key + QStringLiteral(" COLLATE QEN_ZH");
                // The candidates alone, in row id order, are ordered by the index's own row id.
                keys << (order < 0 && route == Route::Candidates ? QStringLiteral("TextId")
                                                                 : QStringLiteral("Id"));
                QVERIFY2(f.text.contains(QStringLiteral("ORDER BY ") + keys.join(QLatin1Char(','))),
                         qPrintable(where));
                // Only Candidates and ProbeWalk bind the MATCH expression.
                QCOMPARE(f.text.contains(QLatin1String("MATCH ?")),
                         route == Route::Candidates || route == Route::ProbeWalk);
                // The scan and candidate forms read Sys_Stock with NOT INDEXED, while the walks
                // bind the budget first.
                if (route == Route::Scan || route == Route::Candidates)
                    QVERIFY2(f.text.contains(QLatin1String("Sys_Stock NOT INDEXED")), qPrintable(where));
                else
                    QCOMPARE(f.values.first(), QVariant(qint64(5000)));
            }
        }
    }

    // The route by the facts: the candidates for a rare term, a walk for a common one where the order
    // allows it, the scan when the term is in most rows and no walk is to be had.
    void routeChoice_data()
    {
        using EmbeddedStockSearch::Route;
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("order");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("candidates");
        QTest::addColumn<int>("passed"); // of the sample
        QTest::addColumn<Route>("route");
        // Rows that give exactly the cap are used as the "very common" count.
        const qint64 million = 1000000, cap = EmbeddedStockSearch::CandidateCountCap(million);
        // One candidate among a million rows goes to the candidate route.
        QTest::newRow("rare") << "2H0 475" << 0 << million << qint64(1) << 1 << Route::Candidates;
        // Zero candidates also go to the candidates, which then return nothing.
        QTest::newRow("none") << "ZZZ" << 0 << million << qint64(0) << 0 << Route::Candidates;
        // Fifty thousand candidates, some passing, and single-key order 0 give the probe walk.
        QTest::newRow("common") << "abc" << 0 << million << qint64(50000) << 220 << Route::ProbeWalk;
        // At the cap under order 3, the direct walk is chosen instead of the probe walk.
        QTest::newRow("very common") << "abc" << 3 << million << cap << 220 << Route::DirectWalk;
        // No sampled candidate passing rules out the walk.
        QTest::newRow("common, none passing")
            << "abc" << 0 << million << qint64(50000) << 0 << Route::Candidates;
        // Order 6 has two keys, so no walk is possible and the candidates answer.
        QTest::newRow("common, two keys")
            << "abc" << 6 << million << qint64(50000) << 220 << Route::Candidates;
        QTest::newRow("very common, two keys") << "abc" << 9 << million << cap << 220 << Route::Candidates;
        // With only 300000 rows, the capped count is taken as most rows, and the scan is
        // preferred.
        QTest::newRow("in most rows, two keys") << "abc" << 9 << qint64(300000) << cap << 220 << Route::Scan;
        // A two-character term cannot use the index, whatever the counts.
        QTest::newRow("short term") << "ab" << 0 << million << cap << 220 << Route::Scan;
    }

    void routeChoice()
    {
        using namespace EmbeddedStockSearch;
        QFETCH(QString, term);
        QFETCH(int, order);
        QFETCH(qint64, rows);
        QFETCH(qint64, candidates);
        QFETCH(int, passed);
        QFETCH(Route, route);
        const StockStatement s = BuildStockQuery({term, {}, {}, {}}, order, QStringLiteral("A001"));
        // The three facts are the table's row count, the candidate count and how many of the
        // sample passed.
        const Facts facts = ReadFacts({rows, candidates, passed});
        // The sample is capped at SampleSize; for example, 1 candidate gives 1 and 0 gives 0.
        QCOMPARE(facts.sampled, int(std::min<qint64>(candidates, SampleSize)));
        const Plan plan = Choose(s, facts);
        QCOMPARE(plan.route, route);
        if (route == Route::ProbeWalk || route == Route::DirectWalk) {
            // Room for the entries it should need (200 rows at the sampled share), never past the table.
            const double share = double(passed) / facts.sampled;
            // With a million rows and 50000 candidates, the lower bound is
            // 200·1000000/(50000·share), which is 4000/share entries.
            QVERIFY2(plan.budget >= qint64(200 * rows / (candidates * share)) && plan.budget <= rows,
                     qPrintable(QString::number(plan.budget)));
        }
    }
};

QEN_UNIT_TEST_MAIN(TestStockQuery)
#include "test_stock_query.moc"
