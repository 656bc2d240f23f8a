#pragma once
#include <QString>
#include <QStringList>
#include <array>

// The columns of Sys_Stock a stock file may fill, in the order the import writes them.
namespace StockColumns {

enum Id {
    GoodsNo,
    OemNo,
    GoodsName,
    Model,
    Base,
    Factory,
    Unit,
    Qty,
    PriceSale,
    PriceQen,
    GoodsNoA,
    OemNoA,
    MoreNo,
    Count
};

struct Column {
    const char *name;    // the database's column name
    const char *caption; // the stock browser's caption (UTF-8), or nullptr
    int width;           // GBK bytes; 0 for a number
};

const Column &Get(int id);
inline bool IsNumber(int id)
{
    return Get(id).width == 0;
}

// The column a header cell names: the database name in any letter case or the browser's caption,
// the cell trimmed; -1 for none.
int Find(const QString &header);

// "GoodsNo" and "商品编号" etc., for messages.
QString Label(int id);

} // namespace StockColumns
