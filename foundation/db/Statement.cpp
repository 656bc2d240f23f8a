/*
 * Rewrites statement text for the embedded engine and turns named parameters into positional ones,
 * using one left-to-right scan that skips everything inside single-quoted literals.
 * AdaptForEmbedded copies the text in pieces: it drops "TOP n" from "SELECT TOP n" to append
 * "LIMIT n" later, and swaps "ISNULL(" for "IFNULL(". It then passes the result to
 * WithChineseOrder, which adds a COLLATE clause to each plain column after the last ORDER BY.
 * ToPositional uses the same scan to replace each ":Name" with "?". Each scan callback returns the
 * index the scan resumes after, so a match can skip the characters it consumed.
 */
#include "foundation/db/Statement.h"

#include <QRegularExpression>
#include <QStringList>

namespace Statement {

namespace {

// Calls f(i) for every index of text that lies outside a '...' literal.
template <typename F> void ForEachOutsideLiterals(const QString &text, F f)
{
    bool inLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\'')) {
            inLiteral = !inLiteral; // a doubled quote toggles twice
            continue;
        }
        // f returns the last index it dealt with and the loop's ++i moves past it, so a callback
        // that consumed a match returns the match's end minus one.
        if (!inLiteral) i = f(i);
    }
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Orders text as the server's Chinese collation does: each plain column of the final ORDER BY
// gets the embedded engine's collation of that order.
QString WithChineseOrder(const QString &text)
{
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^(\\s*)([A-Za-z_][A-Za-z0-9_.]*)(\\s+(?:ASC|DESC))?(\\s*)$"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype start = -1;
    ForEachOutsideLiterals(text, [&](qsizetype i) {
        // Only an 'O' that starts a word can begin ORDER BY; every other index is returned
        // unchanged without running the regular expression.
        if (text.at(i).toUpper() != QLatin1Char('O') || (i > 0 && IsWordChar(text.at(i - 1)))) return i;
        if (auto m = orderBy.match(text, i, QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption);
            m.hasMatch()) {
            // Each later match overwrites start, so it ends up just after the last ORDER BY
            // outside literals; an earlier one, in a subquery say, is passed over.
            start = m.capturedEnd();
            return m.capturedEnd() - 1;
        }
        return i;
    });
    // An order list holding a literal or a parenthesis (a function call, a subquery) is left
    // alone, since splitting it on commas would cut those apart.
    if (start < 0 || text.indexOf(QLatin1Char('\''), start) >= 0 ||
        text.indexOf(QLatin1Char('('), start) >= 0)
        return text;
    QStringList items = text.mid(start).split(QLatin1Char(','));
    // Example: " name DESC, id" splits into " name DESC" and " id", which become " name COLLATE
    // QEN_ZH DESC" and " id COLLATE QEN_ZH"; an item that is not a bare column, such as "2", keeps
    // its text.
    for (QString &item : items)
        if (const auto m = column.match(item); m.hasMatch())
            item = m.captured(1) + m.captured(2) + QLatin1String(" COLLATE ") + QLatin1String(EmbeddedOrder) +
                   m.captured(3) + m.captured(4);
    return text.left(start) + items.join(QLatin1Char(','));
}

} // namespace

QString AdaptForEmbedded(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    QString limit;
    static const QRegularExpression top(QStringLiteral("SELECT\\s+TOP\\s+(\\d+)\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression isnull(QStringLiteral("ISNULL\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    // copied is the index up to which text has already gone into out; each rewrite first appends
    // the untouched stretch before it.
    qsizetype copied = 0;
    ForEachOutsideLiterals(text, [&](qsizetype i) {
        // Only the start of a word is tested, so "MYISNULL(" or "XSELECT TOP" is not rewritten.
        if (i > 0 && IsWordChar(text.at(i - 1))) return i;
        // Only a word starting with S or I can begin either form: spares a regular expression
        // match at every other word of the statement.
        const QChar first = text.at(i).toUpper();
        if (first != QLatin1Char('S') && first != QLatin1Char('I')) return i;
        constexpr auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
        if (auto m = top.match(text, i, QRegularExpression::NormalMatch, anchored); m.hasMatch()) {
            // Keeps the six characters of "SELECT" as written, whatever their case, and drops "TOP
            // n " with its trailing space: "SELECT TOP 5 a FROM t" becomes "SELECT a FROM t" with
            // limit "5".
            out += text.mid(copied, i - copied) + text.mid(i, 6) + QLatin1Char(' ');
            limit = m.captured(1);
            copied = i + m.capturedLength();
            return copied - 1;
        }
        if (auto m = isnull.match(text, i, QRegularExpression::NormalMatch, anchored); m.hasMatch()) {
            out += text.mid(copied, i - copied) + QLatin1String("IFNULL(");
            copied = i + m.capturedLength();
            return copied - 1;
        }
        return i;
    });
    out += text.mid(copied);
    // The collation goes in before LIMIT is appended; otherwise the last order item would read "id
    // LIMIT 5", fail the column pattern and sort without the collation.
    out = WithChineseOrder(out);
    if (!limit.isEmpty()) {
        // Trailing whitespace and line breaks are trimmed so the clause joins the statement as
        // "... FROM t LIMIT 5".
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        out += QLatin1String(" LIMIT ") + limit;
    }
    return out;
}

Positional ToPositional(const QString &text)
{
    Positional p;
    qsizetype copied = 0;
    ForEachOutsideLiterals(text, [&](qsizetype i) {
        // A colon at the very end cannot start a name.
        if (text.at(i) != QLatin1Char(':') || i + 1 >= text.size()) return i;
        // A colon after another colon or after a word character is not a parameter, so "a::b" and
        // "x:y" stay as written.
        if (i > 0 && (text.at(i - 1) == QLatin1Char(':') || IsWordChar(text.at(i - 1)))) return i;
        qsizetype end = i + 1;
        while (end < text.size() && IsWordChar(text.at(end)))
            ++end;
        // A lone colon, or one followed by a digit such as ":1", is left as text.
        if (end == i + 1 || text.at(i + 1).isDigit()) return i;
        // Example: "WHERE a = :Id OR b = :Id" becomes "WHERE a = ? OR b = ?" with names [Id, Id],
        // one entry for each use.
        p.text += text.mid(copied, i - copied) + QLatin1Char('?');
        p.names << text.mid(i + 1, end - i - 1);
        copied = end;
        return end - 1;
    });
    p.text += text.mid(copied);
    return p;
}

} // namespace Statement
