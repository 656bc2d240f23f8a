#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

class Connection;

// A T-SQL script as sqlcmd runs it: batches separated by lines holding only "GO", scripting
// variables written $(Name), and the sqlcmd commands ":on error exit|ignore" and ":setvar".
// The operator's database scripts are run this way by qenadmin and by the tests, so the scripts an
// operator hands to sqlcmd are exactly the ones the project runs.
namespace SqlScript {

struct Batch {
    QString text;
    int line = 1; // where the batch starts in the script, counted from 1
};

struct Parsed {
    QList<Batch> batches;
    bool exitOnError = true; // as sqlcmd -b; ":on error ignore" turns it off
};

// Splits the script and fills in the variables (names compared without case, as sqlcmd does).
// A variable without a value, or an sqlcmd command it does not know, throws DbError naming
// the line.
Parsed Parse(const QString &script, QMap<QString, QString> variables = {});

// Runs every batch on the connection; a batch that fails throws DbError with its line (or is
// reported through onError and skipped when the script said ":on error ignore"). Informational
// messages (PRINT) go to onMessage.
void Run(Connection &connection, const Parsed &script,
         const std::function<void(const QString &)> &onMessage = {},
         const std::function<void(const QString &)> &onError = {});

} // namespace SqlScript
