#include "daycloseprint.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

ReportObject textObject(const QRectF &rect, const QString &text, double size = 9, bool bold = false,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ReportObject o;
    o.kind = ReportObject::Text;
    o.rect = rect;
    o.text = text;
    o.font.size = size;
    o.font.bold = bold;
    o.align = align;
    o.wordWrap = false;
    o.shrinkToFit = true;
    o.padding = 1.5;
    return o;
}

// Brackets in stored texts must not be read as fields of the layout.
QString literal(const QString &text)
{
    QString t = text;
    t.replace(u'[', u'［').replace(u']', u'］');
    return t;
}

} // namespace

Report dayCloseReport(const DayCloseResult &r, const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    const QStringList &headers = DayClose::headers();
    // Column edges in millimetres across the 180 mm between the margins.
    const QList<double> widths = {28, 48, 22, 28, 54};

    ReportPage page;
    page.name = u"DayClose"_s;
    page.margins = QMarginsF(15, 12, 15, 12);

    ReportBand header;
    header.type = ReportBand::PageHeader;
    header.height = 26;
    header.objects.append(
        textObject(QRectF(0, 0, 180, 9), literal(tr(u"日结对账"_s)), 16, true, Qt::AlignCenter));
    const QString cashier = r.cashier.isEmpty() ? tr(u"全部出纳"_s) : r.cashier;
    header.objects.append(textObject(
        QRectF(0, 10, 180, 5),
        literal(tr(u"日期：%1    出纳：%2"_s).arg(r.day.toString(u"yyyy-MM-dd"_s), cashier)), 10));
    header.objects.append(textObject(
        QRectF(0, 15, 180, 5),
        literal(tr(u"有效收据：%1张    合计：%2元    作废：%3张"_s)
                    .arg(r.receiptCount)
                    .arg(formatAmount(r.total))
                    .arg(r.voids.size())),
        10));
    const QString state = r.isClosed() ? tr(u"已日结：%1 %2"_s).arg(r.closedAt, r.closedBy) : tr(u"未日结"_s);
    header.objects.append(textObject(QRectF(0, 20, 180, 5), literal(state), 10));

    ReportBand columns;
    columns.type = ReportBand::ColumnHeader;
    columns.height = 7;
    ReportBand detail;
    detail.type = ReportBand::Detail;
    detail.height = 6;
    detail.dataSource = u"c"_s;
    QStringList fields;
    double x = 0;
    for (int i = 0; i < headers.size(); ++i) {
        const Qt::Alignment align = i == 2 || i == DayClose::kAmountColumn ? Qt::AlignRight | Qt::AlignVCenter
                                                                            : Qt::AlignLeft | Qt::AlignVCenter;
        ReportObject h = textObject(QRectF(x, 0, widths.at(i), 7), literal(tr(headers.at(i))), 10, true, align);
        h.frame.sides = ReportFrame::All;
        h.fill = QColor(0xf2, 0xf2, 0xf2);
        columns.objects.append(h);
        const QString field = u"Col%1"_s.arg(i);
        fields.append(field);
        ReportObject cell = textObject(QRectF(x, 0, widths.at(i), 6), u"[c.%1]"_s.arg(field), 9, false, align);
        cell.frame.sides = ReportFrame::All;
        detail.objects.append(cell);
        x += widths.at(i);
    }

    ReportBand footer;
    footer.type = ReportBand::PageFooter;
    footer.height = 8;
    footer.objects.append(textObject(
        QRectF(0, 2, 90, 5),
        literal(tr(u"打印时间：%1"_s).arg(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s))), 8));
    footer.objects.append(textObject(QRectF(90, 2, 90, 5), u"[PAGE] / [PAGES]"_s, 8, false,
                                     Qt::AlignRight | Qt::AlignVCenter));

    page.bands = {header, columns, detail, footer};
    ReportDocument document;
    document.name = u"日结对账"_s;
    document.pages.append(page);

    DataSource source(u"c"_s, fields);
    for (const QStringList &row : DayClose::rows(r, translate)) {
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

} // namespace lirvane
