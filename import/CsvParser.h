#pragma once
#include <QByteArray>
#include <QIODevice>
#include <string>
#include <vector>

// Splits CSV bytes into records and fields, reading the device a piece at a time. Works on bytes:
// separators, quotes and line ends are ASCII, and neither UTF-8 nor GBK uses those byte values
// inside a character.
class CsvParser {
public:
    CsvParser(QIODevice &device, char separator);

    // The next record into fields[0..count); line is the line it starts on (1 for the file's first).
    // False at the end. Throws ImportError for a quoted field never closed, or one too long to be
    // anything but a quote left open.
    bool Next(std::vector<std::string> &fields, qsizetype &count, qint64 &line);
    qint64 BytesDone() const { return m_done + m_pos; }

private:
    bool Fill();

    QIODevice &m_device;
    char m_separator;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_done = 0; // bytes before the buffer
    qint64 m_line = 1;
    bool m_afterCr = false;
};
