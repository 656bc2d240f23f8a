/*
 * Holds a procedure's parameters in a list looked up by name without regard to case, and hands the
 * whole list to the connection's Call, which can write output values back into it so that
 * ParamText reads them afterwards.
 */
#include "foundation/db/StoredProc.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"

ProcParam *StoredProc::Find(const QString &name)
{
    for (ProcParam &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

void StoredProc::SetParam(const QString &name, const QString &value, Direction direction)
{
    ProcParam *p = Find(name);
    // A new name is appended, so parameters keep the order they were first set in; setting a name
    // again changes only its value and direction.
    if (!p) p = &m_params.emplace_back(ProcParam{name, false, QString()});
    p->value = value;
    p->inOut = direction == Direction::InOut;
}

QString StoredProc::ParamText(const QString &name) const
{
    for (const ProcParam &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value.isNull() ? QString(QLatin1String("")) : p.value;
    throw DbError(QStringLiteral("参数 %1 不存在").arg(name));
}

void StoredProc::ExecProc()
{
    m_connection->Call(StoredProcName, m_params);
}
