/*
 * Copies merchants, with their users, login hosts and stock, from one connection to another. Copy
 * first reads the target's shop numbers in upper case; each CopyTable call leaves out the rows of
 * those merchants. All four tables are then written in one transaction on the target: shops,
 * users, hosts, then stock. CopyTable reads a whole source table and writes it back as multi-row
 * INSERT statements, sending one whenever the next row would pass the parameter limit. Stock ids
 * are either dropped, so the target numbers the rows, or kept, with IDENTITY_INSERT switched on
 * around the stock copy when the target is not embedded.
 */
#include "server/transfer/AllianceCopy.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace AllianceCopy {

namespace {

// SQL Server accepts at most 2100 parameters in one statement.
constexpr int kMaxParameters = 2000;

struct Table {
    QString name;
    QStringList columns;
};

QStringList Names(const char *commaSeparated)
{
    return QString::fromLatin1(commaSeparated).split(QLatin1Char(','));
}

const Table Shops{QStringLiteral("Sys_Shop"), Names("ShopNo,ShopName,AllName,Address,LinkPer,Tel,Per01,Tel01,"
                                                    "QQ01,Per02,Tel02,QQ02,State,Locked,Admin,Users")};
const Table Users{QStringLiteral("Sys_User"), Names("ShopNo,UserNo,UserName,Password,Action")};
const Table Hosts{QStringLiteral("Sys_Login"), Names("ShopNo,HostId,HostName,LastUser,LastDate")};
// Id comes first so that Copy can drop it with removeFirst when stock ids are not kept.
const Table Stock{QStringLiteral("Sys_Stock"), Names("Id,ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,"
                                                     "Factory,Unit,Qty,PriceSale,PriceQen,State,GoodsNoA,"
                                                     "OemNoA,MoreNo")};

// The embedded engine keeps date-times as text; bound as text, SQL Server would read them by the
// session's date format.
QVariant Portable(const QVariant &value, const QString &column)
{
    // Only LastDate text that parses as an ISO date-time is turned into a QDateTime; text that
    // does not parse is passed on unchanged.
    if (column == QLatin1String("LastDate") && value.typeId() == QMetaType::QString) {
        const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (when.isValid()) return when;
    }
    return value;
}

// Returns the rows copied; rows of the merchants in skipShops stay behind, counted in skipped.
int CopyTable(Connection &from, Connection &to, const Table &table, QStringList columns,
              const QSet<QString> &skipShops, int *skipped = nullptr)
{
    ResultRows source;
    // Rows come sorted by the first column: ShopNo for shops, users and hosts, and for stock Id,
    // or ShopNo once Id is dropped.
    from.Run(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                 .arg(columns.join(QLatin1Char(',')), table.name, columns.first()),
             {}, &source);
    const int shopColumn = int(columns.indexOf(QStringLiteral("ShopNo")));
    const int perRow = int(columns.size());
    // One placeholder group per row. For the five user columns this is "(?,?,?,?,?)", repeated
    // once per row in the INSERT.
    const QString row =
        QLatin1Char('(') + QStringList(perRow, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table.name, columns.join(QLatin1Char(',')));
    int copied = 0;
    QVariantList values;
    QStringList rows;
    // Sends every gathered row as one INSERT and starts a new batch. With nothing gathered it
    // sends no statement, so a table with no rows to copy costs no round trip.
    auto flush = [&] {
        if (rows.isEmpty()) return;
        to.Run(head + rows.join(QLatin1Char(',')), values);
        rows.clear();
        values.clear();
    };
    for (const auto &r : source.rows) {
        // Both sides are in upper case, so a source "s001" is skipped when the target holds
        // "S001".
        if (skipShops.contains(r[shopColumn].toString().toUpper())) {
            if (skipped) ++*skipped;
            continue;
        }
        for (int c = 0; c < perRow; ++c)
            values << Portable(r[c], columns[c]);
        rows << row;
        ++copied;
        // With all 17 stock columns, the batch is sent after 117 rows: 1989 values plus 17 more
        // would pass 2000. With the 16 columns left without Id, it is sent after 125 rows, exactly
        // 2000 values.
        if (values.size() + perRow > kMaxParameters) flush();
    }
    flush();
    return copied;
}

} // namespace

Counts Copy(Connection &from, Connection &to, const Options &options)
{
    Counts counts;
    QSet<QString> existing;
    ResultRows held;
    to.Run(QStringLiteral("SELECT ShopNo FROM Sys_Shop"), {}, &held);
    for (const auto &r : held.rows)
        existing.insert(r[0].toString().toUpper());

    // The target's shop numbers are read before the transaction starts. Commit is reached only
    // when every table was copied without an exception.
    DbTransaction transaction(to);
    // Only the shop copy counts skipped rows, so skippedShops counts merchants, not their users,
    // hosts or stock.
    counts.shops = CopyTable(from, to, Shops, Shops.columns, existing, &counts.skippedShops);
    counts.users = CopyTable(from, to, Users, Users.columns, existing);
    counts.hosts = CopyTable(from, to, Hosts, Hosts.columns, existing);
    QStringList stockColumns = Stock.columns;
    // IDENTITY_INSERT is only needed on a SQL Server target. The embedded database takes the Id
    // column as given.
    const bool identity = options.keepStockIds && !to.IsEmbedded();
    if (!options.keepStockIds) stockColumns.removeFirst();
    if (identity) to.Run(QStringLiteral("SET IDENTITY_INSERT Sys_Stock ON"), {});
    counts.stock = CopyTable(from, to, Stock, stockColumns, existing);
    if (identity) to.Run(QStringLiteral("SET IDENTITY_INSERT Sys_Stock OFF"), {});
    transaction.Commit();
    return counts;
}

} // namespace AllianceCopy
