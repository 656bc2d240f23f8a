// Version order: a total order on valid versions (reflexive, antisymmetric, transitive), invalid
// versions below every valid one, missing trailing parts counting as 0, a label below its release,
// and "newer" meaning a valid version strictly above.
#include "fuzz/FuzzSupport.h"
#include "update/UpdateVersion.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {
int Sign(int v)
{
    return (v > 0) - (v < 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QString v[3];
    for (QString &s : v) {
        const std::string bytes = input.ConsumeRandomLengthString(40);
        s = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    const QString detail = v[0] + QStringLiteral(" | ") + v[1] + QStringLiteral(" | ") + v[2];
    bool valid[3];
    for (int i = 0; i < 3; ++i) {
        valid[i] = IsValidVersion(v[i]);
        if (valid[i] && CompareVersions(v[i], v[i]) != 0) Fuzz::Broken("not reflexive", detail);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int c = CompareVersions(v[i], v[j]);
            if (valid[i] && valid[j] && Sign(c) != -Sign(CompareVersions(v[j], v[i])))
                Fuzz::Broken("not antisymmetric", detail);
            if (valid[i] && !valid[j] && c <= 0)
                Fuzz::Broken("an invalid version sorts above a valid one", detail);
            if (IsNewerVersion(v[i], v[j]) != (valid[i] && c > 0))
                Fuzz::Broken("newer disagrees with the order", detail);
            for (int k = 0; k < 3; ++k)
                if (valid[i] && valid[j] && valid[k] && c <= 0 && CompareVersions(v[j], v[k]) <= 0 &&
                    CompareVersions(v[i], v[k]) > 0)
                    Fuzz::Broken("not transitive", detail);
        }
    if (valid[0]) {
        // A trailing ".0" on the numbers changes nothing; a label puts the version below its numbers.
        // The numbers end where a part is not all digits, or at the first dash.
        qsizetype end = 0;
        for (;;) {
            qsizetype i = end;
            while (i < v[0].size() && v[0][i] >= QLatin1Char('0') && v[0][i] <= QLatin1Char('9'))
                ++i;
            const bool part =
                i > end && (i == v[0].size() || v[0][i] == QLatin1Char('.') || v[0][i] == QLatin1Char('-'));
            if (!part) break;
            end = i;
            if (i == v[0].size() || v[0][i] == QLatin1Char('-')) break;
            end = i + 1; // past the dot, tentatively
        }
        if (end > 0 && v[0][end - 1] == QLatin1Char('.')) --end;
        const QString numbers = v[0].left(end), rest = v[0].mid(end);
        const QString longer = numbers + QStringLiteral(".0") + rest;
        if (!IsValidVersion(longer) || CompareVersions(v[0], longer) != 0)
            Fuzz::Broken("a trailing .0 changed the version", detail);
        if (!rest.isEmpty() && (!IsValidVersion(numbers) || CompareVersions(v[0], numbers) >= 0))
            Fuzz::Broken("a pre-release does not sort below its release", detail);
    }
    return 0;
}
