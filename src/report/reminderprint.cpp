/*
 * Produces payment reminder reports for students in arrears. reminderPage gathers a student's open
 * instalments by due date, reminderSchoolName derives a school name from the receipt title, and
 * reminderLayout builds a fixed layout whose fields read source "s", one row per student, and "i",
 * one row per instalment. reminderReport fills those two sources for each page and prepares one
 * appended run per student.
 */
#include "reminderprint.h"

#include "database.h"
#include "layoutparts.h"

#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Every date on the reminder is written in this form.
constexpr auto kDate = "yyyy-MM-dd";

using layoutparts::literal;
using layoutparts::textObject;

// Order matters: reminderReport fills the s row by position in exactly this order.
const QStringList &studentFields()
{
    static const QStringList f = {u"SchoolName"_s, u"StudentNO"_s, u"StudentName"_s, u"Phone"_s,
                                  u"Course"_s,     u"ClassName"_s, u"Teacher"_s,     u"AsOf"_s,
                                  u"Owed"_s,       u"OldestDue"_s, u"DaysOverdue"_s};
    return f;
}

// Also by position: the i row in reminderReport and the detail cells of reminderLayout, column c
// showing field c, follow this order.
const QStringList &instalmentFields()
{
    static const QStringList f = {u"Index"_s, u"ChargeID"_s, u"DueDate"_s, u"Amount"_s, u"Open"_s, u"DaysOverdue"_s};
    return f;
}

} // namespace

std::optional<ReminderPage> reminderPage(const ArrearsRow &student, QString *error)
{
    const auto charges = ChargeStore::list(student.studentId, false, error);
    if (!charges)
        return std::nullopt;
    struct Open
    {
        Instalment instalment;
        qint64 chargeId;
    };
    QList<Open> open;
    for (const Charge &c : *charges)
        for (const Instalment &i : c.instalments)
            if (i.open > 0)
                open.append({i, c.id});
    // The sort is stable, so instalments due the same day keep the order the charges were listed
    // in.
    std::stable_sort(open.begin(), open.end(), [](const Open &a, const Open &b) {
        return a.instalment.dueDate < b.instalment.dueDate;
    });
    ReminderPage page;
    page.student = student;
    for (const Open &o : open) {
        page.instalments.append(o.instalment);
        page.chargeIds.append(o.chargeId);
    }
    return page;
}

QString reminderSchoolName(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q, u"SELECT ReceiptTitle FROM tb_PrintSetting WHERE ID = 1"_s, {}, error))
        return QString();
    // A failed read returns empty; a missing row, or a blank title, gives an empty name too.
    QString title = q.next() ? q.value(0).toString().trimmed() : QString();
    // The title of the default receipt is no school's name; "某某学校收款收据" names one.
    QString compact = title;
    compact.remove(u' ').remove(u'\u3000');
    // The longer tail is tried first, so "学校收款收据" loses "收款收据", not only "收据"; a title that is
    // only "收据" leaves an empty name.
    for (const QString &tail : {u"收款收据"_s, u"收据"_s})
        if (compact.endsWith(tail)) {
            compact.chop(tail.size());
            return compact;
        }
    return title;
}

ReportDocument reminderLayout(const std::function<QString(const QString &)> &translate)
{
    // Fixed texts go through translate when one is set; an empty function leaves them as written.
    auto tr = [&translate](const QString &text) { return literal(translate ? translate(text) : text); };
    ReportPage page;
    page.name = u"Reminder"_s;
    page.margins = QMarginsF(20, 15, 20, 15);
    // The six column widths below add up to this 170, so the table spans the whole text width.
    const double width = 170;

    ReportBand header;
    header.type = ReportBand::PageHeader;
    header.height = 50;
    header.objects.append(textObject(QRectF(0, 0, width, 9), u"[s.SchoolName]"_s, 16, true, Qt::AlignCenter));
    header.objects.append(textObject(QRectF(0, 10, width, 9), tr(u"缴费通知单"_s), 18, true, Qt::AlignCenter));
    const QString studentLine = tr(u"学生编号：%1    学生姓名：%2    学生电话：%3"_s)
                                    .arg(u"[s.StudentNO]"_s, u"[s.StudentName]"_s, u"[s.Phone]"_s);
    header.objects.append(textObject(QRectF(0, 23, width, 6), studentLine, 11));
    const QString classLine = tr(u"上课内容：%1    班级信息：%2    上课老师：%3"_s)
                                  .arg(u"[s.Course]"_s, u"[s.ClassName]"_s, u"[s.Teacher]"_s);
    header.objects.append(textObject(QRectF(0, 29, width, 6), classLine, 11));
    header.objects.append(textObject(QRectF(0, 37, width, 10),
                                     tr(u"截至 %1，以下分期款项尚未缴清，请按时缴纳。"_s).arg(u"[s.AsOf]"_s), 11));

    const QStringList headers = {u"序号"_s, u"应收单号"_s, u"到期日期"_s, u"分期金额"_s, u"未缴金额"_s, u"逾期天数"_s};
    const QList<double> widths = {16, 30, 36, 30, 30, 28};
    ReportBand columns;
    columns.type = ReportBand::ColumnHeader;
    columns.height = 8;
    ReportBand detail;
    detail.type = ReportBand::Detail;
    detail.height = 7;
    detail.dataSource = u"i"_s;
    double x = 0;
    for (int c = 0; c < headers.size(); ++c) {
        // Columns 3 and 4, the instalment and open amounts, are right-aligned; the rest centred.
        const Qt::Alignment align = c == 3 || c == 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
        ReportObject h = textObject(QRectF(x, 0, widths.at(c), 8), tr(headers.at(c)), 10, true, Qt::AlignCenter);
        h.frame.sides = ReportFrame::All;
        h.fill = QColor(0xf2, 0xf2, 0xf2);
        columns.objects.append(h);
        ReportObject cell =
            textObject(QRectF(x, 0, widths.at(c), 7), u"[i.%1]"_s.arg(instalmentFields().at(c)), 10,
                       false, align);
        cell.frame.sides = ReportFrame::All;
        detail.objects.append(cell);
        x += widths.at(c);
    }

    ReportBand summary;
    summary.type = ReportBand::Summary;
    summary.height = 40;
    summary.objects.append(textObject(QRectF(0, 2, width, 8),
                                      tr(u"合计欠费：%1 元"_s).arg(u"[s.Owed]"_s), 12, true,
                                      Qt::AlignRight | Qt::AlignVCenter));
    summary.objects.append(textObject(QRectF(0, 16, width, 7),
                                      tr(u"缴费日期：______年____月____日        经办人：____________"_s), 11));
    summary.objects.append(textObject(QRectF(0, 28, width, 7), tr(u"通知日期：%1"_s).arg(u"[s.AsOf]"_s), 10,
                                      false, Qt::AlignRight | Qt::AlignVCenter));

    ReportBand footer;
    footer.type = ReportBand::PageFooter;
    footer.height = 8;
    footer.objects.append(textObject(QRectF(0, 2, width, 5), u"[PAGE] / [PAGES]"_s, 8, false,
                                     Qt::AlignRight | Qt::AlignVCenter));

    page.bands = {header, columns, detail, summary, footer};
    ReportDocument document;
    document.name = tr(u"缴费通知单"_s);
    document.pages.append(page);
    return document;
}

Report reminderReport(const QList<ReminderPage> &pages, QDate asOf, const QString &schoolName,
                      const std::function<QString(const QString &)> &translate)
{
    // An invalid asOf means today, used both for the overdue days and the printed date.
    const QDate day = asOf.isValid() ? asOf : QDate::currentDate();
    Report report;
    report.setDocument(reminderLayout(translate));
    for (const ReminderPage &p : pages) {
        const ArrearsRow &r = p.student;
        Fen owed = 0;
        DataSource i(u"i"_s, instalmentFields());
        for (qsizetype k = 0; k < p.instalments.size(); ++k) {
            const Instalment &in = p.instalments.at(k);
            // Owed is the sum of the listed open amounts, not a stored total.
            owed += in.open;
            // Only past due dates count: due three days before the day gives 3, due that day or
            // later gives 0 and an empty cell.
            const qint64 late = in.dueDate < day ? in.dueDate.daysTo(day) : 0;
            i.addRow(QVariantList{int(k + 1), p.chargeIds.value(k), in.dueDate.toString(QLatin1String(kDate)),
                                  formatAmount(in.amount), formatAmount(in.open),
                                  late > 0 ? QString::number(late) : QString()});
        }
        DataSource s(u"s"_s, studentFields());
        // The oldest due date and overdue days come from the arrears row, not from the
        // instalments.
        s.addRow(QVariantList{schoolName, r.studentNO, r.studentName, r.phone, r.course, r.className, r.teacher,
                              day.toString(QLatin1String(kDate)), formatAmount(owed),
                              r.oldestDue.toString(QLatin1String(kDate)), r.daysOverdue});
        report.addDataSource(s);
        report.addDataSource(i);
        // Each student's page is a run of its own, numbered 1 / 1 however many are printed.
        report.prepare(true);
    }
    return report;
}

} // namespace lirvane
