// Excel workbooks: any bytes are read to the end, or refused as a file, without a crash or a
// memory use out of proportion to the file; each cell read as a quantity or price gives a number in
// the column's form or none.
#include "fuzz/FuzzSupport.h"
#include "fuzz/StockCells.h"
#include "import/ImportError.h"
#include "import/XlsxSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = Fuzz::ScratchFile("stock.xlsx");
    Fuzz::WriteFile(path, data, size);
    try {
        XlsxSource source(path);
        SourceRow row;
        qint64 last = 0;
        while (source.Next(row)) {
            if (row.line <= last) Fuzz::Broken("rows out of order");
            last = row.line;
            Fuzz::CheckCells(row);
        }
    } catch (const ImportError &) {
    }
    return 0;
}
