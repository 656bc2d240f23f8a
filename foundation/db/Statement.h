#pragma once
#include <QString>
#include <QStringList>

// How a statement written for SQL Server is sent to an engine.
namespace Statement {

// The embedded engine's forms of the few T-SQL constructs the client uses: "SELECT TOP n" becomes
// "LIMIT n" at the end of the statement, "ISNULL(" becomes "IFNULL(" (outside string literals), and
// the columns of the final ORDER BY sort as the server's Chinese collation does.
// Everything else is sent verbatim; SQL Server receives the text unchanged.
QString AdaptForEmbedded(const QString &text);

// The name of the embedded engine's Chinese collation that adapted statements sort by.
inline constexpr const char *EmbeddedOrder = "QEN_ZH";

// Replaces each ":Name" outside string literals with "?" and lists the names in order of
// appearance (a name may appear more than once).
struct Positional {
    QString text;
    QStringList names;
};
Positional ToPositional(const QString &text);

} // namespace Statement
