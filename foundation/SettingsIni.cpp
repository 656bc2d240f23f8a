#include "foundation/SettingsIni.h"

#include "foundation/SaveFile.h"
#include "foundation/untPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <optional>

namespace {

// One line as it is in the file. Names are found in its decoded text, but a line is written back
// from its own bytes, so bytes that aren't GBK and other line ends survive every write.
struct Line {
    QByteArray bytes; // without the line end
    QByteArray end;   // "\r\n", "\n", or empty for a last line without one
    QString text;     // decoded from GBK and trimmed
};

const QByteArray kLineEnd = "\r\n";

// The file's lines; nothing (and *error) when the file is there but can't be read. A missing
// file has no lines.
std::optional<QList<Line>> ReadLines(const QString &fileName, QString *error)
{
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() && !QFileInfo::exists(fileName)) return QList<Line>{};
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }

    QList<Line> lines;
    for (qsizetype at = 0; at < bytes.size();) {
        Line line;
        const qsizetype newline = bytes.indexOf('\n', at);
        if (newline < 0) {
            line.bytes = bytes.mid(at);
            at = bytes.size();
        } else {
            const qsizetype end = newline > at && bytes[newline - 1] == '\r' ? newline - 1 : newline;
            line.bytes = bytes.mid(at, end - at);
            line.end = bytes.mid(end, newline + 1 - end);
            at = newline + 1;
        }
        line.text = TrimText(FromGbk(line.bytes));
        lines << line;
    }
    return lines;
}

bool IsSection(const QString &text)
{
    return text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'));
}

// "[name]" gives name; anything else an empty string.
QString SectionOf(const QString &text)
{
    return IsSection(text) ? TrimText(text.mid(1, text.size() - 2)) : QString();
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the key's line inside the section, or -1. sectionEnd receives the index after the
// section's last line that isn't blank (or -1 when the section is absent).
int FindKey(const QList<Line> &lines, const QString &section, const QString &key, int *sectionEnd)
{
    bool inSection = false;
    int found = -1;
    if (sectionEnd) *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &text = lines[i].text;
        if (IsSection(text)) {
            if (inSection && sectionEnd) return found;
            inSection = SameName(SectionOf(text), section);
            if (inSection && sectionEnd) *sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq > 0 && found < 0 && SameName(TrimText(text.left(eq)), key)) found = i;
        if (sectionEnd && !text.isEmpty()) *sectionEnd = i + 1;
    }
    return found;
}

// Whether text can stand in a line of the file.
bool FitsOnALine(const QString &text)
{
    return GbkCanHold(text) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

void Insert(QList<Line> &lines, int at, const QByteArray &bytes)
{
    // The line before gets the line end a last line may lack.
    if (at > 0 && lines[at - 1].end.isEmpty()) lines[at - 1].end = kLineEnd;
    lines.insert(at, Line{bytes, kLineEnd, QString()});
}

} // namespace

SettingsIni::SettingsIni(const QString &fileName) : m_fileName(fileName) {}

QString SettingsIni::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto lines = ReadLines(m_fileName, nullptr);
    if (!lines) return defaultValue;
    const int i = FindKey(*lines, TrimText(section), TrimText(key), nullptr);
    if (i < 0) return defaultValue;
    const QString &text = (*lines)[i].text;
    QString value = TrimText(text.mid(text.indexOf(QLatin1Char('=')) + 1));
    // A value wholly in quotes is read without them, as the classic routines do.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

int SettingsIni::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : defaultValue;
}

void SettingsIni::WriteString(const QString &section, const QString &key, const QString &value)
{
    auto refuse = [this](const QString &why) {
        return SettingsError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_fileName, why).toStdString());
    };
    // A key that begins with "[" would make a line that reads as a section when its value ends in "]".
    if (!FitsOnALine(section) || !FitsOnALine(key) || TrimText(key).isEmpty() ||
        key.contains(QLatin1Char('=')) || TrimText(key).startsWith(QLatin1Char('[')))
        throw refuse(QStringLiteral("名称无效"));
    if (!FitsOnALine(value)) throw refuse(QStringLiteral("值无效"));

    // A file that is there but can't be read is left alone: writing would lose all it holds.
    QString error;
    auto lines = ReadLines(m_fileName, &error);
    if (!lines) throw refuse(QStringLiteral("无法读取原有内容（%1）").arg(error));

    // The names as the file's lines are read: trimmed.
    const QString sectionName = TrimText(section), keyName = TrimText(key);
    const QByteArray line = ToGbk(keyName + QLatin1Char('=') + value);
    int sectionEnd = -1;
    const int i = FindKey(*lines, sectionName, keyName, &sectionEnd);
    if (i >= 0) {
        (*lines)[i].bytes = line;
    } else if (sectionEnd >= 0) {
        Insert(*lines, sectionEnd, line);
    } else {
        if (!lines->isEmpty() && !lines->last().text.isEmpty()) Insert(*lines, lines->size(), QByteArray());
        Insert(*lines, lines->size(), ToGbk(QLatin1Char('[') + sectionName + QLatin1Char(']')));
        Insert(*lines, lines->size(), line);
    }

    QByteArray bytes;
    for (const Line &l : *lines)
        bytes += l.bytes + l.end;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile file(m_fileName);
    if (!SaveWhole(file, bytes)) throw refuse(file.errorString());
}

void SettingsIni::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}
