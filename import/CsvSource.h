#pragma once
#include "import/RowSource.h"

#include <QFile>
#include <memory>
#include <string>

// How the text of a CSV file is encoded; Auto takes UTF-8 when the whole file is valid UTF-8
// (a byte-order mark decides at once) and GBK otherwise.
enum class TextEncoding { Auto, Utf8, Gbk };

class CsvParser;

// A CSV file: comma, semicolon or tab separated (the one that makes the most of the first row's
// cells name stock columns), fields optionally in double quotes ("" for a quote inside), quoted
// fields spanning separators and line breaks. Lines end in CR LF, LF or CR.
class CsvSource : public RowSource {
public:
    CsvSource(const QString &path, TextEncoding encoding);
    ~CsvSource() override;

    bool Next(SourceRow &row) override;
    QString Description() const override;
    QString LineWord() const override { return QStringLiteral("line"); }
    QString ColumnName(int index) const override { return QString::number(index + 1); }
    QString EncodingName() const override;
    qint64 BytesDone() const override;
    qint64 BytesTotal() const override { return m_size; }

    TextEncoding Encoding() const { return m_encoding; }
    char Separator() const { return m_separator; }

private:
    void Decode(const std::string &bytes, SourceCell &cell) const;

    QFile m_file;
    qint64 m_size = 0;
    qint64 m_start = 0; // after the byte-order mark
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_detected = false;
    char m_separator = ',';
    std::unique_ptr<CsvParser> m_parser;
    std::vector<std::string> m_fields;
};

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool IsValidUtf8(const char *data, qsizetype size);
