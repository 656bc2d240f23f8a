#pragma once
#include "fuzz/FuzzSupport.h"
#include "import/RowSource.h"
#include "import/StockNumber.h"

#include <QRegularExpression>

namespace Fuzz {

// What the import's checks make of a cell as a quantity or price: a number is written with two
// decimals and at most 16 digits before the point, and reads again as itself.
inline void CheckNumber(const StockNumber &n, const QString &from)
{
    if (n.status != StockNumber::Status::Ok) return;
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,16}\\.[0-9]{2}$"));
    if (!shape.match(n.value).hasMatch())
        Broken("a number in the wrong shape", from + QStringLiteral(" => ") + n.value);
    const StockNumber again = StockNumber::Parse(n.value);
    if (again.status != StockNumber::Status::Ok || again.value != n.value)
        Broken("a number does not read as itself", from + QStringLiteral(" => ") + n.value);
}

inline void CheckCells(const SourceRow &row)
{
    for (const SourceCell &cell : row.cells) {
        CheckNumber(StockNumber::Parse(cell.text), cell.text);
        if (cell.kind == SourceCell::Kind::Number)
            CheckNumber(StockNumber::FromDouble(cell.number), cell.text);
    }
}

} // namespace Fuzz
