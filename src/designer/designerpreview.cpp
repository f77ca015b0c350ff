/*
 * Builds the data a layout preview prints from, then fills a Report with it. sampleReceiptData and
 * sampleSettingData create in memory the two sources a receipt layout reads: "d" holds the receipt
 * and its lines, and "s" holds the print settings. prepareLayoutPreview either keeps those samples
 * or replaces them with a stored receipt read through ReceiptPrint. It then hands the layout and
 * both sources to the report, loads the logo and QR pictures whose files exist, sets the copy-part
 * labels and the print offset, and prepares the report last.
 */
#include "designerpreview.h"

#include "database.h"
#include "money.h"
#include "receiptprint.h"
#include "report.h"

#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace lirvane {

DataSource sampleReceiptData()
{
    // Each detail line becomes one row that also carries every heading field, so a heading field
    // reads the same from whichever row it is taken.
    DataSource d(u"d"_s, ReceiptPrint::receiptFields());
    // This equals the sum of the two lines below: 3 × 19500 = 58500 plus 1 × 50 = 50, which gives
    // 58550.
    const Fen total = 58550;
    QHash<QString, QVariant> heading = {
        {u"mReceiptNO"_s, u"A0000001"_s},      {u"mReceiptDate"_s, u"2026-03-01 09:30:00"_s},
        {u"mStudentNO"_s, u"S0001"_s},         {u"mStudentName"_s, u"张三"_s},
        {u"mStudentPhone"_s, u"13800000000"_s}, {u"mSchool"_s, u"实验小学"_s},
        {u"mGrade"_s, u"三年级二班"_s},          {u"mMajor"_s, u"钢琴"_s},
        {u"mTeacher"_s, u"李老师"_s},            {u"mClasstime"_s, u"周六 9:00"_s},
        {u"mClassroom"_s, u"201"_s},            {u"mTuition"_s, u"春季班"_s},
        {u"mPayType"_s, u"现金"_s},             {u"mAccountant"_s, u"王会计"_s},
        {u"mRecheck"_s, u"赵复核"_s},            {u"mCashier"_s, u"刘出纳"_s},
        {u"mTotal"_s, formatAmount(total)},     {u"mRemark"_s, u"样例收据"_s},
        {u"mTotalBig"_s, AmountToCapitals(total).value_or(QString())},
        {u"mTotalBigStd"_s, AmountToCapitalsStd(total).value_or(QString())},
        // A reprint, so the designer shows where the mark lands.
        {u"PrintCount"_s, 2},
        {u"ReprintMark"_s, ReceiptPrint::reprintMark(2, true)},
        // A receipt paying part of a charge, so the owing shows too.
        {u"OwedBefore"_s, formatAmount(120000)},
        {u"OwedAfter"_s, formatAmount(120000 - total)},
        {u"OwedMark"_s, ReceiptPrint::owedMark(formatAmount(120000 - total))},
    };
    // The i-th entry goes to mTotalBig(9 − i), so the first entry lands in mTotalBig9 and the
    // ninth in mTotalBig1. Any entries past the ninth are dropped.
    const QStringList bigDigits = totalBigDigits(total);
    for (int i = 0; i < bigDigits.size() && i < 9; ++i)
        heading.insert(u"mTotalBig%1"_s.arg(9 - i), bigDigits.at(i));
    struct Line
    {
        const char16_t *code, *name, *unit, *num;
        Fen price;
    };
    const Line lines[] = {{u"A01", u"钢琴课", u"节", u"3", 19500}, {u"B02", u"练习册", u"本", u"1", 50}};
    int index = 1;
    for (const Line &l : lines) {
        QHash<QString, QVariant> row = heading;
        // The count is parsed from the same text that dNum shows. For A01 this gives 19500 × 3 =
        // 58500.
        const Fen sub = l.price * QString::fromUtf16(l.num).toLongLong();
        row.insert(u"dIndex"_s, QString::number(index++));
        row.insert(u"dCode"_s, QString::fromUtf16(l.code));
        row.insert(u"dProductName"_s, QString::fromUtf16(l.name));
        row.insert(u"dProductUnit"_s, QString::fromUtf16(l.unit));
        row.insert(u"dNum"_s, QString::fromUtf16(l.num));
        row.insert(u"dPrice"_s, formatAmount(l.price));
        row.insert(u"dSubTotal"_s, formatAmount(sub));
        // The digits are spread over dSubTotal9 down to dSubTotal1, following the same scheme as
        // the total above.
        const QStringList digits = subTotalDigits(sub);
        for (int i = 0; i < digits.size() && i < 9; ++i)
            row.insert(u"dSubTotal%1"_s.arg(9 - i), digits.at(i));
        d.addRow(row);
    }
    return d;
}

DataSource sampleSettingData()
{
    // There is one row whose values follow the field order given here. Logo and QRCode are empty,
    // so the sample loads no pictures.
    DataSource s(u"s"_s, {u"Logo"_s, u"QRCode"_s, u"ReceiptTitle"_s, u"BottomRemark"_s, u"RightRemark"_s});
    s.addRow(QVariantList{QString(), QString(), u"收 款 收 据"_s,
                          u"地址：人民路1号　电话：0755-12345678"_s, QString()});
    return s;
}

bool prepareLayoutPreview(const ReportDocument &document, const QString &receiptNO, Report *report,
                          QString *error)
{
    DataSource d = sampleReceiptData();
    DataSource s = sampleSettingData();
    // A receipt number made only of blanks counts as empty and selects the sample.
    const bool stored = !receiptNO.trimmed().isEmpty();
    if (stored) {
        QString why;
        if (!Database::instance().isOpen()) {
            if (error)
                *error = u"数据库未打开，无法读取收据 %1"_s.arg(receiptNO.trimmed());
            return false;
        }
        // Settings are read only after the receipt was read, and why holds the reason from
        // whichever read failed.
        if (!ReceiptPrint::receiptData(receiptNO.trimmed(), &d, &why)
            || !ReceiptPrint::settingData(&s, &why)) {
            if (error)
                *error = u"读取收据数据失败：%1"_s.arg(why);
            return false;
        }
        // A receipt that reads without error but yields no row is reported as not found.
        if (d.rowCount() == 0) {
            if (error)
                *error = u"未找到收据：%1"_s.arg(receiptNO.trimmed());
            return false;
        }
    }
    // When no receipt number was given and the database is closed, default options are used, so
    // the sample still previews without a database.
    const ReceiptPrintOptions options = stored || Database::instance().isOpen()
        ? ReceiptPrintOptions::fromSettings()
        : ReceiptPrintOptions();
    report->clear();
    report->setDocument(document);
    report->addDataSource(s);
    report->addDataSource(d);
    // One logo file fills all three picture names. An empty path or a missing file leaves them as
    // the layout has them.
    const QString logo = s.value(0, u"Logo"_s).toString();
    if (!logo.isEmpty() && QFileInfo::exists(logo))
        for (const QString &name : {u"PicLogo1"_s, u"PicLogo2"_s, u"PicLogo3"_s})
            report->loadPicture(name, logo);
    const QString qr = s.value(0, u"QRCode"_s).toString();
    if (!qr.isEmpty() && QFileInfo::exists(qr))
        for (const QString &name : {u"picQRCode1"_s, u"picQRCode2"_s, u"picQRCode3"_s})
            report->loadPicture(name, qr);
    report->setText(u"mmLian1"_s, options.Lian1);
    report->setText(u"mmLian2"_s, options.Lian2);
    report->setText(u"mmLian3"_s, options.Lian3);
    report->setPrintOffset(options.printOffset);
    // This runs last, after the pictures, labels and offset are in place.
    report->prepare();
    return true;
}

} // namespace lirvane
