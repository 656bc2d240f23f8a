// The embedded engine's routes of the stock search against its plain scan: on generated stock and random
// searches, every route returns exactly the rows the scan returns, in the same order.
#include "foundation/db/Connection.h"
#include "stores/EmbeddedStockSearch.h"
#include "stores/StockQuery.h"
#include "tests/fixture/Database.h"

#include <QRandomGenerator>

using namespace EmbeddedStockSearch;

namespace {

const QString OwnShop = QStringLiteral("A001");
const QStringList Shops{OwnShop, QStringLiteral("A002"), QStringLiteral("A003"), QStringLiteral("A004")};

// What stock text is made of: ASCII in both cases, digits, blanks and dashes, full-width letters and
// digits, letters with umlauts (the trigram index folds these cases, LIKE does not), a quote, Chinese
// part names. Few pieces, so that trigrams repeat and common terms reach the 200-row cap.
const QStringList NumberPieces{"AB",  "ab", "Ab", "YC-", "yc",   "X",    "x",    "Q7", "BS-", "0",  "12",
                               "123", "45", " ",  "-",   "ＡＢ", "ａｂ", "１２", "Ä",  "ä",   "\"", "刹车"};
const QStringList NamePieces{"刹车片", "前", "后", "滤清器", "机油", "空气",
                             "总成",   "Öl", "öl", "ab",     "AB",   " "};
const QStringList Models{"大众朗逸", "大众宝来 2012-2016", "丰田卡罗拉", "通用", "朗逸/宝来", ""};
const QStringList Origins{"德国", "日本", "国产", ""};
const QStringList Brands{"博世", "马勒", "NGK", "ngk", "原厂", ""};

class Random {
public:
    explicit Random(quint32 seed) : m_rng(seed) {}
    int Below(int n) { return int(m_rng.bounded(quint32(n))); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename List> const auto &Pick(const List &list) { return list.at(Below(int(list.size()))); }

    QString Join(const QStringList &pieces, int least, int most)
    {
        QString text;
        for (int n = least + Below(most - least + 1); n > 0; --n)
            text += Pick(pieces);
        return text;
    }
    // NULL now and then: LIKE on NULL is never true, and the index holds nothing for it.
    QVariant Maybe(const QString &text) { return Chance(8) ? QVariant() : QVariant(text); }

private:
    QRandomGenerator m_rng;
};

QString WithoutSeparators(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('-'));
    return text;
}

// The other case of ASCII letters, full-width letters and umlauts.
QString OtherCase(const QString &text, Random &random)
{
    QString out;
    for (QChar c : text) {
        if (random.Chance(50))
            out += c;
        else if (c.isUpper())
            out += c.toLower();
        else
            out += c.toUpper();
    }
    return out;
}

// A piece of text that is there (in another case at times), or one made up, 1 to 6 characters;
// sometimes with a LIKE wildcard in it.
QString Term(const QStringList &texts, const QStringList &pieces, Random &random)
{
    QString term;
    if (random.Chance(70)) {
        const QString &text = random.Pick(texts);
        const int length = 1 + random.Below(6);
        term = text.mid(random.Below(int(std::max<qsizetype>(1, text.size() - length + 1))), length);
        if (random.Chance(40)) term = OtherCase(term, random);
    } else {
        term = random.Join(pieces, 1, 3).left(1 + random.Below(6));
    }
    if (random.Chance(15)) term.insert(random.Below(int(term.size()) + 1), random.Chance(50) ? u'%' : u'_');
    return term;
}

QList<QStringList> Texts(const ResultRows &rows)
{
    QList<QStringList> out;
    for (const auto &row : rows.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << cells;
    }
    return out;
}

qint64 Count(Connection &c, const QString &sql, const QVariantList &values)
{
    ResultRows rows;
    c.Run(sql, values, &rows);
    return rows.rows.front().front().toLongLong();
}

// Empty when a equals b; otherwise where they part.
QString Difference(const QList<QStringList> &a, const QList<QStringList> &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QStringLiteral("row %1: %2 / %3").arg(i).arg(a[i].join(u'|'), b[i].join(u'|'));
    if (a.size() != b.size()) return QStringLiteral("%1 rows / %2 rows").arg(a.size()).arg(b.size());
    return {};
}

} // namespace

class TestStockRoutes : public QObject {
    Q_OBJECT

private slots:
    void routesGiveTheScansRows_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {11u, 2024u, 77003u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void routesGiveTheScansRows()
    {
        QFETCH(quint32, seed);
        Random random(seed);
        FreshDb db(false);
        Connection &c = frmData->rdConn;
        for (const QString &shop : Shops)
            db.Exec(QStringLiteral(
                        "INSERT INTO Sys_Shop (ShopNo, ShopName, AllName, State) VALUES (?, ?, ?, '已上线')"),
                    {shop, shop, shop});

        // Stock, written row by row: the triggers keep the index current.
        QStringList numbers, names;
        {
            DbTransaction transaction(c);
            for (int i = 0; i < 3000; ++i) {
                const QString goodsNo = random.Join(NumberPieces, 1, 4);
                const QString oemNo = random.Join(NumberPieces, 2, 5);
                const QString goodsName = random.Join(NamePieces, 1, 3);
                const QString moreNo = random.Chance(30) ? random.Join(NumberPieces, 1, 3) : QString();
                numbers << goodsNo << oemNo;
                names << goodsName;
                c.Run(QStringLiteral(
                          "INSERT INTO Sys_Stock (ShopNo, ShopName, GoodsNo, OemNo, GoodsName, Model, "
                          "Base, Factory, Unit, Qty, PriceSale, PriceQen, State, GoodsNoA, OemNoA, "
                          "MoreNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '个', ?, ?, ?, ?, ?, ?, ?)"),
                      {random.Pick(Shops), QStringLiteral("商户"), random.Maybe(goodsNo), random.Maybe(oemNo),
                       random.Maybe(goodsName), random.Maybe(random.Pick(Models)),
                       random.Maybe(random.Pick(Origins)), random.Maybe(random.Pick(Brands)), i % 7,
                       10 + i % 13, 8 + i % 11, random.Chance(90) ? 1 : 0, WithoutSeparators(goodsNo),
                       WithoutSeparators(oemNo), moreNo.isEmpty() ? QVariant() : moreNo});
            }
            transaction.Commit();
        }
        // Rows changed, removed, and a merchant removed with its stock: the index follows.
        db.Exec(QStringLiteral(
            "UPDATE Sys_Stock SET GoodsNo = GoodsNo || 'yc-', GoodsName = '后刹车片' WHERE Id % 5 = 0"));
        db.Exec(QStringLiteral("DELETE FROM Sys_Stock WHERE Id % 11 = 0"));
        db.Exec(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo = 'A004'"));
        db.Exec(QStringLiteral("INSERT INTO Sys_StockText (Sys_StockText) VALUES ('integrity-check')"));

        auto run = [&](const Form &form) {
            ResultRows rows;
            c.Run(form.text, form.values, &rows);
            return rows;
        };
        int searches = 0, indexed = 0, capped = 0, walkedShort = 0, foldedAway = 0, fellBack = 0;
        QSet<int> chosen;
        for (int i = 0; i < 40; ++i) {
            StockConditions conditions;
            conditions.goodsNo = Term(random.Chance(50) ? numbers : names, NumberPieces + NamePieces, random);
            if (random.Chance(50)) { // with the other three conditions, each there or not
                if (random.Chance(60)) conditions.model = Term(Models, Models, random);
                if (random.Chance(40)) conditions.base = Term(Origins, Origins, random);
                if (random.Chance(40)) conditions.factory = Term(Brands, Brands, random);
            }
            if (const StockStatement any = BuildStockQuery(conditions, -1, OwnShop); UsesIndex(any)) {
                // Rows the index names although no LIKE test of the term holds for them (Ä for ä, say).
                const QString term = any.trimmed.goodsNo;
                const qint64 named =
                    Count(c, QStringLiteral("SELECT COUNT(*) FROM Sys_StockText WHERE Sys_StockText MATCH ?"),
                          {MatchExpression(term)});
                const QString pattern = QLatin1Char('%') + term + QLatin1Char('%');
                const qint64 holding = Count(
                    c,
                    QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE GoodsNo LIKE ? OR OemNo LIKE ? OR "
                                   "GoodsNoA LIKE ? OR OemNoA LIKE ? OR MoreNo LIKE ? OR GoodsName LIKE ?"),
                    {pattern, pattern, pattern, pattern, pattern, pattern});
                QVERIFY2(named >= holding, qPrintable(term));
                foldedAway += named > holding;
            }
            for (int order = -1; order < StockOrderCount; ++order) {
                const StockStatement s = BuildStockQuery(conditions, order, OwnShop);
                if (StockConditionsEmpty(conditions)) continue;
                const QString where =
                    QStringLiteral("seed %1, term '%2' model '%3' origin '%4' brand '%5', order %6")
                        .arg(seed)
                        .arg(conditions.goodsNo, conditions.model, conditions.base, conditions.factory)
                        .arg(order);
                ++searches;
                const QList<QStringList> scan = Texts(run(Build(s, {Route::Scan, 0})));
                capped += scan.size() == StockRowLimit;

                ResultRows answer;
                const Plan used = Run(
                    s, [&](const Form &form) { return run(form).rows.front(); },
                    [&](const Form &form) {
                        answer = run(form);
                        return int(answer.rows.size());
                    });
                chosen << int(used.route);
                QVERIFY2(
                    Difference(Texts(answer), scan).isEmpty(),
                    qPrintable(where + QStringLiteral(", chosen route: ") + Difference(Texts(answer), scan)));
                if (!UsesIndex(s)) {
                    QCOMPARE(used.route, Route::Scan);
                    continue;
                }
                // Facts that mislead the choice (every row a candidate, and every one passing) give a walk
                // too short for a rare term; the candidate route must then answer in its place.
                const Plan misled = Run(
                    s,
                    [&](const Form &form) {
                        std::vector<QVariant> facts = run(form).rows.front();
                        facts[1] = facts[0];
                        facts[2] = SampleSize;
                        return facts;
                    },
                    [&](const Form &form) {
                        answer = run(form);
                        return int(answer.rows.size());
                    });
                fellBack += misled.route == Route::Candidates && CanWalk(s);
                QVERIFY2(Difference(Texts(answer), scan).isEmpty(),
                         qPrintable(where + QStringLiteral(", misled: ") + Difference(Texts(answer), scan)));
                ++indexed;
                const QString candidates = Difference(Texts(run(Build(s, {Route::Candidates, 0}))), scan);
                QVERIFY2(candidates.isEmpty(),
                         qPrintable(where + QStringLiteral(", candidates: ") + candidates));
                if (!CanWalk(s)) continue;
                for (Route walk : {Route::ProbeWalk, Route::DirectWalk}) {
                    const QString label = walk == Route::ProbeWalk ? QStringLiteral(", probe walk")
                                                                   : QStringLiteral(", direct walk");
                    const QString whole = Difference(Texts(run(Build(s, {walk, 100000}))), scan);
                    QVERIFY2(whole.isEmpty(), qPrintable(where + label + QStringLiteral(": ") + whole));
                    // Cut short, a walk gives the rows among the entries it visited: the start of the list.
                    const QList<QStringList> part = Texts(run(Build(s, {walk, 1 + random.Below(400)})));
                    walkedShort += part.size() < scan.size();
                    QVERIFY2(Difference(part, scan.mid(0, part.size())).isEmpty(),
                             qPrintable(where + label + QStringLiteral(" cut short: ") +
                                        Difference(part, scan.mid(0, part.size()))));
                }
            }
        }
        // The searches reached what they are there to reach.
        QVERIFY2(indexed > searches / 4 && indexed < searches, qPrintable(QString::number(indexed)));
        QVERIFY2(capped > 0, "no search reached the row limit");
        QVERIFY2(walkedShort > 0, "no walk was cut short");
        QVERIFY2(foldedAway > 0, "the index never named a row the search's own tests refused");
        QVERIFY2(fellBack > 0, "no walk fell back to the candidates");
        QVERIFY2(chosen.contains(int(Route::Candidates)), "the candidate route was never chosen");
    }
};

QEN_UNIT_TEST_MAIN(TestStockRoutes)
#include "test_stock_routes.moc"
