/*
 * Builds receipt pages from the database and sends them to PDF, images, a printer or the preview
 * window. prepareAs reads the print settings row as source "s" and the receipt heading joined with
 * its lines as source "d", loads the layout, pictures and part labels into m_report, and runs it
 * once or once per part. The members it sets are what every output and printCounted use
 * afterwards, so prepare must come first. printCounted raises the stored PrintCount and writes an
 * audit entry in one transaction, preparing the pages again when the stored count differs from
 * theirs.
 */
#include "receiptprint.h"

#include "audit.h"
#include "charges.h"
#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "money.h"
#include "records.h"
#include "reportpreview.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Columns of tb_ReceiptMain and tb_ReceiptDetail in the order of the fields of "d"; each
// field is the column with the prefix m or d.
const QStringList &headingColumns()
{
    static const QStringList c = [] {
        QStringList l = {u"ReceiptNO"_s, u"ReceiptDate"_s};
        l += TStudent::columns();
        l += {u"Tuition"_s, u"PayType"_s, u"Accountant"_s, u"Recheck"_s, u"Cashier"_s, u"Total"_s,
              u"TotalBig"_s};
        // The capital-figure columns follow TotalBig in descending order, TotalBig9 first and
        // TotalBig1 last, and the field list keeps that order too.
        for (int i = 9; i >= 1; --i)
            l.append(u"TotalBig%1"_s.arg(i));
        l.append(u"Remark"_s);
        return l;
    }();
    return c;
}

const QStringList &lineColumns()
{
    static const QStringList c = [] {
        QStringList l = {u"index"_s, u"Code"_s, u"ProductName"_s, u"ProductUnit"_s, u"Num"_s,
                         u"Price"_s, u"SubTotal"_s};
        for (int i = 9; i >= 1; --i)
            l.append(u"SubTotal%1"_s.arg(i));
        l.append(u"Remark"_s);
        return l;
    }();
    return c;
}

QString fieldName(QChar prefix, const QString &column)
{
    // Upper-cases only the first letter: 'm' with ReceiptNO gives mReceiptNO, 'd' with index gives
    // dIndex.
    return QString(prefix) + column.at(0).toUpper() + column.mid(1);
}

// An amount column as read from the database (a double from SQLite, a text from
// PostgreSQL's NUMERIC) in whole fen.
std::optional<Fen> amountOf(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // The double is written as decimal text with four places, 12.5 becoming "12.5000", so
        // parseAmount reads text just as it does for PostgreSQL; NaN and infinities give no
        // amount.
        return parseAmount(QString::number(d, 'f', 4));
    }
    return parseAmount(v.toString().trimmed());
}

QString amountText(const QVariant &v)
{
    if (const auto fen = amountOf(v))
        return formatAmount(*fen);
    // Text that is not an amount is shown as stored rather than dropped; only NULL gives an empty
    // string.
    return v.isNull() ? QString() : v.toString();
}

QString quantityText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    const QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 4)
                                                         : v.toString().trimmed();
    // A double is first written with four decimals, as in amountOf; text that parseQuantity
    // rejects falls back to the stored value.
    if (const auto q = parseQuantity(text))
        return formatQuantity(*q);
    return v.toString();
}

QString plain(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double below 1e15 loses its decimals, so 3.0 prints as "3"; the bound keeps the
        // value inside qint64 and inside what a double holds exactly.
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return v.toString();
}

} // namespace

ReceiptPrintOptions ReceiptPrintOptions::fromSettings(const QString &path)
{
    ReceiptPrintOptions o;
    const QString main = Settings::main();
    o.isOnePaperOneLian = IniReadBool(main, u"isOnePaperOneLian"_s, true, path);
    o.isPortrait = IniReadBool(main, u"isPortrait"_s, true, path);
    bool ok = false;
    // A copy count of "0", "-2" or "two" falls back to 1.
    const int copies = IniReadString(main, u"PrintCopies"_s, u"1"_s, path).trimmed().toInt(&ok);
    o.PrintCopies = ok && copies > 0 ? copies : 1;
    o.isLian2 = IniReadBool(main, u"isLian2"_s, false, path);
    o.isLian3 = IniReadBool(main, u"isLian3"_s, false, path);
    o.Lian1 = IniReadString(main, u"Lian1"_s, o.Lian1, path);
    o.Lian2 = IniReadString(main, u"Lian2"_s, o.Lian2, path);
    o.Lian3 = IniReadString(main, u"Lian3"_s, o.Lian3, path);
    // Offsets accept a decimal comma, "1,5" reading as 1.5; text that is not a finite number gives
    // 0.
    auto offset = [&](const QString &key) {
        QString text = IniReadString(main, key, u"0"_s, path).trimmed();
        text.replace(u',', u'.');
        bool isNumber = false;
        const double v = text.toDouble(&isNumber);
        return isNumber && std::isfinite(v) ? v : 0.0;
    };
    o.printOffset = QPointF(offset(u"PrintOffsetX"_s), offset(u"PrintOffsetY"_s));
    o.MarkReprints = IniReadBool(main, u"MarkReprints"_s, true, path);
    return o;
}

QStringList ReceiptPrint::receiptFields()
{
    QStringList fields;
    for (const QString &c : headingColumns())
        fields.append(fieldName(u'm', c));
    for (const QString &c : lineColumns())
        fields.append(fieldName(u'd', c));
    // The six computed fields come after every table column, in the order receiptData appends them
    // to each row; receiptData counts on exactly six.
    fields.append(u"mTotalBigStd"_s);
    fields.append(u"PrintCount"_s);
    fields.append(u"ReprintMark"_s);
    fields += {u"OwedBefore"_s, u"OwedAfter"_s, u"OwedMark"_s};
    return fields;
}

QString ReceiptPrint::reprintMark(int printNumber, bool markReprints)
{
    // Print 1, and any print with marking off, gives an empty mark; print 3 gives "补打（第3次打印）".
    return markReprints && printNumber > 1 ? u"补打（第%1次打印）"_s.arg(printNumber) : QString();
}

QString ReceiptPrint::refundMark(const QString &originalNO)
{
    return originalNO.isEmpty() ? QString() : u"退费（原收据 %1）"_s.arg(originalNO);
}

QString ReceiptPrint::owedMark(const QString &owedAfter)
{
    return owedAfter.isEmpty() ? QString() : u"尚欠 %1 元"_s.arg(owedAfter);
}

bool ReceiptPrint::receiptData(const QString &receiptNO, DataSource *d, QString *error,
                               std::optional<int> printNumber, bool markReprints)
{
    QStringList select;
    for (const QString &c : headingColumns())
        select.append(u"m.%1 AS %2"_s.arg(c, fieldName(u'm', c)));
    for (const QString &c : lineColumns())
        select.append(u"d.%1 AS %2"_s.arg(c == u"index" ? u"\"index\""_s : c, fieldName(u'd', c)));
    // These two extra columns sit right after the field columns, read below at columnCount and
    // columnCount + 1.
    select.append(u"COALESCE(m.PrintCount, 0) AS storedPrintCount"_s);
    select.append(u"COALESCE(m.RefundOf, '') AS refundOf"_s);
    const QString sql = u"SELECT %1 FROM tb_ReceiptMain m "
                        "LEFT OUTER JOIN tb_ReceiptDetail d ON m.ReceiptNO = d.ReceiptNO "
                        "WHERE m.ReceiptNO = :no ORDER BY d.\"index\" ASC, d.ID ASC"_s
                            .arg(select.join(u", "_s));
    // Asked first: another query run while this one is read would end it on PostgreSQL.
    QString owedBefore, owedAfter;
    if (const auto owed = ChargeStore::receiptOwing(receiptNO)) {
        owedBefore = formatAmount(owed->before);
        owedAfter = formatAmount(owed->after);
    }
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q, sql, {{u"no"_s, receiptNO}}, error))
        return false;

    const QStringList fields = receiptFields();
    DataSource source(u"d"_s, fields);
    const int total = int(fields.indexOf(u"mTotal"_s));
    const QStringList amounts = {u"dPrice"_s, u"dSubTotal"_s};
    // mTotalBigStd, PrintCount, ReprintMark and the three Owed fields are computed.
    const int columnCount = int(fields.size()) - 6;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columnCount; ++i) {
            const QVariant v = q.value(i);
            const QString &f = fields.at(i);
            // Price, SubTotal and Total go through amountText, Num through quantityText, every
            // other column, Tuition and the capital-figure columns included, through plain.
            if (i == total || amounts.contains(f))
                row.append(amountText(v));
            else if (f == u"dNum")
                row.append(quantityText(v));
            else
                row.append(plain(v));
        }
        QString capitals;
        // Capitals come from the total itself; a NULL or unreadable total, or a failing
        // conversion, leaves them empty.
        if (const auto fen = amountOf(q.value(total)))
            capitals = AmountToCapitalsStd(*fen).value_or(QString());
        row.append(capitals);
        // With no number given, a stored count of 2 makes this print number 3.
        const int number = printNumber.value_or(int(q.value(columnCount).toLongLong()) + 1);
        row.append(number);
        // The title area tells a refund from a receipt on every print, a reprint after it.
        QStringList marks = {refundMark(q.value(columnCount + 1).toString()), reprintMark(number, markReprints)};
        // Empty marks are dropped before joining, so a plain first print gets an empty ReprintMark
        // and a refund's first print only its refund mark.
        marks.removeAll(QString());
        row.append(marks.join(u' '));
        row += {owedBefore, owedAfter, owedMark(owedAfter)};
        source.addRow(row);
    }
    *d = source;
    return true;
}

bool ReceiptPrint::settingData(DataSource *s, QString *error)
{
    QSqlQuery q(Database::instance().connection());
    // Named in the query itself: PostgreSQL gives unquoted names back in small letters.
    QStringList columns;
    for (const QString &c : {u"ID"_s, u"Logo"_s, u"QRCode"_s, u"ReceiptTitle"_s, u"BottomRemark"_s, u"RightRemark"_s})
        columns.append(u"%1 AS \"%1\""_s.arg(c));
    if (!runQuery(q, u"SELECT %1 FROM tb_PrintSetting WHERE ID = 1"_s.arg(columns.join(u", "_s)), {}, error))
        return false;
    *s = DataSource::fromQuery(u"s"_s, q);
    return true;
}

QString ReceiptPrint::layoutPath(const QString &layoutName)
{
    return QDir(DataFolder::templateDir()).filePath(layoutName + u".fr3"_s);
}

bool ReceiptPrint::prepare(const QString &receiptNO, const QString &layoutName,
                           const ReceiptPrintOptions &options, QString *error)
{
    return prepareAs(receiptNO, layoutName, options, std::nullopt, error);
}

bool ReceiptPrint::prepareAs(const QString &receiptNO, const QString &layoutName,
                             const ReceiptPrintOptions &options, std::optional<int> printNumber,
                             QString *error)
{
    const QString number = receiptNO.trimmed();
    if (number.isEmpty()) {
        if (error)
            *error = u"请先选择要打印的收据！"_s;
        return false;
    }
    // Both statements run first, so a failure leaves the last prepared receipt as it was.
    DataSource s;
    DataSource d;
    QString why;
    // A failing settings read stops before the receipt is read; why holds the first failure's
    // message.
    if (!settingData(&s, &why) || !receiptData(number, &d, &why, printNumber, options.MarkReprints)) {
        if (error)
            *error = u"读取收据数据失败：%1"_s.arg(why);
        return false;
    }
    // The WHERE on the heading makes an unknown number give no rows, while the outer join gives a
    // receipt without lines one row.
    if (d.rowCount() == 0) {
        if (error)
            *error = u"未找到收据：%1"_s.arg(number);
        return false;
    }
    bool isVoid = false;
    {
        QSqlQuery q(Database::instance().connection());
        if (!runQuery(q, u"SELECT Voided FROM tb_ReceiptMain WHERE ReceiptNO = :no"_s, {{u"no"_s, number}}, &why)) {
            if (error)
                *error = u"读取收据数据失败：%1"_s.arg(why);
            return false;
        }
        // A receipt whose row is gone since the read above counts as not void.
        isVoid = q.next() && q.value(0).toInt() != 0;
    }

    m_receiptNO = number;
    m_layoutName = layoutName;
    m_options = options;
    // The PrintCount field of the first record, which every record carries with the heading.
    m_printNumber = d.value(0, u"PrintCount"_s).toInt();
    m_layoutProblem.clear();
    m_report.clear();

    // A name is a file of the layout folder, never a path elsewhere.
    const bool plainName = !layoutName.isEmpty() && !layoutName.contains(u'/')
        && !layoutName.contains(u'\\') && layoutName != u".."_s;
    const QString path = layoutPath(layoutName);
    if (!plainName || !QFileInfo::exists(path)) {
        m_layoutProblem = u"未找到打印模板：%1"_s.arg(layoutName);
    } else if (QString loadError; !m_report.load(path, &loadError)) {
        m_layoutProblem = u"打印模板无法读取：%1\n%2"_s.arg(layoutName, loadError);
    }

    m_report.setOrientation(options.isPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);

    m_report.addDataSource(s);
    // The same logo file fills all three picture slots, one per part; a path that does not exist
    // loads nothing.
    m_logo = s.value(0, u"Logo"_s).toString();
    if (!m_logo.isEmpty() && QFileInfo::exists(m_logo))
        for (const QString &name : {u"PicLogo1"_s, u"PicLogo2"_s, u"PicLogo3"_s})
            m_report.loadPicture(name, m_logo);
    m_qrCode = s.value(0, u"QRCode"_s).toString();
    if (!m_qrCode.isEmpty() && QFileInfo::exists(m_qrCode))
        for (const QString &name : {u"picQRCode1"_s, u"picQRCode2"_s, u"picQRCode3"_s})
            m_report.loadPicture(name, m_qrCode);

    m_report.addDataSource(d);
    m_report.setCopies(options.PrintCopies);
    m_report.setPrintOffset(options.printOffset);

    const QStringList labels = {u"mmLian1"_s, u"mmLian2"_s, u"mmLian3"_s};
    auto labelAll = [&](const QString &text) {
        for (const QString &name : labels)
            m_report.setText(name, text);
    };
    // A layout that cannot be laid out prints the page that says why.
    auto prepareRun = [this](bool append) {
        QString why;
        // Only the first problem is kept; a layout problem found earlier is not overwritten by a
        // later prepare failure.
        if (!m_report.prepare(append, &why) && m_layoutProblem.isEmpty())
            m_layoutProblem = why;
    };
    // A layout that holds several part labels puts the parts on one sheet: it is printed
    // once, each part with its own label, whatever the mode says. The mode only decides
    // for layouts with one part.
    const bool severalParts = m_report.findObject(labels.at(1)) || m_report.findObject(labels.at(2));
    if (severalParts || !options.isOnePaperOneLian) {
        m_report.setText(labels.at(0), options.Lian1);
        m_report.setText(labels.at(1), options.Lian2);
        m_report.setText(labels.at(2), options.Lian3);
        // All three labels get their texts even when a part is switched off, and a single run is
        // prepared.
        prepareRun(false);
    } else {
        // One part per sheet: each enabled part relabels every label and appends its own run, so
        // Lian1 with Lian3 gives two runs.
        labelAll(options.Lian1);
        prepareRun(false);
        if (options.isLian2) {
            labelAll(options.Lian2);
            prepareRun(true);
        }
        if (options.isLian3) {
            labelAll(options.Lian3);
            prepareRun(true);
        }
    }
    // A void receipt prints, but never as a receipt that could be taken for valid.
    if (isVoid)
        m_report.stampPages(u"作废"_s);
    if (!m_layoutProblem.isEmpty())
        m_report.addNotePage(m_layoutProblem);
    return true;
}

bool ReceiptPrint::writePdf(const QString &path, QString *error) const
{
    return m_report.exportPdf(path, error);
}

bool ReceiptPrint::writePng(const QString &dir, QStringList *files, QString *error, double dpi) const
{
    QString base = m_receiptNO;
    // Characters other than letters, digits, '-' and '_' become '_', so "A/1 2" names its files
    // "A_1_2"; an empty number uses "receipt".
    for (QChar &c : base)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    return m_report.exportPng(dir, base.isEmpty() ? u"receipt"_s : base, dpi, files, error);
}

bool ReceiptPrint::print(QPrinter *printer, QString *error) const
{
    // The note is for the screen; on a pre-printed form it would only spoil a sheet.
    if (!m_layoutProblem.isEmpty()) {
        if (error)
            *error = m_layoutProblem;
        return false;
    }
    return m_report.print(printer, error);
}

int ReceiptPrint::preview(QWidget *parent, const QString &title)
{
    // Printing from the window goes through printCounted, which runs print() inside the counting
    // transaction.
    return previewReport(m_report, parent, title.isEmpty() ? u"打印预览 - %1"_s.arg(m_receiptNO) : title,
                         m_layoutProblem, [this](QPrinter *printer, QString *error) {
                             return printCounted([this, printer](QString *e) { return print(printer, e); },
                                                 error);
                         });
}

bool ReceiptPrint::printCounted(const std::function<bool(QString *)> &output, QString *error)
{
    if (m_receiptNO.isEmpty()) {
        if (error)
            *error = u"请先选择要打印的收据！"_s;
        return false;
    }
    // A read-only database writes the output with no count, no audit entry and no transaction.
    if (Database::instance().isReadOnly())
        return output(error);
    Transaction transaction;
    if (!transaction.begin(error))
        return false;
    const Params no{{u"no"_s, m_receiptNO}};
    QSqlQuery q(Database::instance().connection());
    // The update and the select run in the same transaction, so the count read back is this
    // print's number, prints from other desks included.
    if (!runQuery(q, u"UPDATE tb_ReceiptMain SET PrintCount = COALESCE(PrintCount, 0) + 1 WHERE ReceiptNO = :no"_s,
                  no, error)
        || !runQuery(q, u"SELECT PrintCount, ReceiptDate FROM tb_ReceiptMain WHERE ReceiptNO = :no"_s, no, error))
        return false;
    if (!q.next()) {
        if (error)
            *error = u"未找到收据：%1"_s.arg(m_receiptNO);
        return false;
    }
    const int count = int(q.value(0).toLongLong());
    Audit::Change logged;
    logged.action = Audit::Action::receiptPrint();
    logged.receiptNO = m_receiptNO;
    // The first ten characters of ReceiptDate are kept as the day.
    logged.receiptDay = q.value(1).toString().left(10);
    logged.subject = u"第%1次打印"_s.arg(count);
    // The result is closed before Audit::append runs its own statements on the connection.
    q.finish();
    if (!Audit::append(logged, error))
        return false;
    // Another desk may have printed it since these pages were prepared.
    if (count != m_printNumber
        && !prepareAs(m_receiptNO, m_layoutName, m_options, count, error))
        return false;
    // commit is reached only after the output succeeds; every earlier return leaves the
    // transaction uncommitted.
    if (!output(error))
        return false;
    return transaction.commit(error);
}

} // namespace lirvane
