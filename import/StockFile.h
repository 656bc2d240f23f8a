#pragma once
#include "import/CsvSource.h"
#include "import/RowSource.h"

#include <memory>

// Opens a stock file by what it holds, whatever its name: an Excel workbook (a zip archive) or CSV
// text. Throws ImportError for a file it cannot read, and for an old binary Excel file or UTF-16 text,
// which it names. An encoding other than Auto applies to CSV only.
std::unique_ptr<RowSource> OpenStockFile(const QString &path, TextEncoding encoding);
