/*
 * Supplies the shared pieces the export writers use. Table wraps the model: it fetches all rows up
 * front, keeps the non-skipped columns with their headers and amount flags, and classifies each
 * cell when it is read as text, integer, number or amount. Amounts are held as whole fen through
 * parseFen, amountFen and formatFen. displayWidth and isPlainNumber measure and test cell text,
 * and appendXml escapes text for XML parts. ChunkWriter batches output into writes of about a
 * megabyte and keeps the reason of the first failed write. keepGoing asks the progress callback
 * every 256 rows and remembers a cancellation.
 */
#include "exporttable.h"

#include <QAbstractItemModel>
#include <QFileDevice>

#include <cerrno>
#include <cmath>
#include <optional>

namespace lirvane::Export::detail {

namespace {

// Excel keeps 15 significant digits; a longer whole number (an id card or account number
// held as an integer) would come back altered, so it is written as text.
constexpr double kLargestExactInteger = 999999999999999.0;
// Amounts up to 10^13 yuan keep every fen in a double.
constexpr qint64 kAmountDigitsLimit = 10000000000000; // yuan

// Only ASCII 0–9. QChar::isDigit would also accept digits from other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A plain decimal in yuan, rounded half away from zero to fen.
std::optional<qint64> parseFen(QStringView text)
{
    // Allows surrounding whitespace and one leading sign; anything other than digits and one point
    // fails. Only the first three decimals count. For example, "12.345" gives 1200 + 30 + 4 + 1 =
    // 1235 fen, and "1.2349" gives 123 fen, because its third decimal is 4.
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    qint64 whole = 0;
    int fraction[3] = {0, 0, 0};
    int fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (const QChar c : text) {
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (!isAsciiDigit(c))
            return std::nullopt;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        if (point) {
            if (fractionDigits < 3)
                fraction[fractionDigits] = digit;
            ++fractionDigits;
        } else {
            whole = whole * 10 + digit;
            // Checked on every digit, so whole * 100 stays far below qint64 overflow; 10^13 yuan
            // or more fails.
            if (whole >= kAmountDigitsLimit)
                return std::nullopt;
        }
    }
    // A sign alone, a lone "." or an empty text has no digit and fails.
    if (!anyDigit)
        return std::nullopt;
    // The magnitude is rounded before the sign is applied, which gives half away from zero:
    // "-0.005" gives -1 fen.
    const qint64 fen = whole * 100 + fraction[0] * 10 + fraction[1] + (fraction[2] >= 5 ? 1 : 0);
    return negative ? -fen : fen;
}

QString formatFen(qint64 fen)
{
    // Subtracting in unsigned arithmetic gives the magnitude even for the most negative qint64,
    // where negation would overflow. For example, -5 gives "0.05" and then "-0.05"; 123456 gives
    // "1234.56".
    const quint64 magnitude = fen < 0 ? quint64(0) - quint64(fen) : quint64(fen);
    const quint64 cents = magnitude % 100;
    QString text = QString::number(magnitude / 100) + QLatin1Char('.')
                   + QLatin1Char(char('0' + cents / 10)) + QLatin1Char(char('0' + cents % 10));
    if (fen < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

enum class NumberType { None, Signed, Unsigned, Floating };

// Decides by the variant's stored type, not its content, so a QString holding "12" is None.
NumberType numberType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return NumberType::Signed;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return NumberType::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberType::Floating;
    default:
        return NumberType::None;
    }
}

// Integers are taken as whole yuan, and floats are rounded to fen with llround (2.5 gives 250).
// Any other type goes through its string form and parseFen. A magnitude of 10^13 yuan or more
// gives nothing, and the caller then treats the cell as ordinary.
std::optional<qint64> amountFen(const QVariant &value)
{
    switch (numberType(value)) {
    case NumberType::Signed: {
        const qlonglong yuan = value.toLongLong();
        if (yuan <= -kAmountDigitsLimit || yuan >= kAmountDigitsLimit)
            return std::nullopt;
        return qint64(yuan) * 100;
    }
    case NumberType::Unsigned: {
        const qulonglong yuan = value.toULongLong();
        if (yuan >= quint64(kAmountDigitsLimit))
            return std::nullopt;
        // Below the limit, the cast to qint64 cannot change the value.
        return qint64(yuan) * 100;
    }
    case NumberType::Floating: {
        const double yuan = value.toDouble();
        if (!std::isfinite(yuan) || std::fabs(yuan) >= double(kAmountDigitsLimit))
            return std::nullopt;
        return qint64(std::llround(yuan * 100));
    }
    case NumberType::None:
        break;
    }
    return parseFen(value.toString());
}

// East Asian wide and full-width characters (CJK, Hangul, full-width forms, emoji).
bool isWide(char32_t c)
{
    // The first test is a lower bound, so ASCII and Latin text returns after one comparison.
    return c >= 0x1100
           && (c <= 0x115F || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
               || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
               || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
               || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
               || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD));
}

} // namespace

Table::Table(const QAbstractItemModel &model, const Options &options)
    : m_model(model)
{
    // A lazily loading model (QSqlQueryModel) holds only its first rows until asked; the
    // export wants them all. Fetching loads rows, it changes no data.
    auto &loading = const_cast<QAbstractItemModel &>(model);
    // Stops as soon as fetchMore adds no row, so a model that keeps reporting canFetchMore cannot
    // loop forever.
    while (loading.canFetchMore({})) {
        const int before = loading.rowCount();
        loading.fetchMore({});
        if (loading.rowCount() == before)
            break;
    }
    // Counted once, after fetching; rows added to the model later are not exported.
    m_rowCount = model.rowCount();
    m_progress = options.progress;
    // Exported column i is model column m_columns[i]. m_amount and m_headers are parallel lists
    // with the same index. Only contains is used, so duplicates in skipColumns or amountColumns
    // change nothing.
    for (int c = 0, n = model.columnCount(); c < n; ++c) {
        if (options.skipColumns.contains(c))
            continue;
        m_columns.append(c);
        m_amount.append(options.amountColumns.contains(c));
        m_headers.append(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }
}

void Table::read(int row, int column, Cell &cell) const
{
    // The Cell is reused between reads: text and kind are set on every path, but number is left
    // over from the previous cell when the kind is Text.
    const QModelIndex index = m_model.index(row, m_columns.at(column));
    const QVariant edit = m_model.data(index, Qt::EditRole);
    // In an amount column the edit value is used, or the display value when the edit value is
    // invalid. If it yields fen, the cell becomes an Amount; otherwise it falls through to the
    // ordinary classification.
    if (m_amount.at(column)) {
        const QVariant &value = edit.isValid() ? edit : m_model.data(index, Qt::DisplayRole);
        if (const auto fen = amountFen(value)) {
            cell.kind = Cell::Amount;
            cell.number = double(*fen) / 100;
            cell.text = formatFen(*fen);
            return;
        }
    }
    const QVariant display = m_model.data(index, Qt::DisplayRole);
    // The display text is kept even for numeric cells, so the text formats write what the view
    // shows.
    cell.text = display.isValid() ? display.toString() : edit.toString();
    cell.kind = Cell::Text;
    switch (numberType(edit)) {
    case NumberType::Signed:
    case NumberType::Unsigned:
        cell.number = edit.toDouble();
        // An integer of more than 15 digits, such as 123456789012345678, stays Text, so the
        // spreadsheet receives its exact digits.
        if (std::fabs(cell.number) <= kLargestExactInteger)
            cell.kind = Cell::Integer;
        break;
    case NumberType::Floating:
        cell.number = edit.toDouble();
        // NaN and the infinities stay Text.
        if (std::isfinite(cell.number))
            cell.kind = Cell::Number;
        break;
    case NumberType::None:
        break;
    }
}

bool Table::keepGoing(int row) const
{
    // The callback is asked only on rows 0, 256, 512 and so on, so row 0 is always checked. Once
    // it returns false, m_cancelled stays set, and the callback is never called again.
    if (m_progress && !m_cancelled && row % 256 == 0)
        m_cancelled = !m_progress(row, m_rowCount);
    return !m_cancelled;
}

QString cancelledReason()
{
    return QStringLiteral("导出已取消");
}

// A surrogate pair is joined first, so a wide character outside the BMP counts 2 once. Control
// characters other than a line feed count 0. For example, "ab\n中文" gives max(2, 4) = 4.
int displayWidth(QStringView text)
{
    int widest = 0;
    int line = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if (c >= 0x20) {
            line += isWide(c) ? 2 : 1;
        }
    }
    return std::max(widest, line);
}

// Digits with at most one point after an optional sign. "1e5", "1,000", "" and "-" are not plain
// numbers.
bool isPlainNumber(QStringView text)
{
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        text = text.mid(1);
    bool point = false;
    bool anyDigit = false;
    for (const QChar c : text) {
        if (c == u'.' && !point)
            point = true;
        else if (isAsciiDigit(c))
            anyDigit = true;
        else
            return false;
    }
    return anyDigit;
}

// Works on the UTF-8 bytes and copies each run of unchanged bytes in one append. The bytes of a
// multibyte sequence are all 0x80 or above and pass through. The exceptions are EF BF BE and EF BF
// BF, which are dropped as three bytes.
void appendXml(QByteArray &out, QStringView text, XmlText mode)
{
    static constexpr char kWordBreak[] = "</w:t><w:br/><w:t xml:space=\"preserve\">";
    static constexpr char kWordTab[] = "</w:t><w:tab/><w:t xml:space=\"preserve\">";
    const bool word = mode == XmlText::WordRuns;

    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const char *const end = p + utf8.size();
    const char *run = p;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const char *replacement = nullptr;
        int length = 1;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\n':
            // In Plain mode a line feed, a tab or a carriage return stays in the run.
            if (!word)
                continue;
            replacement = kWordBreak;
            break;
        case '\t':
            if (!word)
                continue;
            replacement = kWordTab;
            break;
        case '\r':
            if (!word)
                continue;
            replacement = ""; // the line feed that follows makes the break
            break;
        case 0xEF:
            // U+FFFE and U+FFFF are not XML characters.
            if (end - p < 3 || static_cast<unsigned char>(p[1]) != 0xBF
                || (static_cast<unsigned char>(p[2]) & 0xFE) != 0xBE)
                continue;
            replacement = "";
            length = 3;
            break;
        default:
            // Every byte from 0x20 up, including all UTF-8 lead and continuation bytes, stays in
            // the current run.
            if (c >= 0x20)
                continue;
            replacement = ""; // other control characters are not XML characters
            break;
        }
        // Writes the pending run, then the replacement. It then steps past the rest of a
        // three-byte match, so the next run starts after it.
        out.append(run, p - run);
        out.append(replacement);
        p += length - 1;
        run = p + 1;
    }
    out.append(run, end - run);
}

ChunkWriter::ChunkWriter(QIODevice &device)
    : m_device(device)
{
    // Leaves a quarter of a chunk of headroom, so a row appended when the buffer is near 1 MiB
    // usually needs no reallocation.
    m_buffer.reserve(kChunk + kChunk / 4);
}

bool ChunkWriter::maybeFlush()
{
    // Below one chunk nothing is written and the earlier status is returned.
    return m_buffer.size() < kChunk ? m_ok : flush();
}

bool ChunkWriter::flush()
{
    if (m_ok && !m_buffer.isEmpty()) {
        // Cleared first, so a value left over from earlier calls is not reported as the cause of
        // this write.
        errno = 0;
        m_ok = m_device.write(m_buffer) == m_buffer.size();
        // A file device reports a failed write as "Unknown error"; the system says why.
        const int code = errno;
        if (!m_ok)
            m_error = qobject_cast<QFileDevice *>(&m_device) && code != 0 ? qt_error_string(code)
                                                                          : m_device.errorString();
    }
    // The buffer is also emptied after a failure, so output that follows the first error is
    // discarded instead of piling up.
    m_buffer.resize(0); // keeps the capacity
    return m_ok;
}

QString ChunkWriter::errorString() const
{
    return m_error;
}

} // namespace lirvane::Export::detail
