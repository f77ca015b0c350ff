/*
 * Turns a parsed layout and its data sources into one run of prepared pages, each item carrying
 * its rectangle in page millimetres and its evaluated text. preparePages drives a Preparer through
 * the layout pages in order. layoutPage opens pages with startPage, places bands through placeBand
 * and placeObjects, and closes them with finishPage. It repeats the page while placeSubreport
 * reports a subreport with content left. All evaluation goes through one shared ExpressionContext,
 * whose rows map tells expressions which record each source is on. The first error stops
 * everything; only once every page exists does finish put in the page total and encode QR codes.
 */
#include "reportprepare.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

constexpr double kEpsilon = 0.001; // mm; keeps 5 rows of 5 mm in a 25 mm gap

// Stands for [PAGES] until the run is complete; a private-use character no text holds.
const QChar kPagesPlaceholder(0xE000);

// No receipt needs more; a layout that asks for more pages or objects than this is broken
// (and would otherwise take the machine's memory).
constexpr int kMaxPages = 10000;
constexpr qsizetype kMaxItems = 200000;

// The names match the band type names the layout file uses; a value outside the switch gives an
// empty string.
QString bandTypeName(ReportBand::Type type)
{
    switch (type) {
    case ReportBand::PageHeader: return u"pageHeader"_s;
    case ReportBand::ColumnHeader: return u"columnHeader"_s;
    case ReportBand::Detail: return u"detail"_s;
    case ReportBand::Summary: return u"summary"_s;
    case ReportBand::PageFooter: return u"pageFooter"_s;
    }
    return QString();
}

// "band summary of subreport “sub1”", "band detail of page 1": how a message names a band.
QString bandLabel(ReportBand::Type type, const QString &subreport, int pageIndex)
{
    // A null name, which layoutPage passes, picks the page form. placeSubreport always passes a
    // non-empty name, so an unnamed subreport still gets the subreport form. pageIndex is shown
    // counted from 1.
    if (!subreport.isNull())
        return u"子报表“%1”的 %2 区"_s.arg(subreport, bandTypeName(type));
    return u"第 %1 页面的 %2 区"_s.arg(pageIndex + 1).arg(bandTypeName(type));
}

// Holds the state of one run across every layout page: call layoutPage for each page in order,
// then finish once, and only when error() is empty.
class Preparer
{
public:
    Preparer(const QList<DataSource> &sources, int run) : m_run(run)
    {
        // Only a pointer is kept, so the caller's source list must outlive the Preparer.
        m_context.sources = &sources;
        m_context.pages = QString(kPagesPlaceholder);
    }

    void layoutPage(const ReportPage &page, int pageIndex);
    QList<PreparedPage> finish();
    QString error() const { return m_error; }

private:
    // Kept across the repeats of a page so that each repeat resumes where the last one stopped.
    struct SubreportState
    {
        // Index of the next record of the subreport's detail source to place.
        int cursor = 0;
        bool summaryDone = false;
        bool shown = false; // laid out on a page before
    };

    bool failed() const { return !m_error.isEmpty(); }
    // Only the first message is kept, so error() names the cause rather than a later consequence.
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }
    // A band taller than the room an empty page (or subreport) gives it would push
    // pages forever or spill off the paper: the layout is refused instead.
    bool fits(const ReportBand *band, double room, const QString &label);

    int recordCount(const ReportBand &band) const;
    // Keys are lowercased, so expressions find a source's row whatever case the band's dataSource
    // uses.
    void setRow(const QString &source, int row) { m_context.rows.insert(source.toLower(), row); }
    void startPage(const ReportPage &page);
    void finishPage(const ReportPage &page);
    void placeBand(const ReportBand &band, QPointF origin, bool blank = false);
    void placeObjects(const QList<ReportObject> &objects, QPointF origin, bool blank);
    void placeSubreport(const ReportObject &object, QPointF origin);

    // Copied into every page's run field.
    int m_run;
    int m_pageIndex = 0;
    QString m_error;
    bool m_progress = false; // a subreport placed a record or its summary on this page
    // Counts every item placed in the run, including blank rows and subreport frames, against
    // kMaxItems.
    qsizetype m_items = 0;
    ExpressionContext m_context;
    QList<PreparedPage> m_pages;
    // Keyed by the object's address, so the layout document must stay in place for the whole
    // preparation.
    QHash<const ReportObject *, SubreportState> m_subreports;
    // Reset by each startPage; set again when a subreport on that page still has records or its
    // summary left.
    bool m_subreportPending = false;
    double m_y = 0;      // where the next band goes
    double m_bottom = 0; // where the page footer starts
};

// With no source named, the band is laid out once. A name matching no supplied source, compared
// case-insensitively, gives 0 records.
int Preparer::recordCount(const ReportBand &band) const
{
    if (band.dataSource.isEmpty())
        return 1;
    for (const DataSource &s : *m_context.sources)
        if (s.name().compare(band.dataSource, Qt::CaseInsensitive) == 0)
            return s.rowCount();
    return 0;
}

bool Preparer::fits(const ReportBand *band, double room, const QString &label)
{
    // A missing band always fits. With room 25, a band of 25.0005 passes thanks to kEpsilon, while
    // 25.01 fails.
    if (!band || band->height <= room + kEpsilon)
        return true;
    fail(u"打印模板错误：%1高 %2 毫米，但空白页上只有 %3 毫米的位置，永远放不下。"_s.arg(label)
             .arg(band->height, 0, 'f', 1)
             .arg(qMax(0.0, room), 0, 'f', 1));
    return false;
}

void Preparer::startPage(const ReportPage &page)
{
    // On the limit no page is appended, so callers must check failed() before anything that uses
    // m_pages.last().
    if (m_pages.size() >= kMaxPages) {
        fail(u"打印模板错误：超过 %1 页仍未排完，已停止。"_s.arg(kMaxPages));
        return;
    }
    PreparedPage p;
    p.size = page.size();
    p.orientation = page.orientation;
    p.run = m_run;
    // Numbers count across the whole run, over every layout page, from 1.
    p.number = int(m_pages.size()) + 1;
    m_pages.append(p);
    m_context.page = p.number;
    m_subreportPending = false;

    const ReportBand *footer = page.band(ReportBand::PageFooter);
    // Top of the page footer. For example, height 297, bottom margin 10 and a 15 mm footer give
    // 272.
    m_bottom = page.height - page.margins.bottom() - (footer ? footer->height : 0);
    m_y = page.margins.top();
    // Headers are placed at once, so their expressions see the row the caller set before
    // startPage, which is the page's first record.
    for (ReportBand::Type type : {ReportBand::PageHeader, ReportBand::ColumnHeader}) {
        if (const ReportBand *b = page.band(type)) {
            placeBand(*b, QPointF(page.margins.left(), m_y));
            m_y += b->height;
        }
    }
}

// The footer sits at a fixed place whatever m_y reached. The overlay uses origin 0,0, so its
// coordinates are paper coordinates, not margin-relative. Both are evaluated with the row of the
// last record placed.
void Preparer::finishPage(const ReportPage &page)
{
    if (const ReportBand *footer = page.band(ReportBand::PageFooter))
        placeBand(*footer, QPointF(page.margins.left(),
                                   page.height - page.margins.bottom() - footer->height));
    placeObjects(page.overlay, QPointF(0, 0), false);
}

void Preparer::placeBand(const ReportBand &band, QPointF origin, bool blank)
{
    placeObjects(band.objects, origin, blank);
}

void Preparer::placeObjects(const QList<ReportObject> &objects, QPointF origin, bool blank)
{
    // Checked per object so an error raised mid-band stops further placement.
    for (const ReportObject &o : objects) {
        if (failed())
            return;
        if (!o.visible)
            continue;
        // Subreports are not items here; placeSubreport counts and places its own frame. Blank
        // padding rows never start one.
        if (o.kind == ReportObject::Subreport) {
            if (!blank)
                placeSubreport(o, origin);
            continue;
        }
        if (++m_items > kMaxItems) {
            fail(u"打印模板错误：超过 %1 个打印对象仍未排完，已停止。"_s.arg(kMaxItems));
            return;
        }
        PreparedItem item;
        item.object = o;
        // The kept unrecognised XML only matters for writing the layout back, so prepared items
        // drop it.
        item.object.unknown.clear();
        item.object.rect.translate(origin);
        item.blank = blank;
        // Only text and QR objects hold expressions. QR modules are made later in finish, after
        // the page total is substituted.
        if (!blank && (o.kind == ReportObject::Text || o.kind == ReportObject::QrCode))
            item.object.text = evaluateText(o.text, o.format, m_context);
        m_pages.last().items.append(std::move(item));
    }
}

void Preparer::placeSubreport(const ReportObject &object, QPointF origin)
{
    if (++m_items > kMaxItems) {
        fail(u"打印模板错误：超过 %1 个打印对象仍未排完，已停止。"_s.arg(kMaxItems));
        return;
    }
    // The subreport's rectangle in page millimetres; its bands are stacked inside it.
    const QRectF r = object.rect.translated(origin);
    PreparedItem box; // the subreport's own frame and fill
    box.object = object;
    box.object.bands.clear();
    box.object.unknown.clear();
    box.object.rect = r;
    m_pages.last().items.append(box);

    auto bandOf = [&object](ReportBand::Type type) -> const ReportBand * {
        for (const ReportBand &b : object.bands)
            if (b.type == type)
                return &b;
        return nullptr;
    };
    // Created on first visit with cursor 0 and nothing done.
    SubreportState &state = m_subreports[&object];
    double y = r.top();
    for (ReportBand::Type type : {ReportBand::PageHeader, ReportBand::ColumnHeader}) {
        if (const ReportBand *b = bandOf(type)) {
            placeBand(*b, QPointF(r.left(), y));
            y += b->height;
        }
    }
    const double headerEnd = y;
    const ReportBand *footer = bandOf(ReportBand::PageFooter);
    // Details must end here. For example, a rectangle bottom of 150 and a 10 mm footer leave
    // details until 140.
    const double bottom = r.bottom() - (footer ? footer->height : 0);

    const ReportBand *detail = bandOf(ReportBand::Detail);
    const int n = detail ? recordCount(*detail) : 0;
    const QString name = object.name.isEmpty() ? u"（未命名）"_s : object.name;
    // The detail band is checked only when it has records; the summary is checked whenever it
    // exists. Both are measured against the room between headers and footer.
    if ((n > 0 && !fits(detail, bottom - headerEnd, bandLabel(ReportBand::Detail, name, 0)))
        || !fits(bandOf(ReportBand::Summary), bottom - headerEnd, bandLabel(ReportBand::Summary, name, 0)))
        return;
    const QString key = detail ? detail->dataSource.toLower() : QString();
    // The outer row for the same source is saved and restored at the end, so the subreport's
    // iteration does not change what the page's own expressions see.
    const bool hadRow = m_context.rows.contains(key);
    const int savedRow = m_context.rows.value(key);
    if (detail) {
        // Padding rows belong to the page that shows the last records (or, without
        // records, to the first page); a page repeated only for the summary has none.
        const bool wasDone = state.cursor >= n && (n > 0 || state.shown);
        int shown = 0;
        while (state.cursor < n) {
            if (detail->rows > 0 && shown >= detail->rows)
                break;
            // The shown > 0 guard places at least one record per visit; fits already proved one
            // fits, so every visit makes progress.
            if (shown > 0 && y + detail->height > bottom + kEpsilon)
                break;
            setRow(key, state.cursor);
            placeBand(*detail, QPointF(r.left(), y));
            y += detail->height;
            ++state.cursor;
            ++shown;
            m_progress = true;
        }
        // The height > 0 guard keeps a zero-height band from padding forever. Padding stops at the
        // fixed row count or when the next row would cross the footer.
        if (!wasDone && detail->height > 0)
            for (; shown < detail->rows && y + detail->height <= bottom + kEpsilon; ++shown) {
                placeBand(*detail, QPointF(r.left(), y), true);
                y += detail->height;
            }
    }
    const bool recordsDone = !detail || state.cursor >= n;
    // The row is left on the last record placed, so the summary and footer see it. For example,
    // with n = 5 and cursor 5, the row becomes 4.
    if (n > 0)
        setRow(key, qMin(state.cursor, n) - 1);
    if (const ReportBand *summary = bandOf(ReportBand::Summary)) {
        // The summary waits until every record is out and there is room below them; otherwise a
        // repeated page places it.
        if (recordsDone && !state.summaryDone) {
            if (y + summary->height <= bottom + kEpsilon) {
                placeBand(*summary, QPointF(r.left(), y));
                state.summaryDone = true;
                m_progress = true;
            }
        }
    } else {
        // With no summary band, nothing remains once the records are done.
        state.summaryDone = true;
    }
    if (footer)
        placeBand(*footer, QPointF(r.left(), bottom));
    if (hadRow)
        setRow(key, savedRow);
    else
        m_context.rows.remove(key);
    state.shown = true;
    // Any visit with records or summary left asks layoutPage for another repeat of the page.
    if (!recordsDone || !state.summaryDone)
        m_subreportPending = true;
}

void Preparer::layoutPage(const ReportPage &page, int pageIndex)
{
    m_pageIndex = pageIndex;
    const ReportBand *detail = page.band(ReportBand::Detail);
    const int n = detail ? recordCount(*detail) : 0;
    const QString key = detail ? detail->dataSource : QString();
    // Row 0 is set before startPage so the first page's headers see the first record.
    if (detail)
        setRow(key, 0);

    startPage(page);
    if (failed())
        return;
    // What an empty page leaves between its headers and its footer.
    const double room = m_bottom - m_y;
    if ((n > 0 && !fits(detail, room, bandLabel(ReportBand::Detail, QString(), pageIndex)))
        || !fits(page.band(ReportBand::Summary), room, bandLabel(ReportBand::Summary, QString(), pageIndex)))
        return;
    int onPage = 0;
    for (int i = 0; i < n && !failed(); ++i) {
        // A page ends at the fixed row count, or when the next record would cross the footer. The
        // onPage > 0 guard puts at least one record on each page, so the loop always ends.
        const bool rowsFull = detail->rows > 0 && onPage >= detail->rows;
        const bool spaceFull = onPage > 0 && m_y + detail->height > m_bottom + kEpsilon;
        if (rowsFull || spaceFull) {
            finishPage(page);
            // finishPage above still saw record i-1; the new page's headers see record i.
            setRow(key, i);
            startPage(page);
            onPage = 0;
            if (failed())
                return;
        }
        setRow(key, i);
        placeBand(*detail, QPointF(page.margins.left(), m_y));
        m_y += detail->height;
        ++onPage;
    }
    // Padding goes only on the page with the last record; with no records at all, rows blank rows
    // go on the first page.
    if (detail && detail->height > 0)
        for (; onPage < detail->rows && m_y + detail->height <= m_bottom + kEpsilon; ++onPage) {
            placeBand(*detail, QPointF(page.margins.left(), m_y), true);
            m_y += detail->height;
        }

    if (const ReportBand *summary = page.band(ReportBand::Summary)) {
        // The summary moves to a new page only when something already sits on this one; an empty
        // page has room for it, as fits proved.
        if (m_y + summary->height > m_bottom + kEpsilon && (onPage > 0 || n > 0)) {
            finishPage(page);
            startPage(page);
        }
        placeBand(*summary, QPointF(page.margins.left(), m_y));
        m_y += summary->height;
    }
    finishPage(page);

    // Subreports with records or a summary left repeat the page. Each repeated page must
    // place something of theirs; one that places nothing would repeat for ever.
    while (m_subreportPending && !failed()) {
        m_progress = false;
        startPage(page);
        finishPage(page);
        if (m_subreportPending && !m_progress)
            fail(u"打印模板错误：第 %1 页面的子报表每次换页都放不下剩下的内容，已停止。"_s.arg(pageIndex + 1));
    }
}

QList<PreparedPage> Preparer::finish()
{
    // The total is known only now, so the placeholder in every item is replaced here.
    const QString count = QString::number(m_pages.size());
    for (PreparedPage &p : m_pages) {
        p.count = int(m_pages.size());
        for (PreparedItem &item : p.items) {
            item.object.text.replace(kPagesPlaceholder, count);
            // QR codes are encoded after the replacement so codes holding the page total are
            // right; blank padding QR items get no modules.
            if (item.object.kind == ReportObject::QrCode && !item.blank)
                item.qr = encodeQr(item.object.text, item.object.level);
        }
    }
    return m_pages;
}

} // namespace

QList<PreparedPage> preparePages(const ReportDocument &document, const QList<DataSource> &sources,
                                 int run, QString *error)
{
    Preparer preparer(sources, run);
    // Pages are laid out in layout order and stop at the first error.
    for (int i = 0; i < document.pages.size() && preparer.error().isEmpty(); ++i)
        preparer.layoutPage(document.pages.at(i), i);
    // On error no pages are returned, and the message goes to *error when a pointer is given.
    if (!preparer.error().isEmpty()) {
        if (error)
            *error = preparer.error();
        return {};
    }
    return preparer.finish();
}

PreparedPage notePage(const QString &text, int run)
{
    PreparedPage page;
    // An A4 portrait page, 210 by 297 mm, with one 170 by 30 mm text box 20 mm in from the top
    // left; number and count keep their default of 1.
    page.size = QSizeF(210, 297);
    page.run = run;
    PreparedItem item;
    item.object.kind = ReportObject::Text;
    item.object.rect = QRectF(20, 20, 170, 30);
    item.object.text = text;
    item.object.font.size = 14;
    item.object.align = Qt::AlignLeft | Qt::AlignTop;
    page.items.append(item);
    return page;
}

} // namespace lirvane
