/*
 * Keeps the table of stock columns, in Id order, with each one's database name, optional caption
 * and GBK width, and looks columns up by id or by header text.
 */
#include "import/StockColumns.h"

#include "foundation/untPublic.h"

namespace StockColumns {

namespace {

// Widths as Sys_Stock declares them (server/mssql/01_schema.sql).
const std::array<Column, Count> Columns{{
    {"GoodsNo", "商品编号", 50},
    {"OemNo", "原厂编号", 50},
    {"GoodsName", "商品名称", 100},
    {"Model", "适用车型", 255},
    {"Base", "产地", 50},
    {"Factory", "品牌", 50},
    {"Unit", "单位", 20},
    {"Qty", "库存数", 0},
    {"PriceSale", "零售价", 0},
    {"PriceQen", "联盟价", 0},
    {"GoodsNoA", nullptr, 50},
    {"OemNoA", nullptr, 50},
    {"MoreNo", nullptr, 255},
}};

} // namespace

const Column &Get(int id)
{
    // at throws std::out_of_range for an id outside 0..Count-1.
    return Columns.at(id);
}

int Find(const QString &header)
{
    // The first id whose name matches ignoring case, or whose caption matches exactly, wins.
    const QString name = TrimText(header);
    for (int id = 0; id < Count; ++id) {
        const Column &c = Columns[id];
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return id;
        if (c.caption && name == QString::fromUtf8(c.caption)) return id;
    }
    return -1;
}

QString Label(int id)
{
    const Column &c = Columns.at(id);
    return c.caption ? QStringLiteral("%1 %2").arg(QString::fromUtf8(c.caption), QLatin1String(c.name))
                     : QString::fromLatin1(c.name);
}

} // namespace StockColumns
