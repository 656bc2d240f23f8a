#pragma once
#include <QString>
#include <QStringView>

// Quantities and prices as a stock file gives them. The database holds them as DECIMAL(18,2) on
// SQL Server (REAL on the embedded engine), so a valid number is what that column holds:
//   digits with at most one decimal point ("12", "12.5", ".5", "12."), an optional "+",
//   thousands grouped by commas in threes before the point ("1,234.50"; "12,5" is no number),
//   at most 16 digits before the point; more than two decimals are rounded half away from zero.
// Signs other than "+", exponents, currency signs, percent signs and full-width digits make no
// number. A leading "-" is read, so that a negative number is reported as such.
struct StockNumber {
    enum class Status { Ok, Empty, NotANumber, Negative, TooLarge };
    Status status = Status::Empty;
    QString value; // Ok: the number with exactly two decimals, "1234.50"; "-0.00" never occurs

    static StockNumber Parse(QStringView text);
    // A workbook's numeric cell holds a double written in the shortest form that reads back the
    // same ("12.5", "1.2345E-2"): read as that double's decimal value.
    static StockNumber FromDouble(double value);
};
