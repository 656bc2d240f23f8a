/*
 * Splits a sqlcmd-style script into batches at GO lines and runs them one by one on a Connection.
 * Parse handles the ":setvar" and ":on error" commands and replaces "$(name)" references. A Lexer
 * carries the comment and quote state from line to line, so a GO or a colon line inside a block
 * comment or a string stays part of the batch. Each batch keeps the line it started on, which Run
 * puts in its error texts.
 */
#include "foundation/db/SqlScript.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"

#include <QRegularExpression>
#include <QStringList>

namespace SqlScript {

namespace {

[[noreturn]] void FailAt(int line, const QString &text)
{
    // Error texts carry the 1-based script line.
    throw DbError(QStringLiteral("line %1: %2").arg(line).arg(text));
}

QString Substitute(const QString &line, int number, const QMap<QString, QString> &variables)
{
    // Replacement is done in a single pass over the original line, so a value that itself contains
    // "$(x)" is not expanded again. For example, "USE $(Db)" with db=Sales becomes "USE Sales".
    static const QRegularExpression reference(QStringLiteral("\\$\\(([A-Za-z_][A-Za-z0-9_\\-]*)\\)"));
    QString out;
    qsizetype copied = 0;
    for (auto it = reference.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1).toLower();
        if (!variables.contains(key))
            FailAt(number, QStringLiteral("'%1' scripting variable not defined.").arg(m.captured(1)));
        out += line.mid(copied, m.capturedStart() - copied) + variables.value(key);
        copied = m.capturedEnd();
    }
    return out + line.mid(copied);
}

// Where a line leaves the lexical state: inside a (nested) block comment, or inside a string.
struct Lexer {
    int commentDepth = 0;
    QChar quote; // '\'' or '"' while inside a literal or quoted name, null otherwise

    bool AtTopLevel() const { return commentDepth == 0 && quote.isNull(); }

    // "--" ends the scan of the line without changing state, and "[...]" is skipped only when its
    // "]" is on the same line.
    void Feed(const QString &line)
    {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
            if (!quote.isNull()) {
                if (c == quote) quote = QChar(); // a doubled quote closes and reopens
            } else if (commentDepth > 0) {
                if (c == QLatin1Char('*') && next == QLatin1Char('/'))
                    --commentDepth, ++i;
                else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                    ++commentDepth, ++i;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                return;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                ++commentDepth, ++i;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('[')) {
                const qsizetype end = line.indexOf(QLatin1Char(']'), i);
                if (end > i) i = end;
            }
        }
    }
};

} // namespace

Parsed Parse(const QString &script, QMap<QString, QString> variables)
{
    {
        // Variable names are lower-cased once, so the script's lookups and :setvar ignore case.
        QMap<QString, QString> lower;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            lower.insert(it.key().toLower(), it.value());
        variables = lower;
    }
    // Matches "GO" alone, "GO n" and a trailing "--" comment; "GO 3" adds the batch three times.
    static const QRegularExpression go(QStringLiteral("^\\s*GO(?:\\s+(\\d+))?\\s*(?:--.*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression onError(QStringLiteral("^\\s*:on\\s+error\\s+(exit|ignore)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setVar(
        QStringLiteral(
            "^\\s*:setvar\\s+([A-Za-z_][A-Za-z0-9_\\-]*)\\s*(?:\"((?:[^\"]|\"\")*)\"|(\\S*))\\s*$"),
        QRegularExpression::CaseInsensitiveOption);

    Parsed parsed;
    Lexer lexer;
    QStringList lines = script.split(QLatin1Char('\n'));
    QString batch;
    int batchLine = 1;
    auto endBatch = [&](int repeat, int nextLine) {
        // A batch that is only whitespace is dropped whatever the repeat count, and nextLine
        // becomes the next batch's starting line.
        if (!batch.trimmed().isEmpty())
            for (int i = 0; i < repeat; ++i)
                parsed.batches.append({batch, batchLine});
        batch.clear();
        batchLine = nextLine;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // A byte-order mark is stripped only from the start of the first line.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        // GO and colon commands count only outside comments and strings.
        if (lexer.AtTopLevel()) {
            if (const auto m = go.match(line); m.hasMatch()) {
                endBatch(m.captured(1).isEmpty() ? 1 : m.captured(1).toInt(), number + 1);
                continue;
            }
            // At top level, any line starting with ':' that is neither command fails the whole
            // parse.
            if (line.trimmed().startsWith(QLatin1Char(':'))) {
                if (const auto m = onError.match(line); m.hasMatch()) {
                    parsed.exitOnError =
                        m.captured(1).compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0;
                } else if (const auto v = setVar.match(line); v.hasMatch()) {
                    // A quoted value has doubled quotes undone: ':setvar N "a ""b"""' gives a "b".
                    // An unquoted value runs up to the first whitespace.
                    QString value = v.captured(2).isNull() ? v.captured(3) : v.captured(2);
                    value.replace(QLatin1String("\"\""), QLatin1String("\""));
                    variables.insert(v.captured(1).toLower(), value);
                } else {
                    FailAt(number, QStringLiteral("sqlcmd command not supported: %1").arg(line.trimmed()));
                }
                // A command line before any SQL moves the batch's start line past it.
                if (batch.trimmed().isEmpty()) batchLine = number + 1;
                continue;
            }
        }
        // References are replaced inside strings and comments too, using only the variables set on
        // earlier lines.
        line = Substitute(line, number, variables);
        lexer.Feed(line);
        // Leading blank lines are not kept, so the batch line points at its first real line.
        if (batch.isEmpty() && line.trimmed().isEmpty()) {
            batchLine = number + 1;
            continue;
        }
        batch += line + QLatin1Char('\n');
    }
    // Text after the last GO forms a final batch.
    endBatch(1, int(lines.size()) + 1);
    return parsed;
}

void Run(Connection &connection, const Parsed &script, const std::function<void(const QString &)> &onMessage,
         const std::function<void(const QString &)> &onError)
{
    for (const Batch &batch : script.batches) {
        try {
            // Each batch runs with no parameters.
            connection.Run(batch.text, {});
        } catch (const DbError &e) {
            const QString text = QStringLiteral("batch at line %1: %2").arg(batch.line).arg(e.text());
            // Stopping is forced by ":on error exit" or by the absence of a handler, and the
            // error's kind is kept.
            if (script.exitOnError || !onError) throw DbError(text, e.kind());
            onError(text);
        }
        // Messages are taken after each batch, including one that failed and was passed to
        // onError; without onMessage they are discarded.
        const QStringList messages = connection.TakeMessages();
        if (onMessage)
            for (const QString &m : messages)
                onMessage(m);
    }
}

} // namespace SqlScript
