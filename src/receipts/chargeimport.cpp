/*
 * Turns spreadsheet cells into a Plan of one-line charge drafts, then writes that plan. plan()
 * finds the header row and maps its captions to columns. It loads the whole student register and
 * item list once into hashes, then resolves each row's student and item and builds a ChargeDraft.
 * Each draft goes through ChargeStore::check, so every non-blank data row ends up either in
 * charges (with its row number kept in step in rows) or in refused. apply() replays the drafts
 * through ChargeStore::addWithin inside one Transaction and appends one import audit row before
 * the commit; any failure returns before tx.commit is reached.
 */
#include "chargeimport.h"

#include "audit.h"
#include "database.h"
#include "lists.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace lirvane::ChargeImport {

namespace {

// The order must match fieldCaptions(), because captions.at(f) is looked up by this index.
// FieldCount sizes both columnOf and values.
enum Field { FNumber, FName, FItem, FQuantity, FPrice, FDue, FDiscount, FReason, FRemark, FieldCount };

// How readSpreadsheet marks a cell it could not read: this character, then why.
constexpr char16_t kUnreadable = 0xFFFF;

// True when every cell trims to empty, and also for a row with no cells at all.
bool blank(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Spreadsheets write dates in more than one form; the charge keeps yyyy-MM-dd. A text that
// is no date is passed on for the charge's own message.
QString dueDate(const QString &text)
{
    // The formats are tried in order and the first valid one wins. A text with single-digit month
    // and day, written with slashes, matches the third format and comes back zero-padded with
    // dashes.
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"),
                                  QStringLiteral("yyyy.M.d")}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Text that matches no format comes back unchanged, including the empty text. In build() an
    // empty due date becomes today's date, and any other non-date text gets the charge's date
    // message.
    return text;
}

// A register row as held in the lookup hashes: its ID and its trimmed name, which is compared
// exactly against the row's name.
struct Student
{
    qint64 id = 0;
    QString name;
};

// All fields are kept as trimmed text, so the price can go into a ChargeLineDraft without
// conversion.
struct Item
{
    QString code, name, unit, price;
};

} // namespace

// Entry i holds the captions for Field i; the captions of different fields must not overlap, or
// the column will go to the earlier field.
QList<QStringList> fieldCaptions()
{
    return {{QStringLiteral("学生编号"), QStringLiteral("StudentNO"), QStringLiteral("Student no.")},
            {QStringLiteral("学生姓名"), QStringLiteral("StudentName"), QStringLiteral("Student name")},
            {QStringLiteral("收费项目"), QStringLiteral("助记码"), QStringLiteral("Item"), QStringLiteral("Code"),
             QStringLiteral("ProductName")},
            {QStringLiteral("数量"), QStringLiteral("Num"), QStringLiteral("Quantity")},
            {QStringLiteral("单价"), QStringLiteral("Price"), QStringLiteral("Unit price")},
            {QStringLiteral("到期日"), QStringLiteral("DueDate"), QStringLiteral("Due date")},
            {QStringLiteral("减免"), QStringLiteral("Discount")},
            {QStringLiteral("减免原因"), QStringLiteral("DiscountReason"), QStringLiteral("Discount reason")},
            {QStringLiteral("备注"), QStringLiteral("Remark"), QStringLiteral("Remarks")}};
}

// Refused rows are listed in file order after the totals line, separated by "\r". With 12 refused
// rows and shown = 10, ten rows are listed and then an ellipsis line.
QString Plan::summary(int shown) const
{
    QString text = QStringLiteral("将登记 %1 笔应收，合计 %2 元，拒绝 %3 行。")
                       .arg(toAdd())
                       .arg(formatAmount(total))
                       .arg(refused.size());
    for (int i = 0; i < refused.size() && i < shown; ++i)
        text += QStringLiteral("\r第%1行：%2").arg(refused.at(i).row).arg(refused.at(i).reason);
    if (refused.size() > shown)
        text += QStringLiteral("\r……");
    return text;
}

std::optional<Plan> plan(const Import::Cells &cells, const CurrentUser &by, QString *error)
{
    // Returns std::nullopt so every failure exits through the std::optional<Plan> return type.
    // error may be null.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // Leading blank rows are skipped, so the header's index, plus one, is the file row named in
    // the header messages.
    qsizetype header = 0;
    while (header < cells.size() && blank(cells.at(header)))
        ++header;
    if (header == cells.size())
        return fail(QStringLiteral("表格是空的，没有可导入的内容。"));
    const QList<QStringList> captions = fieldCaptions();
    QList<int> columnOf(FieldCount, -1);
    const QStringList &head = cells.at(header);
    // Each header cell goes to the first field that still has no column and whose captions contain
    // it. So when a caption is repeated, the leftmost column wins: with two "Remark" columns, only
    // the first one is read.
    for (int c = 0; c < head.size(); ++c)
        for (int f = 0; f < FieldCount; ++f)
            if (columnOf.at(f) < 0 && captions.at(f).contains(head.at(c).trimmed(), Qt::CaseInsensitive)) {
                columnOf[f] = c;
                break;
            }
    // Either student column is enough, but rows can only be matched to charge items through an
    // item column.
    if (columnOf.at(FNumber) < 0 && columnOf.at(FName) < 0)
        return fail(QStringLiteral("第%1行的表头中没有“学生编号”或“学生姓名”列，无法导入。").arg(header + 1));
    if (columnOf.at(FItem) < 0)
        return fail(QStringLiteral("第%1行的表头中没有“收费项目”列，无法导入。").arg(header + 1));

    // The register and the items are read once: a file of thousands of rows costs two
    // queries here, then the checks of each charge.
    QHash<QString, QList<Student>> byNumber, byName;
    QHash<QString, Item> itemByCode;
    QHash<QString, QList<Item>> itemsByName;
    {
        QSqlQuery q;
        QString err;
        // Duplicates are kept in lists, so an ambiguous number or name is refused per row instead
        // of being resolved silently. Numbers are keyed through Lists::studentNumberKey, the same
        // key used for the row lookup; a student with an empty number is found only by name.
        if (!runQuery(q, QStringLiteral("SELECT ID, StudentNO, StudentName FROM tb_Student ORDER BY ID"), {}, &err))
            return fail(err);
        while (q.next()) {
            const Student s{q.value(0).toLongLong(), q.value(2).toString().trimmed()};
            if (const QString no = q.value(1).toString().trimmed(); !no.isEmpty())
                byNumber[Lists::studentNumberKey(no)].append(s);
            byName[s.name].append(s);
        }
        if (!runQuery(q, QStringLiteral("SELECT Code, ProductName, ProductUnit, Price FROM tb_Product ORDER BY ID"), {},
                      &err))
            return fail(err);
        while (q.next()) {
            const Item item{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                            q.value(2).toString().trimmed(), q.value(3).toString().trimmed()};
            // With ORDER BY ID, the lowest-ID item keeps a repeated code. itemsByName keeps every
            // item so that shared names can be detected.
            if (!item.code.isEmpty() && !itemByCode.contains(item.code))
                itemByCode.insert(item.code, item);
            itemsByName[item.name].append(item);
        }
    }

    Plan p;
    for (qsizetype r = header + 1; r < cells.size(); ++r) {
        const QStringList &row = cells.at(r);
        if (blank(row))
            continue;
        // One-based and counted over the whole file, including the header and any blank rows, so
        // it matches the row number the user sees in the spreadsheet.
        const int rowNumber = int(r + 1);
        QStringList values;
        QString unread;
        for (int f = 0; f < FieldCount; ++f) {
            // A missing column, or a row shorter than the header, gives an empty value through
            // QStringList::value.
            values.append(columnOf.at(f) < 0 ? QString() : row.value(columnOf.at(f)).trimmed());
            // Only the first unreadable cell is reported. The text after the marker character is
            // the reason readSpreadsheet recorded.
            if (unread.isEmpty() && values.last().startsWith(QChar(kUnreadable)))
                unread = QStringLiteral("“%1”列的值无法读取：%2。").arg(head.value(columnOf.at(f)).trimmed(),
                                                                   values.last().mid(1));
        }
        const auto refuse = [&](const QString &why) { p.refused.append({rowNumber, why}); };
        if (!unread.isEmpty()) {
            refuse(unread);
            continue;
        }

        const QString number = values.at(FNumber), name = values.at(FName);
        std::optional<Student> student;
        // When a number is given it decides the student, and the name is only checked against it.
        // The name is used for the lookup only when the number is empty.
        if (!number.isEmpty()) {
            const QList<Student> found = byNumber.value(Lists::studentNumberKey(number));
            if (found.isEmpty()) {
                refuse(QStringLiteral("学生编号“%1”不在学生档案中。").arg(number));
                continue;
            }
            if (found.size() > 1) {
                refuse(QStringLiteral("学生编号“%1”在学生档案中不止一个。").arg(number));
                continue;
            }
            // The comparison is exact and case-sensitive; both sides are already trimmed.
            if (!name.isEmpty() && found.first().name != name) {
                refuse(QStringLiteral("学生编号“%1”是“%2”，不是“%3”。").arg(number, found.first().name, name));
                continue;
            }
            student = found.first();
        } else if (!name.isEmpty()) {
            const QList<Student> found = byName.value(name);
            if (found.isEmpty()) {
                refuse(QStringLiteral("学生“%1”不在学生档案中。").arg(name));
                continue;
            }
            if (found.size() > 1) {
                refuse(QStringLiteral("学生档案中有 %1 个“%2”，请填写学生编号。").arg(found.size()).arg(name));
                continue;
            }
            student = found.first();
        } else {
            refuse(QStringLiteral("没有学生编号或学生姓名。"));
            continue;
        }

        const QString itemText = values.at(FItem);
        ChargeLineDraft line;
        if (itemText.isEmpty()) {
            refuse(QStringLiteral("没有收费项目。"));
            continue;
        }
        // An exact code match is tried first, so a text that is both one item's code and another
        // item's name is taken as the code.
        if (itemByCode.contains(itemText)) {
            line.code = itemText;
        } else {
            const QList<Item> named = itemsByName.value(itemText);
            if (named.isEmpty()) {
                refuse(QStringLiteral("收费项目“%1”不存在。").arg(itemText));
                continue;
            }
            // Items of one name under several codes are told apart by the code alone.
            QSet<QString> codes;
            for (const Item &i : named)
                codes.insert(i.code);
            // Several items with one name and one code, including an empty code, pass this check;
            // the first of them is used.
            if (codes.size() > 1) {
                refuse(QStringLiteral("收费项目“%1”有多个助记码，请填写助记码。").arg(itemText));
                continue;
            }
            const Item &item = named.first();
            line.code = item.code;
            // An item without a code cannot be found again by build() through itemByCode, so its
            // name, unit and stored price are copied into the line here. The price is copied only
            // when the row has none.
            if (item.code.isEmpty()) {
                line.name = item.name;
                line.unit = item.unit;
                if (values.at(FPrice).isEmpty())
                    line.price = item.price;
            }
        }
        line.quantity = values.at(FQuantity);
        // A price in the file always overrides the item's price.
        if (!values.at(FPrice).isEmpty())
            line.price = values.at(FPrice);
        line.discount = values.at(FDiscount);
        line.discountReason = values.at(FReason);

        ChargeDraft draft;
        draft.studentId = student->id;
        draft.remark = values.at(FRemark);
        draft.due = dueDate(values.at(FDue));
        draft.lines.append(line);
        Fen amount = 0;
        // check() runs the same build as addWithin, with no earlier charge, and sets amount to the
        // sum of the line amounts after discount.
        QString why = ChargeStore::check(draft, by, &amount);
        if (!why.isEmpty()) {
            // The charge has one line: "第1行" would name the wrong row of the file.
            for (const QString &lineWord : {QStringLiteral("第1行的"), QStringLiteral("第1行："), QStringLiteral("第1行")})
                if (why.startsWith(lineWord)) {
                    why = why.mid(lineWord.size());
                    break;
                }
            refuse(why);
            continue;
        }
        // charges and rows are appended together, so rows.at(i) is always the file row of
        // charges.at(i).
        p.total += amount;
        p.charges.append(draft);
        p.rows.append(rowNumber);
    }
    return p;
}

std::optional<Plan> plan(const QString &path, const CurrentUser &by, QString *error)
{
    // When reading fails, this function returns without writing to error itself.
    const auto cells = Import::readSpreadsheet(path, error);
    if (!cells)
        return std::nullopt;
    auto p = plan(*cells, by, error);
    // source is set only for a successful plan; apply() uses it as the subject of the import audit
    // row.
    if (p)
        p->source = QFileInfo(path).fileName();
    return p;
}

bool apply(const Plan &plan, const CurrentUser &by, QString *error, const ProgressFn &progress)
{
    // The database must already be open before a transaction is started.
    if (!Database::instance().isOpen()) {
        if (error)
            *error = QStringLiteral("连接数据库失败");
        return false;
    }
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const qint64 total = plan.toAdd();
    // done runs from 0 to total; it is checked before each charge and once more after the audit
    // row.
    auto goOn = [&](qint64 done) { return Progress::goOn(progress, done, total, error); };
    for (qsizetype i = 0; i < plan.charges.size(); ++i) {
        if (!goOn(i))
            return false;
        QString why;
        // addWithin runs build() again against the database as it is now, so a student or item
        // that changed since planning can still fail here. plan.rows.value(i) turns the failing
        // charge's index back into its spreadsheet row.
        if (!ChargeStore::addWithin(plan.charges.at(i), by, &why)) {
            if (error)
                *error = QStringLiteral("第%1行的应收无法保存，没有导入任何一行：%2").arg(plan.rows.value(i)).arg(why);
            return false;
        }
    }
    // A single summary row is written, after every charge and its own log rows, within the same
    // transaction.
    Audit::Change c;
    c.action = Audit::Action::import();
    c.subject = plan.source;
    c.after = {{QStringLiteral("kind"), QStringLiteral("charges")},
               {QStringLiteral("added"), plan.toAdd()},
               {QStringLiteral("total"), formatAmount(plan.total)},
               {QStringLiteral("refused"), plan.refused.size()}};
    if (!Audit::append(c, error))
        return false;
    // Progress is asked one last time before the commit, so stopping at this point still leaves
    // everything uncommitted.
    if (!goOn(total))
        return false;
    return tx.commit(error);
}

} // namespace lirvane::ChargeImport
