/*
 * Chooses the reader by the file's first bytes, not its name: the zip signature means a workbook,
 * the old .xls signature is refused, and anything else is read as CSV.
 */
#include "import/StockFile.h"

#include "import/ImportError.h"
#include "import/XlsxSource.h"

#include <QFile>

std::unique_ptr<RowSource> OpenStockFile(const QString &path, TextEncoding encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray start = file.read(8);
    // Closed here; each reader opens the path itself.
    file.close();
    if (start.startsWith("PK\x03\x04")) {
        if (encoding != TextEncoding::Auto)
            throw ImportError(
                QStringLiteral("%1 is a workbook: an encoding applies to CSV files only").arg(path));
        return std::make_unique<XlsxSource>(path);
    }
    if (start.startsWith("\xD0\xCF\x11\xE0"))
        throw ImportError(
            QStringLiteral("%1 is an old Excel file (.xls); save it as .xlsx or CSV").arg(path));
    return std::make_unique<CsvSource>(path, encoding);
}
