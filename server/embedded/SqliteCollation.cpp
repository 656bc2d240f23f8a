#include "server/embedded/SqliteCollation.h"

#include "foundation/db/DbError.h"

#include <QCollator>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#include <string_view>

namespace ChineseOrder {

namespace {

QCollator &Collator()
{
    // ICU's collation for Chinese (pinyin), at the strength that ignores case.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

#ifdef QEN_COLLATOR_ICU
// ASCII text, the bulk of part numbers, is compared without the collator: ICU gives every ASCII
// character but the control characters (which it ignores) one primary weight of its own, a letter the
// same in either case, and at this strength only the primary weights decide. The order is written out
// here rather than read off the collator, so that a search ordered by part number never loads ICU's
// Chinese collation (over a megabyte); test_datalayer checks it against the collator. A Qt without ICU
// collates through the system (Windows: CompareStringEx, which passes over hyphens): there every
// comparison goes to the collator, as an index's order must come from one comparison alone.
constexpr int kIgnorable = -1;
const std::array<int, 128> &AsciiWeights()
{
    static const std::array<int, 128> weights = [] {
        std::array<int, 128> w;
        w.fill(kIgnorable);
        int weight = 0;
        for (const char c : std::string_view("\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789"))
            w[uchar(c)] = weight++;
        for (char c = 'A'; c <= 'Z'; ++c)
            w[uchar(c)] = w[uchar(c - 'A' + 'a')] = weight++;
        return w;
    }();
    return weights;
}

bool IsAscii(const unsigned char *text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] >= 0x80) return false;
    return true;
}

int CompareAscii(const unsigned char *a, int na, const unsigned char *b, int nb)
{
    const auto &w = AsciiWeights();
    int i = 0, j = 0;
    for (;;) {
        while (i < na && w[a[i]] == kIgnorable)
            ++i;
        while (j < nb && w[b[j]] == kIgnorable)
            ++j;
        if (i == na || j == nb) return (i == na ? 0 : 1) - (j == nb ? 0 : 1);
        if (w[a[i]] != w[b[j]]) return w[a[i]] < w[b[j]] ? -1 : 1;
        ++i, ++j;
    }
}
#endif

int CompareUtf8(void *, int na, const void *a, int nb, const void *b)
{
    // Equal text is common in the sort indexes (a name or an origin shared by many rows) and is equal
    // in any order: no need to ask the collator.
    if (na == nb && std::memcmp(a, b, size_t(na)) == 0) return 0;
#ifdef QEN_COLLATOR_ICU
    const auto *ua = static_cast<const unsigned char *>(a);
    const auto *ub = static_cast<const unsigned char *>(b);
    if (IsAscii(ua, na) && IsAscii(ub, nb)) return CompareAscii(ua, na, ub, nb);
#endif
    return Compare(QString::fromUtf8(static_cast<const char *>(a), na),
                   QString::fromUtf8(static_cast<const char *>(b), nb));
}

} // namespace

int Compare(const QString &a, const QString &b)
{
    const int c = Collator().compare(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void Install(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("内置数据库驱动没有提供 SQLite 连接"));
    Install(*static_cast<sqlite3 *const *>(handle.constData()));
}

void Install(sqlite3 *connection)
{
    if (sqlite3_create_collation_v2(connection, Name, SQLITE_UTF8, nullptr, &CompareUtf8, nullptr) !=
        SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(connection)));
}

} // namespace ChineseOrder
