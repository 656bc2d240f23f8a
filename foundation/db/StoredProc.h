#pragma once
#include "foundation/db/Engine.h"

#include <QList>
#include <QString>

class Connection;

// A stored-procedure call on the connection: parameters set by name, executed as a call,
// outputs read by name (NULL as the empty text).
//
// On SQL Server the call goes through the ODBC call escape with every parameter bound in the
// order the server's catalogue declares them; on the embedded engine the procedure runs
// in-process in one transaction.
class StoredProc {
public:
    enum class Direction { In, InOut };

    explicit StoredProc(Connection *connection) : m_connection(connection) {}

    QString StoredProcName;

    void Close() { m_params.clear(); }
    void SetParam(const QString &name, const QString &value, Direction direction = Direction::In);
    QString ParamText(const QString &name) const; // the value after the call for in-out parameters
    void ExecProc();

private:
    ProcParam *Find(const QString &name);

    Connection *m_connection;
    QList<ProcParam> m_params;
};
