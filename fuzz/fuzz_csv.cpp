// CSV stock files: any bytes are read to the end, or refused as a file, without a crash; each cell read
// as a quantity or price gives a number in the column's form or none. The record splitter gives the
// same records again from what it split, written back with every field in quotes.
#include "fuzz/FuzzSupport.h"
#include "fuzz/StockCells.h"
#include "import/CsvParser.h"
#include "import/GbkCodec.h"
#include "import/ImportError.h"
#include "import/StockFile.h"

#include <QBuffer>

namespace {

using Records = std::vector<std::vector<std::string>>;

std::optional<Records> Split(const QByteArray &bytes, char separator)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvParser parser(buffer, separator);
    Records records;
    std::vector<std::string> fields;
    qsizetype count = 0;
    qint64 line = 0;
    try {
        while (parser.Next(fields, count, line))
            records.emplace_back(fields.begin(), fields.begin() + count);
    } catch (const ImportError &) {
        return std::nullopt;
    }
    return records;
}

} // namespace

// The GBK tables are built once, before the first input: under the fuzzer's instrumentation that takes
// longer than one input may.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    GbkCodec::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = Fuzz::ScratchFile("stock.csv");
    Fuzz::WriteFile(path, data, size);
    try {
        const std::unique_ptr<RowSource> source = OpenStockFile(path, TextEncoding::Auto);
        SourceRow row;
        qint64 last = 0;
        while (source->Next(row)) {
            if (row.line <= last) Fuzz::Broken("rows out of order");
            last = row.line;
            Fuzz::CheckCells(row);
        }
    } catch (const ImportError &) {
    }

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char separator : {',', ';', '\t'}) {
        const std::optional<Records> records = Split(bytes, separator);
        if (!records) continue;
        QByteArray written;
        for (const auto &record : *records) {
            for (size_t i = 0; i < record.size(); ++i) {
                if (i > 0) written += separator;
                written += '"' + QByteArray::fromStdString(record[i]).replace("\"", "\"\"") + '"';
            }
            written += "\r\n";
        }
        const std::optional<Records> again = Split(written, separator);
        if (!again || *again != *records) Fuzz::Broken("records do not split the same once written back");
    }
    return 0;
}
