/*
 * Builds the day-close and period-close reports in code. dayCloseReport and periodCloseReport put
 * together the heading lines from a close result or a period. Each then hands those lines and the
 * table rows to closeReport, which lays out one page of header, column header, detail and footer
 * bands and fills the data source "c" with the rows. Fixed texts and column captions pass through
 * the optional translate function, and stored texts pass through literal() so their brackets are
 * not read as fields. The Report returned has already had prepare() called on it.
 */
#include "daycloseprint.h"

#include "layoutparts.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

using layoutparts::literal;
using layoutparts::textObject;

// A close's page: the title, the heading lines, then one line per row, page numbers at
// the foot; with `anchor`, the log hash whole in a QR code at the top right, so the
// printed page can be checked against the log later.
Report closeReport(const QString &title, const QStringList &lines, const QList<QStringList> &rows,
                   const QString &anchor, const std::function<QString(const QString &)> &translate)
{
    // Without a translate function the text comes back unchanged; the lambda holds translate by
    // reference, so it is only used within this call.
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    const QStringList &headers = DayClose::headers();
    // Column edges in millimetres across the 180 mm between the margins.
    const QList<double> widths = {28, 48, 22, 28, 54};
    // The QR code beside the heading keeps the lines from running under it.
    const double qrSize = anchor.isEmpty() ? 0 : 26;
    // With a hash the title and lines stop at 154 mm, which keeps them clear of the 26 mm QR
    // square; without one they span the full 180.
    const double lineWidth = 180 - qrSize;

    ReportPage page;
    page.name = u"DayClose"_s;
    page.margins = QMarginsF(15, 12, 15, 12);

    ReportBand header;
    header.type = ReportBand::PageHeader;
    // The header is tall enough for both the text and the code. With four lines it is 11 + 20 + 1
    // = 32 mm, which beats 26 + 1 = 27; with two lines and a hash, 22 mm loses to 27.
    header.height = qMax(11 + 5 * double(lines.size()) + 1, qrSize + 1);
    header.objects.append(textObject(QRectF(0, 0, lineWidth, 9), literal(title), 16, true, Qt::AlignCenter));
    // Line i sits at 10 + 5i mm, in a 5 mm slot below the 9 mm title, so the last line ends at 10
    // + 5n, inside the height computed above.
    for (qsizetype i = 0; i < lines.size(); ++i)
        header.objects.append(textObject(QRectF(0, 10 + 5 * double(i), lineWidth, 5), literal(lines.at(i)), 10));
    if (!anchor.isEmpty()) {
        ReportObject qr;
        qr.kind = ReportObject::QrCode;
        qr.name = u"qrAnchor"_s;
        // The code sits flush with the right margin, at x = 180 − 26 = 154 mm.
        qr.rect = QRectF(180 - qrSize, 0, qrSize, qrSize);
        // The QR code carries the full hash, while the heading prints only its first 16
        // characters.
        qr.text = literal(anchor);
        // QR error correction level M.
        qr.level = QLatin1Char('M');
        header.objects.append(qr);
    }

    ReportBand columns;
    columns.type = ReportBand::ColumnHeader;
    columns.height = 7;
    ReportBand detail;
    detail.type = ReportBand::Detail;
    detail.height = 6;
    // Binds the detail band to the source "c" built below; each row of it prints one detail line.
    detail.dataSource = u"c"_s;
    QStringList fields;
    double x = 0;
    for (int i = 0; i < headers.size(); ++i) {
        // The third column and the amount column are right-aligned, and the caption and the cell
        // get the same alignment so they line up.
        const Qt::Alignment align = i == 2 || i == DayClose::kAmountColumn ? Qt::AlignRight | Qt::AlignVCenter
                                                                            : Qt::AlignLeft | Qt::AlignVCenter;
        ReportObject h = textObject(QRectF(x, 0, widths.at(i), 7), literal(tr(headers.at(i))), 10, true, align);
        h.frame.sides = ReportFrame::All;
        h.fill = QColor(0xf2, 0xf2, 0xf2);
        columns.objects.append(h);
        // Fields are named Col0, Col1, …, and cell i shows [c.Coli], so it prints value i of each
        // row.
        const QString field = u"Col%1"_s.arg(i);
        fields.append(field);
        ReportObject cell = textObject(QRectF(x, 0, widths.at(i), 6), u"[c.%1]"_s.arg(field), 9, false, align);
        cell.frame.sides = ReportFrame::All;
        detail.objects.append(cell);
        // Each column starts where the previous one ended: at 0, 28, 76, 98 and 126 mm.
        x += widths.at(i);
    }

    ReportBand footer;
    footer.type = ReportBand::PageFooter;
    footer.height = 8;
    footer.objects.append(textObject(
        QRectF(0, 2, 90, 5),
        literal(tr(u"打印时间：%1"_s).arg(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s))), 8));
    // [PAGE] and [PAGES] are left outside literal() so that they are evaluated on each page.
    footer.objects.append(textObject(QRectF(90, 2, 90, 5), u"[PAGE] / [PAGES]"_s, 8, false,
                                     Qt::AlignRight | Qt::AlignVCenter));

    page.bands = {header, columns, detail, footer};
    ReportDocument document;
    document.name = title;
    document.pages.append(page);

    // Values are added in field order, so value i of a row lands in Col<i>; a row with fewer
    // values leaves the remaining fields null.
    DataSource source(u"c"_s, fields);
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &v : row)
            values.append(v);
        source.addRow(values);
    }

    Report report;
    report.setDocument(document);
    report.addDataSource(source);
    report.prepare();
    return report;
}

} // namespace

QString shortHash(const QString &hash)
{
    // Returns the first 16 characters; a shorter hash comes back whole.
    return hash.left(16);
}

Report dayCloseReport(const DayCloseResult &r, const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    // An empty cashier means all cashiers, and the heading prints a fixed text for that.
    const QString cashier = r.cashier.isEmpty() ? tr(u"全部出纳"_s) : r.cashier;
    QStringList lines;
    lines.append(tr(u"日期：%1    出纳：%2"_s).arg(r.day.toString(u"yyyy-MM-dd"_s), cashier));
    lines.append(tr(u"有效收据：%1张    合计：%2元    作废：%3张"_s)
                     .arg(r.receiptCount)
                     .arg(formatAmount(r.total))
                     .arg(r.voids.size()));
    if (r.refundCount > 0)
        lines.append(tr(u"退费：%1张    退还：%2元"_s).arg(r.refundCount).arg(formatAmount(-r.refundTotal)));
    lines.append(r.isClosed() ? tr(u"已日结：%1 %2"_s).arg(r.closedAt, r.closedBy) : tr(u"未日结"_s));
    // Only a close with a Z number above zero adds the Z line and the shortened hash with its log
    // sequence number, and passes the full hash on for the QR code.
    if (r.z > 0) {
        lines.append(tr(u"日结号：%1    累计总额：%2元"_s).arg(r.z).arg(formatAmount(r.grandTotal)));
        lines.append(tr(u"日志校验值：%1…（第%2条）"_s).arg(shortHash(r.logHash)).arg(r.logSeq));
    }
    return closeReport(tr(u"日结对账"_s), lines, DayClose::rows(r, translate), r.z > 0 ? r.logHash : QString(),
                       translate);
}

Report periodCloseReport(const DayClosePeriod &p, const QString &title,
                         const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    const QString cashier = p.cashier.isEmpty() ? tr(u"全部出纳"_s) : p.cashier;
    QStringList lines;
    lines.append(tr(u"期间：%1 至 %2    出纳：%3"_s)
                     .arg(p.from.toString(u"yyyy-MM-dd"_s), p.to.toString(u"yyyy-MM-dd"_s), cashier));
    lines.append(tr(u"日结：%1个    有效收据：%2张    合计：%3元"_s)
                     .arg(p.closes.size())
                     .arg(p.receiptCount)
                     .arg(formatAmount(p.total)));
    if (p.refundCount > 0)
        lines.append(tr(u"退费：%1张    退还：%2元"_s).arg(p.refundCount).arg(formatAmount(-p.refundTotal)));
    // A period that holds closes shows its Z range, firstZ to lastZ; otherwise a line says the
    // period has no close.
    if (p.lastZ > 0)
        lines.append(tr(u"日结号：%1 – %2    累计总额：%3元"_s)
                         .arg(p.firstZ)
                         .arg(p.lastZ)
                         .arg(formatAmount(p.grandTotal)));
    else
        lines.append(tr(u"期间内没有日结"_s));
    // Period reports never carry a QR code, because the anchor is always empty.
    return closeReport(title, lines, DayClose::periodRows(p, translate), QString(), translate);
}

} // namespace lirvane
