#include "import/GbkCodec.h"

#include "foundation/untPublic.h"

namespace {

constexpr char16_t kNone = 0;

} // namespace

const GbkCodec &GbkCodec::Instance()
{
    static const GbkCodec codec;
    return codec;
}

// Built from the converter the rest of the program uses, so both always agree: every BMP character
// encoded alone (GBK is stateless, so a text's bytes are its characters' bytes in turn), every byte
// pair decoded alone.
GbkCodec::GbkCodec() : m_width(0x10000, 0), m_double(0x10000, kNone)
{
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0x80) {
            m_width[c] = 1;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) continue; // a surrogate: a character beyond the BMP
        const QString one(1, QChar(char16_t(c)));
        if (!GbkCanHold(one)) continue;
        const QByteArray bytes = ToGbk(one);
        m_width[c] = static_cast<unsigned char>(bytes.size());
        if (bytes.size() == 2)
            m_double[(static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1])] =
                char16_t(c);
        else if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)
            m_high[static_cast<unsigned char>(bytes[0]) - 0x80] = char16_t(c);
    }
}

int GbkCodec::Width(QStringView text, qsizetype *bad) const
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char w = m_width[text[i].unicode()];
        if (w == 0) {
            if (bad) *bad = i;
            return -1;
        }
        width += w;
    }
    return width;
}

bool GbkCodec::Decode(QByteArrayView bytes, QString &out) const
{
    out.resize(bytes.size()); // never more characters than bytes
    QChar *to = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char16_t c = b;
        if (b >= 0x80) {
            c = m_high[b - 0x80];
            if (c == kNone) {
                if (i + 1 >= bytes.size()) return false;
                c = m_double[(b << 8) | static_cast<unsigned char>(bytes[++i])];
                if (c == kNone) return false;
            }
        }
        to[n++] = QChar(c);
    }
    out.truncate(n);
    return true;
}
