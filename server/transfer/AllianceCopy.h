#pragma once
#include <QString>

class Connection;

// Copies the alliance tables from one database to another through the client's data layer:
// the embedded demo into a new SQL Server database, for operators and for the tests.
namespace AllianceCopy {

struct Options {
    // Keep the stock rows' own ids (the target must hold no stock with those ids); otherwise the
    // target numbers them.
    bool keepStockIds = false;
};

struct Counts {
    int shops = 0, users = 0, hosts = 0, stock = 0, skippedShops = 0;
};

// Copies every merchant of the source that the target does not hold yet (compared without case),
// with its users, login hosts and stock, in one transaction on the target.
Counts Copy(Connection &from, Connection &to, const Options &options = {});

} // namespace AllianceCopy
