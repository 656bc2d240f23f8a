#pragma once
#include "import/RowSource.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <deque>
#include <memory>
#include <vector>

struct zip;
struct zip_file;

// The first sheet of an Excel workbook (.xlsx), read from the zip archive with libzip and walked
// with Qt's streaming XML reader: the sheet a piece at a time; its shared strings, which any cell
// may point to, held in one block of text.
class XlsxSource : public RowSource {
public:
    explicit XlsxSource(const QString &path);
    ~XlsxSource() override;

    bool Next(SourceRow &row) override;
    QString Description() const override;
    QString LineWord() const override { return QStringLiteral("row"); }
    QString ColumnName(int index) const override;
    QString EncodingName() const override { return QStringLiteral("UTF-8"); }
    qint64 BytesDone() const override { return m_done; }
    qint64 BytesTotal() const override { return m_total; }

    // "A" for 0, "AA" for 26.
    static QString ColumnLetters(int index);

private:
    struct ArchiveCloser {
        void operator()(zip *archive) const;
    };
    struct FileCloser {
        void operator()(zip_file *file) const;
    };

    QByteArray ReadWhole(const QString &name) const;
    std::unique_ptr<zip_file, FileCloser> OpenMember(const QString &name, qint64 *size = nullptr) const;
    void LoadSharedStrings(const QString &name);
    bool Feed();
    void EndCell();
    QString SharedString(qint64 index) const;

    QString m_path;
    std::unique_ptr<zip, ArchiveCloser> m_archive;
    QString m_sheetName;

    // Shared strings: their texts one after another, and where each starts.
    QString m_strings;
    std::vector<qsizetype> m_starts;

    std::unique_ptr<zip_file, FileCloser> m_sheet;
    QXmlStreamReader m_xml;
    qint64 m_done = 0, m_total = 0;
    std::deque<SourceRow> m_ready;

    // The row and cell being read.
    SourceRow m_row;
    qint64 m_lastRow = 0;
    int m_column = -1;
    QString m_cellType;
    QString m_cellText;
    bool m_inRow = false, m_inValue = false, m_inInline = false, m_inPhonetic = false;
};
