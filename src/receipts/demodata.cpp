/*
 * Fills an empty database with a made-up school in two stages. First it writes every catalogue's
 * names, the fixed charge items and fifty students in one transaction. Then it adds thirty course
 * charges, each split into three instalments, and stores two hundred receipts one at a time
 * through ReceiptStore::saveNew. A QRandomGenerator seeded from `today` makes every random pick,
 * so the same day gives the same picks. Fifteen first-instalment payment times are chosen first
 * and keyed by their second, and random times fill the list up to two hundred. After sorting, a
 * time found among the payments pays that instalment, and any other time buys one to three random
 * items.
 */
#include "demodata.h"

#include "charges.h"
#include "database.h"
#include "lists.h"
#include "money.h"
#include "numbering.h"
#include "receipts.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <QSqlQuery>

namespace lirvane::DemoData {

namespace {

// A list table and the names written into it: `table` is matched by text in listOf and passed to
// Lists::InsertName.
struct Catalogue
{
    const char *table;
    QStringList names;
};

QList<Catalogue> catalogues()
{
    auto list = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *s : items)
            out.append(QString::fromUtf8(s));
        return out;
    };
    // The names go in in this order; tb_PayType, tb_Accountant, tb_ReCheck and tb_Cashier also
    // feed the picks made for each receipt.
    return {
        {"tb_School", list({"实验小学", "育才中学", "第一中学"})},
        {"tb_Grade", list({"一年级", "三年级", "五年级", "初一", "初二"})},
        {"tb_Major", list({"钢琴", "书法", "美术", "英语", "数学思维"})},
        {"tb_Teacher", list({"王老师", "李老师", "陈老师", "赵老师"})},
        {"tb_Classtime", list({"周六上午", "周六下午", "周日上午", "周三晚上"})},
        {"tb_Classroom", list({"101教室", "102教室", "琴房", "画室"})},
        {"tb_PayType", list({"微信", "支付宝", "银行卡", "现金"})},
        {"tb_Accountant", list({"刘会计"})},
        {"tb_ReCheck", list({"孙复核"})},
        {"tb_Cashier", list({"周出纳", "吴出纳"})},
        {"tb_Remark", list({"已开发票", "按学期收费"})},
        {"tb_ProductUnit", list({"节", "期", "本", "套", "次", "个"})},
    };
}

struct Item
{
    // All fields are kept as text: `price` is stored in tb_Product as written ("45.50" keeps its
    // two decimals) and is parsed with parseAmount when a receipt line is built.
    const char *code, *name, *unit, *price;
};

const Item kItems[] = {
    {"GQ01", "钢琴一对一", "节", "180.00"}, {"GQ02", "钢琴小组课", "节", "90.00"},
    {"SF01", "软笔书法", "期", "1200.00"},  {"SF02", "硬笔书法", "期", "960.00"},
    {"MS01", "少儿美术", "期", "1380.00"},  {"MS02", "素描", "节", "120.00"},
    {"YY01", "英语口语", "期", "2400.00"},  {"YY02", "英语外教课", "节", "260.00"},
    {"SX01", "数学思维", "期", "1800.00"},  {"SX02", "奥数提高", "节", "150.00"},
    {"JC01", "教材费", "本", "45.50"},      {"JC02", "练习册", "本", "18.00"},
    {"JC03", "画材套装", "套", "268.00"},   {"JC04", "字帖", "本", "12.50"},
    {"BM01", "报名费", "次", "100.00"},     {"KS01", "考级报名费", "次", "350.00"},
    {"KS02", "模拟考试", "次", "80.00"},    {"YD01", "书包", "个", "65.00"},
    {"YD02", "校服", "套", "158.00"},       {"QT01", "资料费", "次", "30.00"},
};

const char *const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char *const kGiven[] = {"小明", "欣怡", "子轩", "梓涵", "浩然", "雨桐", "宇航",
                              "诗琪", "俊杰", "可馨", "一诺", "思远", "佳怡", "博文"};

// Picks a uniform index into `names`. Each call takes one draw from the generator, so the number
// and order of calls decide every later pick.
QString pick(const QStringList &names, QRandomGenerator &random)
{
    return names.at(int(random.bounded(quint32(names.size()))));
}

} // namespace

bool databaseIsEmpty()
{
    // One row in any of the three tables makes the database count as not empty; LIMIT 1 stops each
    // query at its first row.
    for (const char *table : {"tb_ReceiptMain", "tb_Product", "tb_Student"}) {
        const QStringList rows = GetFirstColumnList(
            QStringLiteral("SELECT ID FROM %1 LIMIT 1").arg(QString::fromLatin1(table)));
        if (!rows.isEmpty())
            return false;
    }
    return true;
}

bool fillSampleSchool(const QDate &today, Summary *summary, QString *error)
{
    Summary done;
    // Checked before anything is written, so a refused call changes neither the database nor
    // *summary.
    if (!databaseIsEmpty()) {
        *error = QStringLiteral("数据库中已有收据、收费项目或学生，示例数据只能填入空数据库。");
        return false;
    }
    // Seeded with the Julian day of `today`: the same `today` gives the same sequence of draws.
    QRandomGenerator random(quint32(today.toJulianDay()));
    const QList<Catalogue> lists = catalogues();

    // Returns a copy of the names kept for `table`, or an empty list for a table not in the
    // catalogues.
    auto listOf = [&lists](const char *table) {
        for (const Catalogue &c : lists)
            if (qstrcmp(c.table, table) == 0)
                return c.names;
        return QStringList();
    };
    QList<TStudent> students;
    {
        Transaction tx;
        // Catalogue names, items and students share this transaction; every failure inside returns
        // before the commit.
        if (!tx.begin(error))
            return false;
        for (const Catalogue &c : lists) {
            for (const QString &name : c.names) {
                if (!Lists::InsertName(QString::fromLatin1(c.table), name)) {
                    *error = QStringLiteral("示例数据写入失败：%1").arg(name);
                    return false;
                }
                ++done.catalogueNames;
            }
        }
        const QStringList itemColumns = {QStringLiteral("Code"), QStringLiteral("ProductName"),
                                         QStringLiteral("ProductUnit"), QStringLiteral("Price"),
                                         QStringLiteral("Remark")};
        for (const Item &item : kItems) {
            QSqlQuery q;
            const QVariantList values = {QString::fromUtf8(item.code), QString::fromUtf8(item.name),
                                         QString::fromUtf8(item.unit), QString::fromUtf8(item.price),
                                         QString()};
            if (!runQuery(q, insertStatement(QStringLiteral("tb_Product"), itemColumns),
                          bindColumns(itemColumns, values), error))
                return false;
            ++done.items;
        }
        // Names and phone numbers come from i, not from the generator. For example, i = 12 takes
        // family name 12 % 10 = 2 and given name (84 + 1) % 14 = 1, and phone "138" + 10000000 +
        // 12·7919 = "13810095028". The six list fields are drawn in a fixed order.
        for (int i = 0; i < 50; ++i) {
            TStudent s;
            s.StudentNO = QStringLiteral("S%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            s.StudentName = QString::fromUtf8(kFamily[i % 10]) + QString::fromUtf8(kGiven[(i * 7 + i / 10) % 14]);
            s.StudentPhone = QStringLiteral("138%1").arg(10000000 + i * 7919, 8, 10, QLatin1Char('0'));
            s.School = pick(listOf("tb_School"), random);
            s.Grade = pick(listOf("tb_Grade"), random);
            s.Major = pick(listOf("tb_Major"), random);
            s.Teacher = pick(listOf("tb_Teacher"), random);
            s.Classtime = pick(listOf("tb_Classtime"), random);
            s.Classroom = pick(listOf("tb_Classroom"), random);
            if (!Lists::InsertStudent(s)) {
                *error = QStringLiteral("示例数据写入失败：%1").arg(s.StudentName);
                return false;
            }
            students.append(s);
            ++done.students;
        }
        if (!tx.commit(error))
            return false;
    }

    // `days` is the span from `first` to `today`, so the random days drawn later fall in that
    // range, both ends included.
    const QDate first = today.addMonths(-2);
    const qint64 days = first.daysTo(today);

    // Thirty students owe their course in three instalments, a few with a discount; half
    // of them paid the first instalment when it was due.
    struct Payment
    {
        qint64 chargeLine = 0;
        Fen amount = 0;
        int student = 0;
    };
    // Keyed by the second, so a receipt's time can be looked up later. The minute is 30 + i, which
    // differs for each i, so no two payments share a key.
    QHash<qint64, Payment> payments; // by the payment's time in seconds since the epoch
    QList<QDateTime> times;
    {
        // Maps a major to a charge item code and quantity: piano takes 10 units of GQ01, the other
        // four majors take 1 of their item, and any other major takes JC03.
        static const QHash<QString, QPair<const char *, const char *>> course = {
            {QStringLiteral("钢琴"), {"GQ01", "10"}}, {QStringLiteral("书法"), {"SF01", "1"}},
            {QStringLiteral("美术"), {"MS01", "1"}},  {QStringLiteral("英语"), {"YY01", "1"}},
            {QStringLiteral("数学思维"), {"SX01", "1"}}};
        // The charges are added and changed as this built-in admin user, not as whoever is logged
        // in.
        CurrentUser school;
        school.CurrentUserName = QStringLiteral("admin");
        school.CurrentUserPower = powerAdmin();
        // Due dates: ten days after `first`, fifteen days before `today` and twenty days after it.
        const QList<QDate> dues = {first.addDays(10), today.addDays(-15), today.addDays(20)};
        for (int i = 0; i < 30; ++i) {
            const TStudent &s = students.at(i);
            const auto item = course.value(s.Major, {"JC03", "1"});
            ChargeDraft c;
            const auto id = ChargeStore::studentByNumber(s.StudentNO, error);
            if (!id)
                return false;
            c.studentId = *id;
            ChargeLineDraft line;
            line.code = QString::fromUtf8(item.first);
            line.quantity = QString::fromUtf8(item.second);
            // i = 3, 10, 17 and 24 get 10% off; i = 12 gets 200 off.
            if (i % 7 == 3) {
                line.discount = QStringLiteral("10%");
                line.discountReason = QStringLiteral("兄弟姐妹同时报名");
            } else if (i == 12) {
                line.discount = QStringLiteral("200");
                line.discountReason = QStringLiteral("奖学金");
            }
            c.lines = {line};
            ChargeStore::Result added = ChargeStore::add(c, school);
            if (!added.ok) {
                *error = added.error;
                return false;
            }
            const auto stored = ChargeStore::load(added.id, error);
            if (!stored)
                return false;
            const Fen total = stored->total();
            // Works in fen, rounding the share down to a whole yuan. For example, a total of
            // 100000 gives 100000 / 3 = 33333, then 33300; the instalments are 33300, 33300 and
            // 100000 − 66600 = 33400.
            const Fen part = total / 3 / 100 * 100; // whole yuan; the last takes the rest
            // Copies the stored line's id into the draft before the change, which keeps the same
            // line plus the three instalments.
            c.lines.first().id = stored->lines.first().id;
            c.instalments = {{dues.at(0).toString(QStringLiteral("yyyy-MM-dd")), formatAmount(part)},
                             {dues.at(1).toString(QStringLiteral("yyyy-MM-dd")), formatAmount(part)},
                             {dues.at(2).toString(QStringLiteral("yyyy-MM-dd")), formatAmount(total - 2 * part)}};
            added = ChargeStore::change(added.id, c, school);
            if (!added.ok) {
                *error = added.error;
                return false;
            }
            // Even i from 0 to 28 gives 15 payments. Each is on day dues[0] + i % 5 at 9:(30 + i);
            // i = 28 gives 9:58, the largest minute used.
            if (i % 2 == 0) {
                const QDateTime when(dues.at(0).addDays(i % 5), QTime(9, 30 + i));
                payments.insert(when.toSecsSinceEpoch(), {stored->lines.first().id, part, i});
                times.append(when);
            }
        }
    }
    // Starts at the payment count, so payments plus random times make 200. Random hours run from 8
    // to 18.
    for (int i = int(payments.size()); i < 200; ++i) {
        const QDate day = first.addDays(qint64(random.bounded(quint32(days + 1))));
        times.append(QDateTime(day, QTime(8 + int(random.bounded(11u)), int(random.bounded(60u)),
                                          int(random.bounded(60u)))));
    }
    // Sorted so the receipts are stored in time order. Each number is taken with the receipt's own
    // date, which matters when the date prefix is on.
    std::sort(times.begin(), times.end());
    for (const QDateTime &when : times) {
        ReceiptDraft d;
        d.ReceiptDate = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A random student is drawn for every receipt and replaced below when the time is an
        // instalment payment.
        d.Student = students.at(int(random.bounded(quint32(students.size()))));
        d.ReceiptNO = GetNextReceiptNO(when.date());
        d.PayType = pick(listOf("tb_PayType"), random);
        d.Accountant = pick(listOf("tb_Accountant"), random);
        d.Recheck = pick(listOf("tb_ReCheck"), random);
        d.Cashier = pick(listOf("tb_Cashier"), random);
        // A payment time becomes a one-line receipt for the instalment amount, linked through
        // ChargeLine. lineCount is then 0, so no random items are added.
        if (const auto paid = payments.constFind(when.toSecsSinceEpoch()); paid != payments.cend()) {
            d.Student = students.at(paid->student);
            const auto line = ChargeStore::line(paid->chargeLine);
            ReceiptLineDraft l;
            l.Code = line->code;
            l.ProductName = line->name;
            l.ProductUnit = line->unit;
            l.Num = QStringLiteral("1");
            l.Price = formatAmount(paid->amount);
            l.SubTotal = l.Price;
            l.ChargeLine = paid->chargeLine;
            d.lines.append(l);
        }
        // Every other receipt gets 1 to 3 random items, each with quantity 1 to 4 and a subtotal
        // from lineAmount.
        const int lineCount = d.lines.isEmpty() ? 1 + int(random.bounded(3u)) : 0;
        for (int l = 0; l < lineCount; ++l) {
            const Item &item = kItems[random.bounded(quint32(std::size(kItems)))];
            const Quantity num = *parseQuantity(QString::number(1 + random.bounded(4u)));
            const Fen price = *parseAmount(QString::fromUtf8(item.price));
            ReceiptLineDraft line;
            line.Code = QString::fromUtf8(item.code);
            line.ProductName = QString::fromUtf8(item.name);
            line.ProductUnit = QString::fromUtf8(item.unit);
            line.Num = formatQuantity(num);
            line.Price = formatAmount(price);
            line.SubTotal = formatAmount(lineAmount(price, num));
            d.lines.append(line);
        }
        const SaveResult r = ReceiptStore::saveNew(d);
        // *summary still reports what was stored up to here, including the committed lists, items
        // and students.
        if (!r.ok) {
            *error = r.error;
            if (summary)
                *summary = done;
            return false;
        }
        ++done.receipts;
    }
    if (summary)
        *summary = done;
    return true;
}

} // namespace lirvane::DemoData
