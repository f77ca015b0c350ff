#pragma once

#include "datasource.h"
#include "report.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace lirvane {

// The multi-part printing options of section Main in Config.ini.
struct ReceiptPrintOptions
{
    bool isOnePaperOneLian = true; // each part on its own sheet; false: all parts on one
    bool isPortrait = true;
    int PrintCopies = 1;
    bool isLian2 = false;
    bool isLian3 = false;
    QString Lian1 = QStringLiteral("① 存根联");
    QString Lian2 = QStringLiteral("② 客户联");
    QString Lian3 = QStringLiteral("③ 财务联");
    QPointF printOffset; // millimetres, PrintOffsetX / PrintOffsetY
    bool MarkReprints = true; // every print after the first carries "补打" and its number

    // Reads the saved options; absent keys keep the defaults above, and a copy count that
    // is not a positive whole number counts as 1. An empty path means the data folder's
    // Config.ini.
    static ReceiptPrintOptions fromSettings(const QString &configPath = {});
};

// Printing a stored receipt through a layout of Data/Template: the data sources "d" (the
// receipt with its lines) and "s" (the print settings row), the pictures PicLogo1..3 and
// picQRCode1..3, the part labels mmLian1..3, and one run of pages per printed part.
class ReceiptPrint
{
public:
    // Prepares the receipt's pages. False, with the report untouched and *error set, when
    // no number is given, the receipt does not exist or the database fails. A layout file
    // that is missing or cannot be read is no failure: the report stays empty apart from
    // a page that says so (layoutProblem()).
    bool prepare(const QString &receiptNO, const QString &layoutName,
                 const ReceiptPrintOptions &options, QString *error = nullptr);

    Report &report() { return m_report; }
    const Report &report() const { return m_report; }
    // What the note page says when the layout was missing or broken; otherwise empty.
    QString layoutProblem() const { return m_layoutProblem; }
    // The picture files named by the print settings at the last prepare().
    QString logoFile() const { return m_logo; }
    QString qrCodeFile() const { return m_qrCode; }

    // The prepared pages as PDF, images, on paper or in the preview window. Printing
    // refuses, with the note as *error, when the layout was missing or broken; the other
    // outputs show the note.
    bool writePdf(const QString &path, QString *error = nullptr) const;
    bool writePng(const QString &dir, QStringList *files = nullptr, QString *error = nullptr,
                  double dpi = 150) const;
    bool print(QPrinter *printer, QString *error = nullptr) const;
    // `title`: the window's caption, by default "打印预览 - <number>". Showing the pages
    // counts nothing; printing from the preview window counts as a print (printCounted).
    int preview(QWidget *parent = nullptr, const QString &title = {});

    // One counted print of the prepared receipt: adds one to its PrintCount and runs
    // `output` (paper, PDF) on pages that carry this print's number, in one transaction,
    // so an output that fails leaves the count as it was. The pages are prepared again
    // when another desk printed the receipt since prepare(). On a read-only database the
    // output is written uncounted.
    bool printCounted(const std::function<bool(QString *)> &output, QString *error = nullptr);
    // The number the prepared pages carry: the prints so far plus one.
    int printNumber() const { return m_printNumber; }

    // Data/Template/<layoutName>.fr3
    static QString layoutPath(const QString &layoutName);
    // The source "d": one record per line of the receipt in line order, every record
    // carrying the whole heading; one record with empty line fields for a receipt without
    // lines; none for an unknown number.
    // `printNumber` is the number of the print the data is for (PrintCount); by default
    // the stored count plus one. ReprintMark holds "补打（第N次打印）" from the second
    // print on, when `markReprints` is set; on a refund it starts with its refundMark.
    static bool receiptData(const QString &receiptNO, DataSource *d, QString *error = nullptr,
                            std::optional<int> printNumber = std::nullopt, bool markReprints = true);
    static QString reprintMark(int printNumber, bool markReprints);
    // "退费（原收据 <number>）" for a refund of the receipt `originalNO`; empty for none.
    static QString refundMark(const QString &originalNO);
    // OwedBefore and OwedAfter: what the student owed before and after the receipt on the
    // charges it paid against, empty when it paid none; OwedMark "尚欠 <OwedAfter> 元" then,
    // so a layout prints nothing on a receipt without a charge.
    static QString owedMark(const QString &owedAfter);
    // The source "s": the print settings row.
    static bool settingData(DataSource *s, QString *error = nullptr);
    // The field names of "d", in order.
    static QStringList receiptFields();

private:
    bool prepareAs(const QString &receiptNO, const QString &layoutName, const ReceiptPrintOptions &options,
                   std::optional<int> printNumber, QString *error);

    Report m_report;
    QString m_receiptNO;
    QString m_layoutName;
    ReceiptPrintOptions m_options;
    int m_printNumber = 1;
    QString m_layoutProblem;
    QString m_logo;
    QString m_qrCode;
};

} // namespace lirvane
