// The settings file: whatever the file holds, a value written reads back as written (trimmed, and
// without the quotes of a value wholly in quotes), an integer likewise, and every other key reads as
// it did before. A write the class refuses raises its own error and leaves the file as it was.
#include "foundation/SettingsIni.h"
#include "foundation/untPublic.h"
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

QString Text(FuzzedDataProvider &input, size_t max)
{
    const std::string bytes = input.ConsumeRandomLengthString(max);
    // Mostly GBK, as the file holds it; sometimes UTF-8, for text GBK cannot hold.
    return input.ConsumeBool() ? FromGbk(QByteArray(bytes.data(), qsizetype(bytes.size())))
                               : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString Expected(const QString &written)
{
    QString value = TrimText(written);
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString section = Text(input, 16), key = Text(input, 16), value = Text(input, 32);
    const QString otherSection = Text(input, 16), otherKey = Text(input, 16);
    const int number = input.ConsumeIntegral<int>();
    const std::string file = input.ConsumeRemainingBytesAsString();

    static const QString path = Fuzz::ScratchFile("settings.tmp");
    Fuzz::WriteFile(path, reinterpret_cast<const uint8_t *>(file.data()), file.size());
    SettingsIni ini(path);
    const QString missing = QStringLiteral("\x01missing");
    const QString otherBefore = ini.ReadString(otherSection, otherKey, missing);
    const bool sameKey = TrimText(otherSection).compare(TrimText(section), Qt::CaseInsensitive) == 0 &&
                         TrimText(otherKey).compare(TrimText(key), Qt::CaseInsensitive) == 0;
    const QString detail = QStringLiteral("[%1] %2=%3").arg(section, key, value);

    try {
        ini.WriteString(section, key, value);
    } catch (const SettingsError &) {
        if (Contents(path) != QByteArray(file.data(), qsizetype(file.size())))
            Fuzz::Broken("a refused write changed the file", detail);
        return 0;
    }
    const QString read = ini.ReadString(section, key, missing);
    if (read != Expected(value))
        Fuzz::Broken("value does not read back", detail + QStringLiteral(" read ") + read);
    if (!sameKey && ini.ReadString(otherSection, otherKey, missing) != otherBefore)
        Fuzz::Broken("another key changed", detail);

    ini.WriteInteger(section, key, number);
    if (ini.ReadInteger(section, key, number == 0 ? 1 : 0) != number)
        Fuzz::Broken("integer does not read back", detail);
    if (!sameKey && ini.ReadString(otherSection, otherKey, missing) != otherBefore)
        Fuzz::Broken("another key changed by an integer", detail);
    return 0;
}
