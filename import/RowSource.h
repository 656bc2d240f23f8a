#pragma once
#include <QString>
#include <QtGlobal>
#include <vector>

// One cell of a stock file as its reader found it.
struct SourceCell {
    enum class Kind {
        Text,       // text as the file holds it
        Number,     // a workbook's numeric cell; number holds it, text its shortest decimal form
        Undecodable // bytes that are not valid in the file's encoding; text is empty
    };
    Kind kind = Kind::Text;
    QString text;
    double number = 0;
};

// One row of a stock file: the line (CSV) or sheet row (workbook) where it starts, and its cells by
// column position.
struct SourceRow {
    qint64 line = 0;
    std::vector<SourceCell> cells;
};

// A stock file read row by row, never held whole. Readers throw ImportError for a file they cannot
// read on; what a single cell holds is the checks' business.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row, the header first; false at the end of the file.
    virtual bool Next(SourceRow &row) = 0;
    // How the file was read, for the summary: "CSV, UTF-8, comma-separated".
    virtual QString Description() const = 0;
    // "line" (CSV) or "row" (sheet), and a column's name in the file's terms: "3" or "C".
    virtual QString LineWord() const = 0;
    virtual QString ColumnName(int index) const = 0;
    // The encoding of the file's text, named in the report of an undecodable cell.
    virtual QString EncodingName() const = 0;
    // Progress through the file, in bytes of what the reader walks.
    virtual qint64 BytesDone() const = 0;
    virtual qint64 BytesTotal() const = 0;
};
