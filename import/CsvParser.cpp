/*
 * Splits CSV bytes into records with a small state machine, reading the device through a buffer
 * that Fill refills a megabyte at a time. State that must outlive one record lives in members: the
 * buffer position, the running line count, and whether the last byte was a CR. Because of that
 * last flag, a CR LF split across a refill or between two records still counts as one line end.
 * Next reuses the caller's field strings, growing the vector only when a record has more fields
 * than any record before it.
 */
#include "import/CsvParser.h"

#include "import/ImportError.h"

namespace {

constexpr qint64 kPiece = 1 << 20;
// No column holds more than 255 GBK bytes; a field this long is a quote left open.
constexpr size_t kMaxField = 1 << 20;
// The 16384th separator in one record throws, so a record has at most this many fields.
constexpr qsizetype kMaxFields = 16384; // the columns a worksheet may have

} // namespace

CsvParser::CsvParser(QIODevice &device, char separator) : m_device(device), m_separator(separator) {}

bool CsvParser::Fill()
{
    // Counting the consumed buffer before replacing it keeps BytesDone equal to the file offset of
    // m_pos.
    m_done += m_buffer.size();
    m_buffer.resize(kPiece);
    const qint64 n = m_device.read(m_buffer.data(), kPiece);
    if (n < 0) throw ImportError(QStringLiteral("cannot read the file: %1").arg(m_device.errorString()));
    m_buffer.resize(n);
    m_pos = 0;
    return n > 0;
}

bool CsvParser::Next(std::vector<std::string> &fields, qsizetype &count, qint64 &line)
{
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen };
    State state = State::FieldStart;
    bool started = false;
    qint64 quoteLine = 0;
    count = 0;
    line = m_line;
    // Only fields[0..count) belong to this record; later strings are left over from earlier
    // records.
    auto field = [&]() -> std::string & {
        if (count == qsizetype(fields.size())) fields.emplace_back();
        return fields[count];
    };
    field().clear();
    auto endField = [&] {
        if (++count >= kMaxFields)
            throw ImportError(QStringLiteral("line %1: more than %2 fields").arg(line).arg(kMaxFields));
        field().clear();
    };
    for (;;) {
        // A last record without a line break is still returned; nothing after the final break
        // means the end.
        if (m_pos == m_buffer.size() && !Fill()) {
            if (state == State::Quoted)
                throw ImportError(QStringLiteral("line %1: a quoted field is never closed (a \" is missing)")
                                      .arg(quoteLine));
            if (!started) return false;
            ++count;
            return true;
        }
        const char c = m_buffer[m_pos++];
        const bool lfAfterCr = m_afterCr && c == '\n';
        m_afterCr = c == '\r';
        if (state == State::Quoted) {
            if (c == '"') {
                state = State::QuoteSeen;
                continue;
            }
            if (c == '\r' || (c == '\n' && !lfAfterCr)) ++m_line;
            std::string &f = field();
            f.push_back(c);
            if (f.size() > kMaxField)
                throw ImportError(QStringLiteral("line %1: a quoted field runs on for more than a megabyte "
                                                 "(a \" is missing)")
                                      .arg(quoteLine));
            continue;
        }
        // An empty line gives a record of one empty field.
        if (c == '\r' || c == '\n') {
            if (lfAfterCr && !started) continue; // the second half of the last record's CR LF
            ++m_line;
            ++count;
            return true;
        }
        started = true;
        if (c == m_separator) {
            endField();
            state = State::FieldStart;
        } else if (c == '"' && state == State::FieldStart) {
            state = State::Quoted;
            quoteLine = m_line;
        } else if (c == '"' && state == State::QuoteSeen) {
            field().push_back('"');
            state = State::Quoted;
        } else {
            // Text after a closing quote is kept, as spreadsheet programs read it.
            std::string &f = field();
            f.push_back(c);
            if (f.size() > kMaxField)
                throw ImportError(QStringLiteral("line %1: a field longer than a megabyte").arg(line));
            state = State::Unquoted;
        }
    }
}
