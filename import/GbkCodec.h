#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// GBK (code page 936) by table: the same answers as ToGbk/FromGbk in foundation/untPublic.h, built
// from them once, at a cost per character small enough for a million rows of stock.
class GbkCodec {
public:
    static const GbkCodec &Instance();

    // The bytes the text takes in GBK, or -1 when GBK cannot hold it; then *bad (if given) is the
    // index of the first character it cannot hold.
    int Width(QStringView text, qsizetype *bad = nullptr) const;
    // Decodes GBK bytes; false when they are not valid GBK (out is then unspecified).
    bool Decode(QByteArrayView bytes, QString &out) const;

private:
    GbkCodec();
    // Bytes per BMP character: 1 or 2, 0 when GBK cannot hold it.
    std::vector<unsigned char> m_width;
    // Character of each double-byte code (lead * 256 + trail), 0 for none; of each single byte >= 0x80.
    std::vector<char16_t> m_double;
    std::array<char16_t, 128> m_high{};
};
