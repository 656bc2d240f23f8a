#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>

class Connection;

// Where a command works: an embedded database file (PATH), or a database on SQL Server
// (--server HOST[,PORT] --database NAME --user USER, the login's password read as the first line
// of standard input; with --encrypt only over an encrypted connection).
namespace qenadmin {

struct Target {
    bool server = false;
    QString path; // embedded
    QString host;
    int port = 1433;
    QString database;
    QString user;
    bool encrypt = false;
};

// The words that name a server target, for usage lines.
QString ServerTargetUsage();

// Takes the server options out of args. Returns false, with the reason in error, when they are
// incomplete or wrong; a target without --server is left for the caller (a PATH).
bool TakeServerTarget(QStringList &args, Target &target, QString &error);

// Points connection at the target; for a server, reads the login's password from input.
// Statements get no time limit: scripts and copies may run long.
void Configure(Connection &connection, const Target &target, QTextStream &input);

} // namespace qenadmin
