#include "foundation/untPublic.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

namespace {
QString FoldAscii(QString s)
{
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return s;
}
} // namespace

bool ContainsText(const QString &text, const QString &subText, bool exactCase)
{
    QString t = TrimText(text);
    QString s = TrimText(subText);
    if (t.isEmpty() || s.isEmpty()) return false;
    if (!exactCase) {
        t = FoldAscii(t);
        s = FoldAscii(s);
    }
    return t.contains(s, Qt::CaseSensitive);
}

// GBK is code page 936. Windows converts it itself, whatever the system's code page; elsewhere Qt
// does through ICU. Qt without ICU (its Windows builds) has no "GBK" converter at all, and a
// converter that is not there would encode nothing: that is an error, never an empty text.
namespace {

constexpr unsigned kGbkCodePage = 936;

#ifdef Q_OS_WIN
const wchar_t *Wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The bytes, and whether a character had no GBK form (Windows then writes its default character).
QByteArray EncodeGbk(const QString &text, bool *unmapped)
{
    *unmapped = false;
    if (text.isEmpty()) return {};
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, Wide(text), int(text.size()),
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0) throw std::runtime_error("Windows cannot convert text to code page 936");
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, Wide(text), int(text.size()), bytes.data(), size,
                        nullptr, &usedDefault);
    *unmapped = usedDefault;
    return bytes;
}

QString DecodeGbk(const QByteArray &bytes)
{
    if (bytes.isEmpty()) return {};
    const int size = MultiByteToWideChar(kGbkCodePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (size <= 0) throw std::runtime_error("Windows cannot convert text from code page 936");
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(kGbkCodePage, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), size);
    return text;
}
#else
QByteArray EncodeGbk(const QString &text, bool *unmapped)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) throw std::runtime_error("this Qt has no GBK converter (built without ICU)");
    QByteArray bytes = encoder.encode(text);
    *unmapped = encoder.hasError();
    return bytes;
}

QString DecodeGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    if (!decoder.isValid()) throw std::runtime_error("this Qt has no GBK converter (built without ICU)");
    return decoder.decode(bytes);
}
#endif

} // namespace

QByteArray ToGbk(const QString &text)
{
    bool unmapped = false;
    QByteArray bytes = EncodeGbk(text, &unmapped);
    // A character GBK cannot hold comes back as a substitute, so the round trip differs.
    if (unmapped || FromGbk(bytes) != text) throw std::invalid_argument("text cannot be held in GBK");
    return bytes;
}

QString FromGbk(const QByteArray &bytes)
{
    return DecodeGbk(bytes);
}

bool GbkCanHold(const QString &text)
{
    try {
        ToGbk(text);
        return true;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

int GbkLength(const QString &text)
{
    bool unmapped = false;
    return int(EncodeGbk(text, &unmapped).size());
}

QString LocalComputerName()
{
#ifdef Q_OS_WIN
    // The computer's NetBIOS name, as Windows shows it (not the DNS host name).
    wchar_t name[256] = {};
    DWORD size = 255;
    if (GetComputerNameW(name, &size)) return QString::fromWCharArray(name, int(size));
#endif
    return QSysInfo::machineHostName();
}
