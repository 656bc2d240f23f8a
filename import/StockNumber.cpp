/*
 * Checks and normalises quantities and prices: Parse walks the text once for sign, comma groups
 * and digits, rounds on the digit string itself, strips leading zeros and checks the width;
 * FromDouble sends a workbook's double through Parse as fixed-point text.
 */
#include "import/StockNumber.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr int kIntegerDigits = 16; // DECIMAL(18,2)

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

StockNumber Result(StockNumber::Status status, QString value = {})
{
    StockNumber n;
    n.status = status;
    n.value = std::move(value);
    return n;
}

} // namespace

StockNumber StockNumber::Parse(QStringView text)
{
    if (text.isEmpty()) return Result(Status::Empty);
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    QString integer, fraction;
    // Digits before the point, each comma followed by exactly three digits; the first group 1-3
    // digits when commas are used.
    qsizetype groupLength = 0;
    bool grouped = false;
    for (; i < text.size() && text[i] != QLatin1Char('.'); ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            integer += c;
            ++groupLength;
            if (grouped && groupLength > 3) return Result(Status::NotANumber);
        } else if (c == QLatin1Char(',')) {
            // A comma needs a group before it, the first of 1-3 digits and later ones of exactly
            // 3, so "1234,567" and "1,,234" fail.
            if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3))
                return Result(Status::NotANumber);
            grouped = true;
            groupLength = 0;
        } else {
            return Result(Status::NotANumber);
        }
    }
    // "12,5" fails here: its last group has 1 digit.
    if (grouped && groupLength != 3) return Result(Status::NotANumber);
    if (i < text.size()) { // the point
        for (++i; i < text.size(); ++i) {
            if (!IsDigit(text[i])) return Result(Status::NotANumber);
            fraction += text[i];
        }
    }
    // A lone sign or point, such as "-" or ".", has no digit at all.
    if (integer.isEmpty() && fraction.isEmpty()) return Result(Status::NotANumber);

    // Two decimals, the third rounding half away from zero (digits only, so nothing is lost).
    const bool roundUp = fraction.size() > 2 && fraction[2] >= QLatin1Char('5');
    fraction = (fraction + QStringLiteral("00")).left(2);
    QString digits = (integer.isEmpty() ? QStringLiteral("0") : integer) + fraction;
    // Carry through nines: "9.995" gives "999", which becomes "000" and then "1000", that is
    // "10.00".
    if (roundUp) {
        qsizetype k = digits.size() - 1;
        while (k >= 0 && digits[k] == QLatin1Char('9'))
            digits[k--] = QLatin1Char('0');
        if (k < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[k] = QChar(digits[k].unicode() + 1);
    }
    qsizetype lead = 0;
    // Keep at least three digits so one stays before the point: "007.5" gives "00750", then "750";
    // ".5" stays "050", read as "0.50".
    while (lead < digits.size() - 3 && digits[lead] == QLatin1Char('0'))
        ++lead;
    digits = digits.mid(lead);
    if (digits.size() - 2 > kIntegerDigits) return Result(Status::TooLarge);
    const bool zero = digits.count(QLatin1Char('0')) == digits.size();
    // Tested after rounding: "-0.004" is Ok as "0.00", while "-0.005" rounds to 0.01 and is
    // Negative.
    if (negative && !zero) return Result(Status::Negative);
    return Result(Status::Ok, digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2));
}

StockNumber StockNumber::FromDouble(double value)
{
    if (!std::isfinite(value)) return Result(Status::NotANumber);
    // Such a double has 18 or more integer digits and could only be TooLarge; the 'f' format
    // writes no exponent, so Parse sees only digits, a point and a sign.
    if (std::fabs(value) >= 1e17) return Result(Status::TooLarge);
    // The shortest decimal that reads back as this double, then the rules above.
    return Parse(QString::number(value, 'f', QLocale::FloatingPointShortest));
}
