/*
 * Turns the internal names of columns and logged fields into the Chinese captions the windows
 * show. One lazily built hash maps each known name to its caption. fieldCaption looks up a single
 * name, and fieldPathCaption splits a dotted, possibly indexed path into segments and looks each
 * one up the same way. A name missing from the hash passes through unchanged in both, so a new
 * column shows its raw name rather than failing.
 */
#include "fieldcaptions.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace lirvane {

namespace {

// Built once, on the first call, and shared by both lookups; C++ runs the initialisation of a
// function-local static only once, even under concurrent calls. Keys are case-sensitive, so
// "Total" (合计金额) and "total" (金额) are separate entries. Several keys share one caption (byPayType
// and payType both give 付款方式), so a caption cannot be turned back into a single name.
const QHash<QString, QString> &captions()
{
    // Adding a field only needs an entry here: both public functions read this table and nothing
    // else.
    static const QHash<QString, QString> c = {
        // A receipt's heading, as the entry page labels it.
        {QStringLiteral("ReceiptNO"), QStringLiteral("收据编号")},
        {QStringLiteral("ReceiptDate"), QStringLiteral("开单日期")},
        {QStringLiteral("StudentNO"), QStringLiteral("学生编号")},
        {QStringLiteral("StudentName"), QStringLiteral("学生姓名")},
        {QStringLiteral("StudentPhone"), QStringLiteral("学生电话")},
        {QStringLiteral("FatherPhone"), QStringLiteral("父亲电话")},
        {QStringLiteral("MotherPhone"), QStringLiteral("母亲电话")},
        {QStringLiteral("Weixin"), QStringLiteral("微信")},
        {QStringLiteral("QQ"), QStringLiteral("QQ")},
        {QStringLiteral("Email"), QStringLiteral("Email")},
        {QStringLiteral("IDCard"), QStringLiteral("身份证号")},
        {QStringLiteral("Address"), QStringLiteral("现在住址")},
        {QStringLiteral("School"), QStringLiteral("学校信息")},
        {QStringLiteral("Grade"), QStringLiteral("班级信息")},
        {QStringLiteral("Major"), QStringLiteral("上课内容")},
        {QStringLiteral("Teacher"), QStringLiteral("上课老师")},
        {QStringLiteral("Classtime"), QStringLiteral("上课时间")},
        {QStringLiteral("Classroom"), QStringLiteral("上课地点")},
        {QStringLiteral("PayType"), QStringLiteral("付款方式")},
        {QStringLiteral("Accountant"), QStringLiteral("会计老师")},
        {QStringLiteral("Recheck"), QStringLiteral("复核老师")},
        {QStringLiteral("Cashier"), QStringLiteral("出纳老师")},
        {QStringLiteral("Remark"), QStringLiteral("备注")},
        {QStringLiteral("Tuition"), QStringLiteral("学费")},
        {QStringLiteral("Total"), QStringLiteral("合计金额")},
        {QStringLiteral("TotalBig"), QStringLiteral("合计大写")},
        {QStringLiteral("Voided"), QStringLiteral("已作废")},
        {QStringLiteral("VoidReason"), QStringLiteral("作废原因")},
        {QStringLiteral("VoidTime"), QStringLiteral("作废时间")},
        {QStringLiteral("VoidUser"), QStringLiteral("作废人")},
        {QStringLiteral("PrintCount"), QStringLiteral("打印次数")},
        {QStringLiteral("RefundOf"), QStringLiteral("原收据")},
        {QStringLiteral("RefundReason"), QStringLiteral("退费原因")},
        // Its lines and the charge items.
        {QStringLiteral("lines"), QStringLiteral("明细")},
        {QStringLiteral("index"), QStringLiteral("序号")},
        {QStringLiteral("Code"), QStringLiteral("助记码")},
        {QStringLiteral("ProductName"), QStringLiteral("收费项目")},
        {QStringLiteral("ProductUnit"), QStringLiteral("单位")},
        {QStringLiteral("Num"), QStringLiteral("数量")},
        {QStringLiteral("Price"), QStringLiteral("单价")},
        {QStringLiteral("SubTotal"), QStringLiteral("金额")},
        {QStringLiteral("RefundLine"), QStringLiteral("原收据行")},
        {QStringLiteral("ChargeLine"), QStringLiteral("应收行")},
        // Charges: what a student owes.
        {QStringLiteral("CreatedAt"), QStringLiteral("登记时间")},
        {QStringLiteral("CreatedBy"), QStringLiteral("登记人")},
        {QStringLiteral("Cancelled"), QStringLiteral("已取消")},
        {QStringLiteral("CancelReason"), QStringLiteral("取消原因")},
        {QStringLiteral("Gross"), QStringLiteral("应收")},
        {QStringLiteral("Discount"), QStringLiteral("减免")},
        {QStringLiteral("DiscountText"), QStringLiteral("减免方式")},
        {QStringLiteral("DiscountReason"), QStringLiteral("减免原因")},
        {QStringLiteral("Amount"), QStringLiteral("应收金额")},
        {QStringLiteral("Paid"), QStringLiteral("已收")},
        {QStringLiteral("Due"), QStringLiteral("尚欠")},
        {QStringLiteral("Owed"), QStringLiteral("欠费")},
        {QStringLiteral("instalments"), QStringLiteral("分期")},
        {QStringLiteral("DueDate"), QStringLiteral("到期日")},
        {QStringLiteral("Open"), QStringLiteral("未缴")},
        // Lists, accounts, numbering and print settings.
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("Table"), QStringLiteral("列表")},
        {QStringLiteral("Name"), QStringLiteral("名称")},
        {QStringLiteral("UserName"), QStringLiteral("用户名")},
        {QStringLiteral("RealName"), QStringLiteral("真实姓名")},
        {QStringLiteral("Power"), QStringLiteral("用户权限")},
        {QStringLiteral("Status"), QStringLiteral("状态")},
        {QStringLiteral("PasswordChanged"), QStringLiteral("密码已修改")},
        {QStringLiteral("ReceiptNOPreCustom"), QStringLiteral("自定义前缀")},
        {QStringLiteral("ReceiptNOPreDate"), QStringLiteral("加日期前缀")},
        {QStringLiteral("ReceiptNOBeginNum"), QStringLiteral("自定义起始数")},
        {QStringLiteral("Logo"), QStringLiteral("LOGO")},
        {QStringLiteral("QRCode"), QStringLiteral("二维码")},
        {QStringLiteral("ReceiptTitle"), QStringLiteral("收据标题")},
        {QStringLiteral("BottomRemark"), QStringLiteral("下方备注")},
        {QStringLiteral("RightRemark"), QStringLiteral("右侧备注")},
        // The daily close.
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("cashier"), QStringLiteral("出纳")},
        {QStringLiteral("receipts"), QStringLiteral("收据数")},
        {QStringLiteral("total"), QStringLiteral("金额")},
        {QStringLiteral("byPayType"), QStringLiteral("付款方式")},
        {QStringLiteral("payType"), QStringLiteral("付款方式")},
        {QStringLiteral("byItem"), QStringLiteral("收费项目")},
        {QStringLiteral("item"), QStringLiteral("收费项目")},
        {QStringLiteral("quantity"), QStringLiteral("数量")},
        {QStringLiteral("voids"), QStringLiteral("作废收据")},
        {QStringLiteral("receiptNO"), QStringLiteral("收据编号")},
        {QStringLiteral("reason"), QStringLiteral("原因")},
        {QStringLiteral("reprints"), QStringLiteral("补打收据")},
        {QStringLiteral("printCount"), QStringLiteral("打印次数")},
        {QStringLiteral("firstNO"), QStringLiteral("起始编号")},
        {QStringLiteral("lastNO"), QStringLiteral("结束编号")},
        {QStringLiteral("gaps"), QStringLiteral("断号")},
        {QStringLiteral("first"), QStringLiteral("起")},
        {QStringLiteral("last"), QStringLiteral("止")},
        {QStringLiteral("count"), QStringLiteral("数量")},
        {QStringLiteral("removedByRestoreOf"), QStringLiteral("还原删除")},
        {QStringLiteral("restoredAt"), QStringLiteral("还原时间")},
        {QStringLiteral("closedAt"), QStringLiteral("日结时间")},
        {QStringLiteral("closedBy"), QStringLiteral("日结人")},
        {QStringLiteral("changesAfterClose"), QStringLiteral("日结后变更")},
        {QStringLiteral("refunds"), QStringLiteral("退费张数")},
        {QStringLiteral("refundTotal"), QStringLiteral("退费金额")},
        {QStringLiteral("refundsByPayType"), QStringLiteral("退费方式")},
        {QStringLiteral("z"), QStringLiteral("日结号")},
        {QStringLiteral("grand_total"), QStringLiteral("累计总额")},
        {QStringLiteral("log_hash"), QStringLiteral("日志校验值")},
        {QStringLiteral("time"), QStringLiteral("时间")},
        {QStringLiteral("user"), QStringLiteral("用户")},
        {QStringLiteral("action"), QStringLiteral("操作")},
        // Restores and imports.
        {QStringLiteral("file"), QStringLiteral("文件")},
        {QStringLiteral("removedReceipts"), QStringLiteral("还原删除的收据")},
        {QStringLiteral("numbers"), QStringLiteral("编号")},
        {QStringLiteral("kind"), QStringLiteral("类别")},
        {QStringLiteral("added"), QStringLiteral("新增")},
        {QStringLiteral("skipped"), QStringLiteral("跳过")},
        {QStringLiteral("refused"), QStringLiteral("拒绝")},
    };
    return c;
}

} // namespace

QString fieldCaption(const QString &name)
{
    // The name is its own fallback: "ReceiptNO" gives 收据编号, "Foo" gives "Foo", and an empty name
    // gives an empty text.
    return captions().value(name, name);
}

QString fieldPathCaption(const QString &path, const std::function<QString(const QString &)> &translate)
{
    // Anchored, so only a segment that ends in a bracketed number counts as indexed. The greedy
    // first group takes everything before the last bracket, so "a[1][2]" has the name "a[1]" and
    // the index 2. Being static, it is compiled once.
    static const QRegularExpression indexed(QStringLiteral("^(.*)\\[(\\d+)\\]$"));
    QStringList parts;
    // Each dot starts a new segment. A path with no dot is one segment, and an empty path gives
    // one empty segment, which comes back as an empty text.
    for (const QString &segment : path.split(QLatin1Char('.'))) {
        const QRegularExpressionMatch m = indexed.match(segment);
        const QString name = m.hasMatch() ? m.captured(1) : segment;
        const auto known = captions().constFind(name);
        // Only a known caption is handed to translate, and only when translate is set. An unknown
        // name is shown raw and untranslated, so translate only ever sees texts from the table.
        QString shown = known == captions().cend() ? name : (translate ? translate(*known) : *known);
        // The index is shown as written in the path, after a space: "lines[2]" becomes "明细 2", not
        // shifted by one.
        if (m.hasMatch())
            shown += QLatin1Char(' ') + m.captured(2);
        parts.append(shown);
    }
    // Trace of "byItem[1].item" with no translate: "byItem[1]" matches, giving 收费项目 plus " 1";
    // "item" gives 收费项目; the result is "收费项目 1 · 收费项目".
    return parts.join(QStringLiteral(" · "));
}

} // namespace lirvane
