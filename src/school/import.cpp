/*
 * Reads a spreadsheet file (.xlsx, .ods or .csv) into a grid of text cells, turns that grid into a
 * plan of students or charge items to add, and applies the plan in one database transaction.
 * readSpreadsheet hands the bytes to orcus through Factory, which keeps only the first sheet's
 * cells as text through Sheet, SharedStrings and Formula. For .xlsx, readSheetXml then reads the
 * first worksheet's XML again with libzip and QXmlStreamReader and overwrites each cell it can
 * read. A cell that cannot be read carries a U+FFFF marker from the readers to plan(), which
 * refuses its row. apply inserts the planned rows and an audit entry, and commits only if the
 * progress callback never asks to stop.
 */
#include "import.h"

#include "audit.h"
#include "database.h"
#include "ini.h"
#include "lists.h"
#include "masterdata.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QTime>
#include <QXmlStreamReader>

#include <zip.h>

#include <orcus/format_detection.hpp>
#include <orcus/orcus_csv.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lirvane::Import {

namespace {

namespace ss = orcus::spreadsheet;

// A spreadsheet too large for a school's lists is refused before it fills the memory.
constexpr int kMaxRows = 1000000;
// Sheet::put and putCell drop any cell at or beyond row kMaxRows or column kMaxColumns. Resolver
// accepts references up to several times these limits before it throws, so such a cell resolves
// without failing the read and is then discarded.
constexpr int kMaxColumns = 256;

// The length is passed explicitly because a std::string_view need not end in a null byte.
QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A cell whose value cannot be read (an error such as #N/A, a formula saved without its
// result) is marked with U+FFFF, which no XML text can hold, before the reason; plan()
// refuses its row rather than add it with the value left out.
constexpr char16_t kUnreadable = 0xFFFF;

// The reason follows the marker directly, so plan() detects it with startsWith and recovers the
// reason with mid(1).
QString unreadable(const QString &why)
{
    return QChar(kUnreadable) + why;
}

// NaN and infinity give an empty string. 13800000001.0 gives "13800000001" and 2.5 gives "2.5".
// The bound of 1e15 keeps the qint64 cast in range and the value exact, so 1e15 itself goes to the
// 'g' form, "1e+15".
QString numberText(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Whole numbers (telephone numbers, student numbers) are written without a point or
    // an exponent; others in their shortest exact form.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// The string table orcus fills while reading. The index each call returns is what
// Sheet::set_string later receives, so indices must stay stable. add() reuses the index of an
// equal string, while append() always makes a new one. Rich-text runs are joined in m_segments
// until commit_segments stores them as one string. All formatting calls are ignored.
class SharedStrings : public ss::iface::import_shared_strings
{
public:
    size_t append(std::string_view s) override
    {
        m_strings.push_back(std::string(s));
        return m_strings.size() - 1;
    }
    // Adding "Class 1" twice returns the same index both times, because the map is checked before
    // appending.
    size_t add(std::string_view s) override
    {
        const auto it = m_index.find(std::string(s));
        if (it != m_index.end())
            return it->second;
        const size_t i = append(s);
        m_index.emplace(std::string(s), i);
        return i;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    // Runs are concatenated as they arrive. Formatting between them is dropped, so "Li " and
    // "Ming" become "Li Ming".
    void append_segment(std::string_view s) override { m_segments.append(s); }
    // The joined text is stored through append() and not entered in m_index. A later equal plain
    // string therefore gets a new index. The buffer is cleared so the next rich string starts
    // empty.
    size_t commit_segments() override
    {
        const size_t i = append(m_segments);
        m_segments.clear();
        return i;
    }

    // An index outside the table yields an empty cell rather than an exception.
    QString text(size_t i) const { return i < m_strings.size() ? fromUtf8(m_strings[i]) : QString(); }

private:
    std::vector<std::string> m_strings;
    std::map<std::string, size_t> m_index;
    std::string m_segments;
};

// Formula::commit writes into a Sheet, so Sheet is declared here and commit is defined after Sheet
// is complete.
class Sheet;

// The cached result of a formula cell.
class Formula : public ss::iface::import_formula
{
public:
    // The sheet pointer is the owning Sheet, which holds this Formula as a member, so the two live
    // and die together.
    explicit Formula(Sheet *sheet) : m_sheet(sheet) {}
    // The value is cleared for each new cell, so a formula whose result setter is never called
    // commits an empty string rather than the previous cell's result.
    void set_position(ss::row_t row, ss::col_t col) override
    {
        m_row = row;
        m_col = col;
        m_value.clear();
    }
    // The formula text is ignored; only the cached result reaches the grid.
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override { m_value = fromUtf8(value); }
    // Numeric results go through numberText, like plain number cells, so a formula giving a phone
    // number shows no point or exponent.
    void set_result_value(double value) override { m_value = numberText(value); }
    void set_result_bool(bool value) override { m_value = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    void set_result_empty() override { m_value.clear(); }
    // Goes through Sheet::put, so the same keep flag and size limits apply to formula results.
    void commit() override;

private:
    Sheet *m_sheet;
    ss::row_t m_row = 0;
    ss::col_t m_col = 0;
    QString m_value;
};

// One sheet's cells as rows of text. Only the sheet created with keep set stores anything: for the
// others put() returns at once and get_formula hands out no formula object. Cell formats are
// ignored, so numbers arrive bare. For .xlsx, readSheetXml later restores dates and padded digits
// from the styles.
class Sheet : public ss::iface::import_sheet
{
public:
    Sheet(const SharedStrings *strings, bool keep) : m_strings(strings), m_keep(keep), m_formula(this) {}

    ss::iface::import_formula *get_formula() override { return m_keep ? &m_formula : nullptr; }

    // Used for text whose type orcus leaves to the sheet, such as CSV fields; it is stored exactly
    // as given.
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override { put(row, col, fromUtf8(s)); }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        put(row, col, m_strings->text(sindex));
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override { put(row, col, numberText(value)); }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        put(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    // A value at midnight with under one second gives just "yyyy-MM-dd". A value at 8:30 adds "
    // 08:30:00". Fractional seconds are truncated by the int cast.
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        QString text = QDate(year, month, day).toString(QStringLiteral("yyyy-MM-dd"));
        if (hour || minute || second >= 1)
            text += QTime(hour, minute, int(second)).toString(QStringLiteral(" HH:mm:ss"));
        put(row, col, text);
    }
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    // Copies the value at (row, col) into the `size` rows below it. With row 2 and size 3, rows 3,
    // 4 and 5 receive row 2's text.
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override
    {
        const QString v = value(row, col);
        for (ss::row_t r = 1; r <= size; ++r)
            put(row + r, col, v);
    }
    // Orcus is told the sheet has exactly the limits that put() enforces.
    ss::range_size_t get_sheet_size() const override { return {kMaxRows, kMaxColumns}; }

    // Rows and columns grow only as far as needed, so rows are ragged: the first put at (4, 2) on
    // an empty sheet gives five rows, four of them empty lists and the last holding three entries.
    // A second put to the same cell replaces the first.
    void put(ss::row_t row, ss::col_t col, const QString &text)
    {
        if (!m_keep || row < 0 || col < 0 || row >= kMaxRows || col >= kMaxColumns)
            return;
        if (m_rows.size() <= row)
            m_rows.resize(row + 1);
        QStringList &r = m_rows[row];
        if (r.size() <= col)
            r.resize(col + 1);
        r[col] = text;
    }
    // A row or column never written reads as an empty string.
    QString value(ss::row_t row, ss::col_t col) const
    {
        return row >= 0 && row < m_rows.size() ? m_rows.at(row).value(col) : QString();
    }
    // Moves the rows out and leaves this sheet empty, so only the first call returns the cells.
    Cells takeRows() { return std::move(m_rows); }

private:
    const SharedStrings *m_strings;
    // Set only for the first sheet appended; see Factory::append_sheet.
    bool m_keep;
    // Holds a pointer back to this Sheet, so a Sheet is created once and never copied or moved
    // (Factory keeps them behind unique_ptr).
    Formula m_formula;
    Cells m_rows;
};

void Formula::commit()
{
    m_sheet->put(m_row, m_col, m_value);
}

// Cell references of the A1 kind ("B3", "$B$3", "Sheet1!B3:C4"), which the readers
// resolve for ranges such as merged cells; the sheet part is not needed here.
class Resolver : public ss::iface::import_reference_resolver
{
public:
    // "Sheet1!$B$3" is cut to "$B$3", giving column B = 2 and row 3, which return as zero-based
    // column 1 and row 2. Letters are matched case-insensitively through `| 0x20`, and "AA" counts
    // 1 × 26 + 1 = 27. The sheet index is always 0. Any malformed text throws
    // std::invalid_argument, which readSheetXml catches.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        const size_t bang = address.rfind('!');
        if (bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        ss::src_address_t a{0, 0, 0};
        ss::col_t col = 0;
        ss::row_t row = 0;
        size_t i = 0;
        auto skipDollar = [&] {
            if (i < address.size() && address[i] == '$')
                ++i;
        };
        skipDollar();
        const size_t letters = i;
        while (i < address.size() && ((address[i] >= 'A' && address[i] <= 'Z') || (address[i] >= 'a' && address[i] <= 'z'))) {
            col = col * 26 + ((address[i] | 0x20) - 'a' + 1);
            // Stops accumulating once the column passes 16384 (kMaxColumns × 64), so a long run of
            // letters cannot overflow.
            if (col > kMaxColumns * 64)
                throw std::invalid_argument("column out of range");
            ++i;
        }
        skipDollar();
        const size_t digits = i;
        while (i < address.size() && address[i] >= '0' && address[i] <= '9') {
            row = row * 10 + (address[i] - '0');
            // The row limit is 4,000,000 (kMaxRows × 4). A row below it but at or past kMaxRows
            // still resolves and is dropped later by put().
            if (row > kMaxRows * 4)
                throw std::invalid_argument("row out of range");
            ++i;
        }
        // This refuses text with no letters or no digits, a '$' out of place, trailing characters,
        // or a zero row such as "A0".
        if (i == letters || i == digits || digits == letters || i != address.size() || col == 0 || row == 0)
            throw std::invalid_argument("not a cell address");
        a.column = col - 1;
        a.row = row - 1;
        return a;
    }
    // "B3:C4" gives {(row 2, col 1), (row 3, col 2)}. A single address becomes a one-cell range.
    // Only the first colon splits, so a second colon makes the right half throw.
    ss::src_range_t resolve_range(std::string_view range) override
    {
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const ss::src_address_t a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// Collects the first sheet; later sheets are read and dropped.
class Factory : public ss::iface::import_factory
{
public:
    // The same resolver serves every reference context.
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_resolver;
    }
    ss::iface::import_shared_strings *get_shared_strings() override { return &m_strings; }
    // Only the sheet appended while the list is still empty keeps cells, so the first sheet in
    // reading order is the one collected. m_names runs parallel to m_sheets.
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        m_sheets.push_back(std::make_unique<Sheet>(&m_strings, m_sheets.empty()));
        m_names.emplace_back(name);
        Q_UNUSED(index)
        return m_sheets.back().get();
    }
    // Linear search in order of appending; with duplicate names the first match wins.
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return m_sheets[i].get();
        return nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {}

    // An archive with no sheet gives an empty grid rather than an error.
    Cells firstSheet() { return m_sheets.empty() ? Cells() : m_sheets.front()->takeRows(); }

private:
    SharedStrings m_strings;
    Resolver m_resolver;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    std::vector<std::string> m_names;
};

// The named member of a zip archive held in memory, or nothing.
std::optional<QByteArray> zipMember(const QByteArray &archive, const char *name)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source)
        return std::nullopt;
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::optional<QByteArray> out;
    zip_stat_t st;
    zip_file_t *file = nullptr;
    // The size must be valid and below 1 << 30 before anything is allocated, and the member is
    // opened only after the stat succeeds.
    if (zip_stat(zip, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size < (zip_uint64_t(1) << 30)
        && (file = zip_fopen(zip, name, 0))) {
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        if (zip_fread(file, bytes.data(), st.size) == zip_int64_t(st.size))
            out = bytes;
        zip_fclose(file);
    }
    zip_close(zip);
    return out;
}

// The value of attribute `name` whatever its namespace prefix.
QString attribute(const QXmlStreamReader &xml, QLatin1String name)
{
    // Only the local name is compared, so "r:id" matches "id". The first attribute with that local
    // name is returned. A missing attribute gives an empty string.
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == name)
            return a.value().toString();
    return QString();
}

// The text of a string item (<si> or <is>): its <t> elements, rich-text runs included,
// without the phonetic guide (<rPh>) that Japanese and Chinese spreadsheets may add.
QString stringItem(QXmlStreamReader &xml)
{
    // The reader must stand on the item's start element; its name is copied because the view from
    // name() is no longer valid after readNext().
    const QStringView end = xml.name();
    const QString endName = end.toString();
    QString text;
    // Counts open <rPh> elements so the <t> inside a phonetic guide is skipped. readElementText
    // consumes each <t> through its end tag, so loop resumes after it. Example: runs "Li " and
    // "Ming" plus an rPh give "Li Ming".
    int skip = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh"))
                ++skip;
            else if (xml.name() == QLatin1String("t") && skip == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --skip;
            else if (xml.name() == endName)
                break;
        }
    }
    return text;
}

// How a number cell's style shows it.
enum class Shown { Number, Date, DateTime, Time, Padded };

struct NumberStyle
{
    Shown shown = Shown::Number;
    int width = 0; // Padded: the digits a format such as "0000" shows
};

// The number styles of the workbook's cell formats (cellXfs), by index.
QList<NumberStyle> numberStyles(const QByteArray &styles)
{
    QHash<int, QString> custom;
    QList<int> formatOf;
    QXmlStreamReader xml(styles);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt"))
                custom.insert(attribute(xml, QLatin1String("numFmtId")).toInt(),
                              attribute(xml, QLatin1String("formatCode")));
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf"))
                formatOf.append(attribute(xml, QLatin1String("numFmtId")).toInt());
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    QList<NumberStyle> out;
    for (const int id : std::as_const(formatOf)) {
        NumberStyle st;
        // The built-in format ids listed here are taken as dates, id 22 as date and time, and
        // those on the next test as times. Any other id without a custom code stays Number.
        if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
            st.shown = Shown::Date;
        else if (id == 22)
            st.shown = Shown::DateTime;
        else if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
            st.shown = Shown::Time;
        else if (custom.contains(id)) {
            // What the format shows, without its quoted texts, escaped characters and
            // [colour] or [$-locale] parts.
            QString code;
            // Only the first ';' section, the one for positive numbers, is examined.
            const QString raw = custom.value(id).section(QLatin1Char(';'), 0, 0);
            bool quoted = false;
            int bracket = 0;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                const QChar c = raw.at(i);
                if (c == QLatin1Char('"'))
                    quoted = !quoted;
                else if (quoted)
                    continue;
                else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
                    ++i;
                else if (c == QLatin1Char('['))
                    ++bracket;
                else if (c == QLatin1Char(']'))
                    --bracket;
                else if (bracket == 0)
                    code += c.toLower();
            }
            // A lone "m" is neither date nor time here, so "mm" alone stays Number; "yyyy/mm/dd"
            // is Date and "hh:mm" is Time.
            const bool date = code.contains(QLatin1Char('y')) || code.contains(QLatin1Char('d'));
            const bool time = code.contains(QLatin1Char('h')) || code.contains(QLatin1Char('s'));
            if (date)
                st.shown = time ? Shown::DateTime : Shown::Date;
            else if (time)
                st.shown = Shown::Time;
            else if (!code.isEmpty() && code.count(QLatin1Char('0')) == code.size()) {
                st.shown = Shown::Padded;
                st.width = int(code.size());
            }
        }
        out.append(st);
    }
    return out;
}

// A number as the cell shows it: a date as yyyy-MM-dd (with the time when the style shows
// one), a number padded to the digits its format shows, any other number whole without
// point or exponent (13800000001) or in its shortest exact form.
QString shownNumber(double v, const NumberStyle &style, bool date1904)
{
    if (!std::isfinite(v))
        return QString();
    if (style.shown == Shown::Number)
        return numberText(v);
    if (style.shown == Shown::Padded)
        return v == std::floor(v) && v >= 0 && v < 1e15 ? QString::number(qint64(v)).rightJustified(style.width, u'0')
                                                        : numberText(v);
    // Date serials below zero fall back to the plain number.
    if (v < 0 || v > 2958466) // past 9999-12-31
        return numberText(v);
    // Serial 1.5 is the day after the base at 12:00:00. With the 1904 system the base moves.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = qint64(std::floor(v));
    // Seconds are rounded rather than truncated. A fraction that rounds to 86400 seconds carries
    // into the next day through addSecs.
    const qint64 seconds = qint64(std::llround((v - double(days)) * 86400.0));
    const QDateTime when = QDateTime(base.addDays(days), QTime(0, 0)).addSecs(seconds);
    switch (style.shown) {
    case Shown::Date:
        return when.date().toString(QStringLiteral("yyyy-MM-dd"));
    case Shown::Time:
        return when.time().toString(QStringLiteral("HH:mm:ss"));
    default:
        return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
}

// Same bounds and growth as Sheet::put, but on a grid already taken from the factory. It replaces
// whatever orcus stored for that cell.
void putCell(Cells &cells, const ss::src_address_t &a, const QString &text)
{
    if (a.row < 0 || a.column < 0 || a.row >= kMaxRows || a.column >= kMaxColumns)
        return;
    if (cells.size() <= a.row)
        cells.resize(a.row + 1);
    QStringList &row = cells[a.row];
    if (row.size() <= a.column)
        row.resize(a.column + 1);
    row[a.column] = text;
}

// The error values of a spreadsheet, as a formula's result may hold them.
bool isErrorCode(const QString &value)
{
    static const QStringList codes = {QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"),
                                      QStringLiteral("#REF!"),  QStringLiteral("#NAME?"),  QStringLiteral("#NUM!"),
                                      QStringLiteral("#N/A"),   QStringLiteral("#GETTING_DATA")};
    return codes.contains(value.trimmed(), Qt::CaseInsensitive);
}

// Reads every cell of the first worksheet from its XML and puts its value into `cells`.
// The spreadsheet library passes over inline strings (t="inlineStr", as openpyxl,
// libxlsxwriter's streaming mode and other streaming writers write every text), misses
// a sheet named by an absolute path, and gives dates as bare serial numbers; a cell read
// here is taken as the sheet shows it. A cell holding an error keeps its error text
// (#N/A), so no value goes missing without a trace.
void readSheetXml(const QByteArray &archive, Cells &cells)
{
    const auto workbook = zipMember(archive, "xl/workbook.xml");
    const auto rels = zipMember(archive, "xl/_rels/workbook.xml.rels");
    if (!workbook || !rels)
        return;
    QString relId;
    bool date1904 = false;
    // The loop stops at the first <sheet>, so a workbookPr is only honoured if it comes before
    // that element.
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && relId.isEmpty();) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = attribute(xml, QLatin1String("date1904"));
            date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (xml.name() == QLatin1String("sheet")) {
            relId = attribute(xml, QLatin1String("id"));
        }
    }
    QString target;
    for (QXmlStreamReader xml(*rels); !xml.atEnd() && target.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")
            && attribute(xml, QLatin1String("Id")) == relId)
            target = attribute(xml, QLatin1String("Target"));
    if (target.isEmpty())
        return;
    // "/xl/worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "worksheets/sheet1.xml"
    // becomes the same by prefixing "xl/".
    const QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    const auto sheet = zipMember(archive, path.toUtf8().constData());
    if (!sheet)
        return;

    // Kept in document order, since an s-type cell's value is an index into this list. Without
    // sharedStrings.xml the list is empty and such cells are skipped here.
    QStringList shared;
    if (const auto sst = zipMember(archive, "xl/sharedStrings.xml")) {
        QXmlStreamReader xml(*sst);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared.append(stringItem(xml));
    }
    // styles.value() returns a default NumberStyle for any index without an <xf>, so such cells
    // show as plain numbers.
    QList<NumberStyle> styles;
    if (const auto st = zipMember(archive, "xl/styles.xml"))
        styles = numberStyles(*st);

    Resolver resolver;
    QXmlStreamReader xml(*sheet);
    // Cells without a reference follow the one before them, rows likewise.
    ss::row_t nextRow = 0;
    ss::src_address_t at{0, 0, 0};
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = attribute(xml, QLatin1String("r")).toInt();
            at.row = r > 0 ? r - 1 : nextRow;
            at.column = -1;
            nextRow = at.row + 1;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QString ref = attribute(xml, QLatin1String("r"));
        const QString type = attribute(xml, QLatin1String("t"));
        const int style = attribute(xml, QLatin1String("s")).toInt();
        if (ref.isEmpty()) {
            ++at.column;
        } else {
            try {
                // A resolved reference also moves `at`, so reference-less cells after it continue
                // from its column.
                at = resolver.resolve_address(ref.toStdString());
            } catch (const std::exception &) {
                // The cell's children are then met by the outer loop, which ignores them because
                // they are neither <row> nor <c>.
                continue; // a cell without a usable reference is left out
            }
        }
        QString value;
        QString formula;
        bool hasValue = false;
        bool isString = false;
        // Reads the cell's children up to </c>. Only <is>, <v> and <f> matter.
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("is")) {
                value = stringItem(xml);
                hasValue = isString = true;
            } else if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("f")) {
                formula = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // Later cells of a shared formula carry an empty <f/>; the placeholder still marks
                // them as formulas.
                if (formula.isEmpty())
                    formula = QStringLiteral("…"); // a shared formula's later cells
            }
        }
        // A cell with neither value nor formula, such as one holding only a style, keeps what
        // orcus stored.
        if (!hasValue && formula.isEmpty())
            continue;
        QString text;
        // A formula saved without its result (openpyxl writes an empty <v/>).
        if (!formula.isEmpty() && !isString && value.isEmpty() && type != QLatin1String("str")) {
            text = unreadable(QStringLiteral("公式 =%1 没有保存计算结果（请用电子表格程序打开并保存后再导入）").arg(formula));
        } else if (type == QLatin1String("e") || (!formula.isEmpty() && isErrorCode(value))) {
            text = unreadable(QStringLiteral("单元格的值是错误 %1").arg(value));
        } else if (isString || type == QLatin1String("str")) {
            text = value;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            // An index that is not a number or is outside the table skips the cell, leaving
            // orcus's value.
            if (!ok || i < 0 || i >= shared.size())
                continue;
            text = shared.at(i);
        } else if (type == QLatin1String("b")) {
            // "1" and "true" in any case give TRUE; anything else gives FALSE.
            text = value.trimmed() == QLatin1String("1") || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("TRUE")
                : QStringLiteral("FALSE");
        } else if (type == QLatin1String("d")) {
            // An ISO 8601 date and time, as the cell holds it.
            const QDateTime when = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            // A value that is not valid ISO 8601 is kept as written. Midnight shows only the date.
            text = !when.isValid() ? value
                : when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("yyyy-MM-dd"))
                                             : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            // Text that does not parse as a number is kept as written.
            text = ok ? shownNumber(v, styles.value(style), date1904) : value;
        }
        putCell(cells, at, text);
    }
}

// Names only the file name, not its directory.
QString notReadable(const QString &path)
{
    return QStringLiteral("文件“%1”不是可读取的电子表格（支持 .xlsx、.ods 和 .csv）。").arg(QFileInfo(path).fileName());
}

} // namespace

// The whole file is read into memory. .xlsx and .ods are recognised by content whatever their
// extension, so an .xlsx renamed .csv is still read as .xlsx. Other content is read as CSV only
// when the extension is .csv. `error` may be null.
std::optional<Cells> readSpreadsheet(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const auto *blob = reinterpret_cast<const unsigned char *>(bytes.constData());
    orcus::format_t format = orcus::format_t::unknown;
    try {
        // A throw from detection is treated like an unknown format rather than stopping the read.
        format = orcus::detect(blob, size_t(bytes.size()));
    } catch (const std::exception &) {
        format = orcus::format_t::unknown;
    }
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    if (format != orcus::format_t::xlsx && format != orcus::format_t::ods && !csv) {
        if (error)
            *error = notReadable(path);
        return std::nullopt;
    }

    Factory factory;
    try {
        if (format == orcus::format_t::xlsx) {
            orcus::orcus_xlsx filter(&factory);
            filter.read_stream(std::string_view(bytes.constData(), size_t(bytes.size())));
        } else if (format == orcus::format_t::ods) {
            orcus::orcus_ods filter(&factory);
            filter.read_stream(std::string_view(bytes.constData(), size_t(bytes.size())));
        } else {
            // A binary file named .csv is no list of rows.
            if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")) {
                if (error)
                    *error = notReadable(path);
                return std::nullopt;
            }
            QString text = IniFile::decode(bytes);
            // After IniFile::decode, a leading U+FEFF is removed so the first header caption
            // matches a field. The text is re-encoded as UTF-8 for orcus.
            if (!text.isEmpty() && text.at(0) == QChar(0xFEFF))
                text.remove(0, 1);
            const QByteArray utf8 = text.toUtf8();
            orcus::orcus_csv filter(&factory);
            filter.read_stream(std::string_view(utf8.constData(), size_t(utf8.size())));
        }
    } catch (const std::exception &e) {
        // The library's message is appended in brackets to the general message.
        if (error)
            *error = notReadable(path) + QStringLiteral("（") + QString::fromLocal8Bit(e.what()) + QStringLiteral("）");
        return std::nullopt;
    }
    // For .xlsx, orcus's grid comes first and readSheetXml overwrites cells it can read; cells it
    // skips keep orcus's values.
    Cells cells = factory.firstSheet();
    if (format == orcus::format_t::xlsx)
        readSheetXml(bytes, cells);
    return cells;
}

// Each inner list holds the captions accepted for one field, in field order. The first caption is
// the one named in plan()'s missing-column message. For students, each field takes the list
// model's built-in header, the TStudent column name and an English caption. Product fields are
// Code, name, unit, price and remark.
QList<QStringList> fieldCaptions(Kind kind)
{
    if (kind == Kind::Students) {
        static const QStringList english = {
            QStringLiteral("Student no."), QStringLiteral("Student name"), QStringLiteral("Student phone"),
            QStringLiteral("Father's phone"), QStringLiteral("Mother's phone"), QStringLiteral("WeChat"),
            QStringLiteral("QQ"), QStringLiteral("Email"), QStringLiteral("ID card no."),
            QStringLiteral("Address"), QStringLiteral("School"), QStringLiteral("Class"),
            QStringLiteral("Course"), QStringLiteral("Teacher"), QStringLiteral("Class time"),
            QStringLiteral("Classroom")};
        const QStringList &builtIn = StudentListModel::defaultHeaders();
        QList<QStringList> out;
        for (int i = 0; i < 16; ++i)
            out.append({builtIn.at(StudentListModel::ColFirstField + i), TStudent::columns().at(i), english.at(i)});
        // The receipt list writes this older spelling of the class caption.
        out[11].append(QStringLiteral("班級信息"));
        return out;
    }
    return {{QStringLiteral("助记码"), QStringLiteral("Code")},
            {QStringLiteral("收费项目"), QStringLiteral("ProductName"), QStringLiteral("Item")},
            {QStringLiteral("单位"), QStringLiteral("ProductUnit"), QStringLiteral("Unit")},
            {QStringLiteral("单价"), QStringLiteral("Price"), QStringLiteral("Unit price")},
            {QStringLiteral("备注"), QStringLiteral("Remark"), QStringLiteral("Remarks")}};
}

// Lists at most `shown` refusals, separated by "\r", and adds an ellipsis when more exist. With 5
// refused and shown 3, three lines and an ellipsis follow the counts; with shown 0 only the counts
// appear.
QString Plan::summary(int shown) const
{
    QString text = QStringLiteral("将增加 %1 行，跳过已存在的 %2 行，拒绝 %3 行。")
                       .arg(toAdd())
                       .arg(skipped)
                       .arg(refused.size());
    for (int i = 0; i < refused.size() && i < shown; ++i)
        text += QStringLiteral("\r第%1行：%2").arg(refused.at(i).row).arg(refused.at(i).reason);
    if (refused.size() > shown)
        text += QStringLiteral("\r……");
    return text;
}

// The first non-blank row is the header. Each later row is refused, skipped as a duplicate, or
// added. Nothing is written to the database; only one SELECT is run.
std::optional<Plan> plan(Kind kind, const Cells &cells, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    auto blank = [](const QStringList &row) {
        for (const QString &c : row)
            if (!c.trimmed().isEmpty())
                return false;
        return true;
    };
    qsizetype header = 0;
    while (header < cells.size() && blank(cells.at(header)))
        ++header;
    if (header == cells.size())
        return fail(QStringLiteral("表格是空的，没有可导入的内容。"));

    // Field index → spreadsheet column.
    const QList<QStringList> captions = fieldCaptions(kind);
    QList<int> columnOf(captions.size(), -1);
    const QStringList &head = cells.at(header);
    // Each header cell is trimmed and compared case-insensitively with every field's captions. A
    // field keeps the first column that matches, so a later duplicate header is ignored.
    for (int c = 0; c < head.size(); ++c) {
        const QString h = head.at(c).trimmed();
        for (int f = 0; f < captions.size(); ++f)
            if (columnOf.at(f) < 0 && captions.at(f).contains(h, Qt::CaseInsensitive))
                columnOf[f] = c;
    }
    // Index 1 is the name in both caption lists; without that column nothing can be imported.
    const int nameField = 1; // StudentName, ProductName
    if (columnOf.at(nameField) < 0)
        return fail(QStringLiteral("第%1行的表头中没有“%2”列，无法导入。").arg(header + 1).arg(captions.at(nameField).first()));

    Plan p;
    p.kind = kind;
    // Keys of the rows already stored and of those taken from the file, read once: a
    // file of thousands of students costs one query, not one per row.
    const QChar sep(0x1f);
    QSet<QString> seen;
    {
        const QString sql = kind == Kind::Students ? QStringLiteral("SELECT StudentNO, StudentName FROM tb_Student")
                                                   : QStringLiteral("SELECT Code, ProductName FROM tb_Product");
        QSqlQuery q;
        QString err;
        if (!runQuery(q, sql, {}, &err))
            return fail(err);
        while (q.next())
            seen.insert((kind == Kind::Students ? Lists::studentNumberKey(q.value(0).toString()) : q.value(0).toString())
                        + sep + q.value(1).toString());
    }
    // Rows stay at their sheet positions in `cells`, so r + 1 is the row number the spreadsheet
    // shows: a header at index 0 puts the first data row at row 2.
    for (qsizetype r = header + 1; r < cells.size(); ++r) {
        const QStringList &row = cells.at(r);
        if (blank(row))
            continue;
        QStringList values;
        for (int f = 0; f < captions.size(); ++f)
            values.append(columnOf.at(f) < 0 ? QString() : row.value(columnOf.at(f)).trimmed());
        const int rowNumber = int(r + 1);
        // A value that could not be read refuses its row: it is never added without it.
        QString unread;
        // Only the first unreadable field is reported, named by its header caption, with the
        // marker removed from the reason.
        for (int f = 0; f < captions.size() && unread.isEmpty(); ++f)
            if (values.at(f).startsWith(QChar(kUnreadable)))
                unread = QStringLiteral("“%1”列的值无法读取：%2。").arg(head.value(columnOf.at(f)).trimmed(),
                                                                   values.at(f).mid(1));
        if (!unread.isEmpty()) {
            p.refused.append({rowNumber, unread});
            continue;
        }
        if (kind == Kind::Students) {
            TStudent s;
            s.setValues(values);
            const QString why = Students::check(s);
            if (!why.isEmpty()) {
                p.refused.append({rowNumber, why});
                continue;
            }
            // `seen` is updated as rows are accepted, so a repeat within the file is skipped like
            // one already stored.
            const QString key = Lists::studentNumberKey(s.StudentNO) + sep + s.StudentName;
            if (seen.contains(key)) {
                ++p.skipped;
                continue;
            }
            seen.insert(key);
            p.students.append(s);
        } else {
            // Fields map in caption order: code, name, unit, price, remark.
            TProduct item{QString(), values.at(0), values.at(1), values.at(2), values.at(3), values.at(4)};
            // An empty name is refused before Products::check is asked.
            QString why = item.ProductName.isEmpty() ? QStringLiteral("收费项目为空。") : Products::check(item);
            if (!why.isEmpty()) {
                p.refused.append({rowNumber, why});
                continue;
            }
            const QString key = item.Code + sep + item.ProductName;
            if (seen.contains(key)) {
                ++p.skipped;
                continue;
            }
            seen.insert(key);
            // The stored price is rewritten into formatAmount's form of the parsed price.
            item.Price = formatAmount(*Products::parsePrice(item.Price));
            p.products.append(item);
        }
    }
    return p;
}

// `source` is the file name without its directory, set only on success; apply() records it as the
// audit subject.
std::optional<Plan> plan(Kind kind, const QString &path, QString *error)
{
    const auto cells = readSpreadsheet(path, error);
    if (!cells)
        return std::nullopt;
    auto p = plan(kind, *cells, error);
    if (p)
        p->source = QFileInfo(path).fileName();
    return p;
}

// All inserts and the audit entry share one transaction, so any failure or stop adds nothing.
// Progress is asked before each row with the count done: for three rows it is asked with 0, 1 and
// 2, then with 3 before the commit.
bool apply(const Plan &plan, QString *error, const ProgressFn &progress)
{
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const qint64 total = plan.toAdd();
    // Asked before each row: a stop rolls the transaction back, so nothing is added.
    auto goOn = [&](qint64 done) { return Progress::goOn(progress, done, total, error); };
    QSqlQuery q;
    QString err;
    qint64 done = 0;
    if (plan.kind == Kind::Students) {
        const QString sql = insertStatement(QStringLiteral("tb_Student"), TStudent::columns());
        for (const TStudent &s : plan.students) {
            if (!goOn(done++))
                return false;
            const QStringList values = s.values();
            // The values must follow the order of TStudent::columns(), since they are bound column
            // by column.
            if (!runQuery(q, sql, bindColumns(TStudent::columns(), QVariantList(values.cbegin(), values.cend())), &err)) {
                if (error)
                    *error = QStringLiteral("学生“%1”无法保存，没有导入任何一行：%2").arg(s.StudentName, err);
                return false;
            }
        }
    } else {
        const QStringList columns = {QStringLiteral("Code"), QStringLiteral("ProductName"),
                                     QStringLiteral("ProductUnit"), QStringLiteral("Price"), QStringLiteral("Remark")};
        const QString sql = insertStatement(QStringLiteral("tb_Product"), columns);
        for (const TProduct &p : plan.products) {
            if (!goOn(done++))
                return false;
            if (!runQuery(q, sql,
                          bindColumns(columns, {p.Code, p.ProductName, p.ProductUnit, p.Price, p.Remark}), &err)) {
                if (error)
                    *error = QStringLiteral("收费项目“%1”无法保存，没有导入任何一行：%2").arg(p.ProductName, err);
                return false;
            }
        }
    }
    // Written inside the transaction, so a later stop or a failed commit removes the entry along
    // with the rows.
    Audit::Change c;
    c.action = Audit::Action::import();
    c.subject = plan.source;
    c.after = {{QStringLiteral("kind"), plan.kind == Kind::Students ? QStringLiteral("students")
                                                                    : QStringLiteral("items")},
               {QStringLiteral("added"), plan.toAdd()},
               {QStringLiteral("skipped"), plan.skipped},
               {QStringLiteral("refused"), plan.refused.size()}};
    if (!Audit::append(c, error))
        return false;
    // The last question comes before the commit: once it is answered the rows are added.
    if (!goOn(total))
        return false;
    return tx.commit(error);
}

} // namespace lirvane::Import
