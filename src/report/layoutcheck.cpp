/*
 * Checks a report layout against the data sources and fields that a printing path supplies, and
 * gathers one readable message per problem. checkLayout goes through each page. It first checks
 * that detail bands are bound to known sources, then visits every placed object through
 * forEachPlacedObject to test its field expressions, its picture file and whether it stays on the
 * paper. checkLayoutFile loads a file with Report::load and checks it, using the file's own folder
 * as the base for relative picture paths. Source and field names are compared without regard to
 * letter case.
 */
#include "layoutcheck.h"

#include "layoutgeometry.h"
#include "receiptprint.h"
#include "report.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Objects may overshoot the paper by up to a hundredth of a millimetre without being reported, so
// rounding in stored coordinates does not count as leaving the page.
constexpr double kTolerance = 0.01; // mm

QString kindName(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Text:
        return u"文本"_s;
    case ReportObject::Picture:
        return u"图片"_s;
    case ReportObject::Line:
        return u"线条"_s;
    case ReportObject::Rect:
        return u"矩形"_s;
    case ReportObject::QrCode:
        return u"二维码"_s;
    case ReportObject::Subreport:
        return u"子报表"_s;
    }
    // Reached only for a value outside the listed kinds; the message then names no kind.
    return QString();
}

// How a message names an object: its name, else its kind, text and place.
QString describe(const ReportObject &o, const QRectF &onPage, int page)
{
    QString what = kindName(o.kind);
    // A name takes precedence over the text; the text is cut to 30 characters so a long text does
    // not flood the message.
    if (!o.name.isEmpty())
        what += u" "_s + o.name;
    else if (!o.text.isEmpty())
        what += u" “%1”"_s.arg(o.text.left(30));
    // Pages are numbered from 1 in messages, and coordinates print with up to six significant
    // digits, so 12.5 prints as 12.5 and not as 12.500000.
    return u"第 %1 页 %2（x=%3, y=%4 毫米）"_s.arg(page + 1)
        .arg(what)
        .arg(onPage.x(), 0, 'g', 6)
        .arg(onPage.y(), 0, 'g', 6);
}

bool knownSource(const LayoutFields &fields, const QString &source)
{
    // LayoutFields keys are lower case, so lowering the source name makes the lookup ignore case.
    return fields.contains(source.toLower());
}

bool knownField(const LayoutFields &fields, const QString &source, const QString &field)
{
    // An unknown source yields an empty list, so the loop finds nothing and the function returns
    // false.
    for (const QString &f : fields.value(source.toLower()))
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

LayoutFields receiptLayoutFields()
{
    // The fields of "d" come from ReceiptPrint::receiptFields(), while "s" lists its five settings
    // fields here, so a layout can only use a settings field that appears in this list.
    return {
        {u"d"_s, ReceiptPrint::receiptFields()},
        {u"s"_s, {u"Logo"_s, u"QRCode"_s, u"ReceiptTitle"_s, u"BottomRemark"_s, u"RightRemark"_s}},
    };
}

QStringList checkLayout(const ReportDocument &document, const LayoutFields &fields,
                        const QString &baseDir)
{
    // Matches [source.field] with optional spaces inside the brackets, where both names are
    // identifiers that start with a letter or an underscore. Bracketed words without a dot, such
    // as [PAGE], do not match and are never reported.
    static const QRegularExpression expression(u"\\[\\s*([A-Za-z_]\\w*)\\.([A-Za-z_]\\w*)\\s*\\]"_s);
    QStringList problems;
    for (int page = 0; page < document.pages.size(); ++page) {
        const ReportPage &p = document.pages[page];
        // The paper runs from (0, 0) in page millimetres and the margins are not subtracted, so an
        // object inside a margin still counts as on the page.
        const QRectF paper(0, 0, p.width, p.height);
        // Reports a detail band whose source is not known; a band with no source is not checked.
        // `where` names the subreport for its bands and is empty for the page's own bands.
        auto checkBands = [&](const auto &bands, const QString &where) {
            for (const ReportBand &b : bands)
                if (b.type == ReportBand::Detail && !b.dataSource.isEmpty()
                    && !knownSource(fields, b.dataSource))
                    problems.append(u"第 %1 页 %2的明细带绑定的数据源 %3 不存在"_s.arg(page + 1)
                                        .arg(where, b.dataSource));
        };
        checkBands(p.bands, QString());
        forEachPlacedObject(document, page, [&](const LayoutObjectRef &, const ReportObject &o,
                                                const QRectF &placed) {
            // Normalizing gives positive width and height to a rectangle stored with negative
            // ones, as a line drawn backwards may be, before the bounds test and the position in
            // the message.
            const QRectF rect = placed.normalized();
            const QString who = describe(o, rect, page);
            // A subreport's bands are checked when the subreport object itself is visited.
            if (o.kind == ReportObject::Subreport)
                checkBands(o.bands, u"子报表 %1 "_s.arg(o.name));
            if (o.kind == ReportObject::Text || o.kind == ReportObject::QrCode) {
                for (auto it = expression.globalMatch(o.text); it.hasNext();) {
                    const auto m = it.next();
                    const QString source = m.captured(1), field = m.captured(2);
                    // For an unknown source the message quotes the whole expression, and the field
                    // is tested only once the source is known, so one expression gives at most one
                    // message.
                    if (!knownSource(fields, source))
                        problems.append(u"%1：数据源 %2 不存在（%3）"_s.arg(who, source, m.captured(0)));
                    else if (!knownField(fields, source, field))
                        problems.append(u"%1：数据源 %2 没有字段 %3"_s.arg(who, source, field));
                }
            }
            // Only pictures that refer to a file and carry no embedded data are checked; a
            // relative path is resolved against baseDir and an absolute one is kept as it is.
            if (o.kind == ReportObject::Picture && !o.file.isEmpty() && o.data.isEmpty()) {
                const QString file = QDir(baseDir).absoluteFilePath(o.file);
                if (!QFileInfo(file).isFile())
                    problems.append(u"%1：图片文件不存在：%2"_s.arg(who, o.file));
                else if (o.image.isNull())
                    problems.append(u"%1：图片文件无法读取：%2"_s.arg(who, o.file));
            }
            // Lines have no area, so QRectF::contains() would refuse them.
            const bool inside = rect.left() >= paper.left() - kTolerance
                && rect.top() >= paper.top() - kTolerance
                && rect.right() <= paper.right() + kTolerance
                && rect.bottom() <= paper.bottom() + kTolerance;
            // Hidden objects may lie off the page without a message.
            if (o.visible && !inside)
                problems.append(u"%1：超出页面（页面 %2 × %3 毫米）"_s.arg(who)
                                    .arg(p.width, 0, 'g', 6)
                                    .arg(p.height, 0, 'g', 6));
        });
    }
    return problems;
}

QStringList checkLayoutFile(const QString &path, const LayoutFields &fields)
{
    Report report;
    QString error;
    // A load failure returns its error as the only message and the checks are skipped.
    if (!report.load(path, &error))
        return {error};
    return checkLayout(report.document(), fields, QFileInfo(path).absolutePath());
}

} // namespace lirvane
