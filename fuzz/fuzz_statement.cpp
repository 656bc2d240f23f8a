// The statement as the embedded engine receives it. Adapting never touches what lies inside string
// literals, and leaves a statement without TOP, ISNULL or ORDER BY as it is. Named parameters turned
// into '?' give the statement back when the names are put in again in order.
#include "foundation/db/Statement.h"
#include "fuzz/FuzzSupport.h"

#include <QRegularExpression>

namespace {

// The contents of the '...' literals in order (a doubled quote ends one literal and starts the next,
// which compares the same on both sides); nothing when a literal is left open.
std::optional<QStringList> Literals(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\'')) {
            if (start < 0) {
                start = i + 1;
            } else {
                out << text.mid(start, i - start);
                start = -1;
            }
        }
    if (start >= 0) return std::nullopt;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString adapted = Statement::AdaptForEmbedded(text);

    const auto before = Literals(text);
    if (before && Literals(adapted) != before)
        Fuzz::Broken("a string literal changed", text + QStringLiteral(" => ") + adapted);
    static const QRegularExpression forms(QStringLiteral("TOP|ISNULL|ORDER"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(forms) && adapted != text) Fuzz::Broken("a plain statement changed", text);

    const Statement::Positional p = Statement::ToPositional(text);
    if (!text.contains(QLatin1Char('?'))) {
        QString back;
        qsizetype next = 0;
        for (const QChar c : p.text) {
            if (c == QLatin1Char('?')) {
                if (next >= p.names.size()) Fuzz::Broken("more marks than names", text);
                back += QLatin1Char(':') + p.names[next++];
            } else {
                back += c;
            }
        }
        if (next != p.names.size() || back != text)
            Fuzz::Broken("names do not put back", text + QStringLiteral(" => ") + p.text);
    }
    for (const QString &name : p.names)
        if (name.isEmpty()) Fuzz::Broken("an empty parameter name", text);
    return 0;
}
