#pragma once
#include <QString>
#include <stdexcept>

// A stock file the import cannot use as a whole (unreadable, no header, broken quoting, not a
// workbook), or a merchant it cannot import for. Problems of single rows are not errors: the import
// reports them.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
