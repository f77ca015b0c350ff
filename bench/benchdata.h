// A school's years of receipts for the benchmarks: a register of 20,000 students with
// Chinese names of two or three characters, and receipts of about three lines each,
// numbered in date order over the three years up to today like a real desk.
//
// Generating a million receipts takes minutes; with a kept folder the database is made
// once and opened again by later runs (`--keep DIR`: DIR/<count>/Data.mdb).
#pragma once

#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "settings.h"

#include <algorithm>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace benchdata {

// Sixty family names, built once on first use. The generators take their major and teacher names
// from only the first 20.
inline const QStringList &families()
{
    static const QStringList f = QStringLiteral(
        "张 王 李 赵 刘 陈 杨 黄 周 吴 徐 孙 胡 朱 高 林 何 郭 马 罗 梁 宋 郑 谢 韩 唐 冯 于 董 萧 "
        "程 曹 袁 邓 许 傅 沈 曾 彭 吕 苏 卢 蒋 蔡 贾 丁 魏 薛 叶 阎 余 潘 杜 戴 夏 钟 汪 田 任 姜")
                                     .split(QLatin1Char(' '));
    return f;
}

inline const QStringList &givens()
{
    // Ninety given names, built once on first use.
    static const QStringList g = QStringLiteral(
        "伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 英 霞 平 刚 桂 玉 兰 萍 红 鹏 华 飞 鑫 "
        "波 宁 斌 俊 帅 辉 慧 婷 雪 琳 晨 浩 宇 轩 博 文 欣 怡 佳 悦 睿 泽 瑞 思 梓 子 涵 雨 嘉 晴 "
        "诗 梦 可 宏 志 建 国 海 春 秋 冬 月 星 云 山 川 林 森 松 柏 阳 光 东 南 北 安 康 乐 福 祥")
                                     .split(QLatin1Char(' '));
    return g;
}

struct Student
{
    // The fields follow the column order of tb_Student's INSERT in generate, which binds them one
    // by one.
    QString no, name, phone, father, mother, weixin, qq, email, idcard, address, school, grade,
        major, teacher, classtime, classroom;
};

inline QString digits(QRandomGenerator &rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QLatin1Char(char('0' + rng.bounded(10))));
    return s;
}

// The seed is fixed, so every call gives the same register. A name has one family character and
// one given character, plus a second given character when bounded(3) is not 0, which is two times
// out of three. For i = 0 the number is "S00001".
inline std::vector<Student> students(int count)
{
    QRandomGenerator rng(20170503);
    const QStringList &f = families();
    const QStringList &g = givens();
    std::vector<Student> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Student s;
        s.no = QStringLiteral("S%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        s.name = f.at(rng.bounded(int(f.size()))) + g.at(rng.bounded(int(g.size())));
        if (rng.bounded(3) != 0)
            s.name += g.at(rng.bounded(int(g.size())));
        s.phone = QStringLiteral("1") + QString::number(3 + rng.bounded(6)) + digits(rng, 9);
        s.father = QStringLiteral("13") + digits(rng, 9);
        s.mother = QStringLiteral("15") + digits(rng, 9);
        s.weixin = QStringLiteral("wx_") + digits(rng, 6);
        s.qq = QString::number(rng.bounded(100000, 999999999));
        s.email = digits(rng, 6) + QStringLiteral("@qq.com");
        s.idcard = QStringLiteral("1101") + digits(rng, 14);
        s.address = QStringLiteral("北京市朝阳区建国路%1号").arg(rng.bounded(1, 999));
        s.school = QStringLiteral("第%1中学").arg(rng.bounded(1, 40));
        s.grade = QStringLiteral("%1年级").arg(rng.bounded(1, 10));
        s.major = f.at(rng.bounded(20)) + QStringLiteral("琴课");
        s.teacher = f.at(rng.bounded(20)) + QStringLiteral("老师");
        s.classtime = QStringLiteral("周%1上午").arg(rng.bounded(1, 8));
        s.classroom = QStringLiteral("%1教室").arg(rng.bounded(101, 520));
        out.push_back(s);
    }
    return out;
}

class Statement
{
public:
    // A failed prepare leaves m_stmt null, and finalizing a null statement is a harmless no-op.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    void text(int i, const QString &value)
    {
        // The UTF-8 bytes are a local that dies on return, so SQLITE_TRANSIENT has SQLite copy
        // them.
        const QByteArray b = value.toUtf8();
        sqlite3_bind_text(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void number(int i, double value) { sqlite3_bind_double(m_stmt, i, value); }
    // Steps once and resets the statement so it can run again. Bindings survive the reset and are
    // overwritten before the next row. Only SQLITE_DONE counts as success, which suits these
    // INSERTs.
    bool run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Fills an open, empty database through the library itself (the triggers of the schema
// run as for every save).
inline bool generate(int count)
{
    // Writes through the program's own SQLite handle, so the rows land in the database Folder
    // opened.
    auto *db = static_cast<sqlite3 *>(lirvane::Database::instance().sqliteHandle());
    if (!db)
        return false;
    const std::vector<Student> register_ = students(20000);
    // This seed is separate from the register's, so the receipts for a given count are the same on
    // every run.
    QRandomGenerator rng(19991231);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        Statement student(db, "INSERT INTO tb_Student (StudentNO, StudentName, StudentPhone, FatherPhone, "
                              "MotherPhone, Weixin, QQ, Email, IDCard, Address, School, Grade, Major, "
                              "Teacher, Classtime, Classroom) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                              "?10, ?11, ?12, ?13, ?14, ?15, ?16)");
        for (const Student &s : register_) {
            const QStringList v = {s.no,     s.name,    s.phone,  s.father, s.mother,    s.weixin,
                                   s.qq,     s.email,   s.idcard, s.address, s.school,   s.grade,
                                   s.major,  s.teacher, s.classtime, s.classroom};
            for (int i = 0; i < v.size(); ++i)
                student.text(i + 1, v.at(i));
            if (!student.run())
                return false;
        }
        Statement main(db, "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, Total, TotalBig, Remark, "
                           "StudentNO, StudentName, StudentPhone, FatherPhone, MotherPhone, Weixin, QQ, "
                           "Email, IDCard, Address, School, Grade, Major, Teacher, Classtime, Classroom, "
                           "PayType, Accountant, Recheck, Cashier) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                           "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
                           "?24, ?25)");
        Statement line(db, "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, Code, ProductName, "
                           "ProductUnit, Num, Price, SubTotal) VALUES (?1, ?2, ?3, ?4, '节', ?5, ?6, ?7)");
        // Dates span 3 × 365 days (94,608,000 seconds) ending at the start of tomorrow.
        const QDateTime end = QDate::currentDate().addDays(1).startOfDay();
        const qint64 span = qint64(3) * 365 * 24 * 3600;
        const QDateTime begin = end.addSecs(-span);
        // Each receipt draws a student at random from the 20,000 in the register.
        for (int i = 0; i < count; ++i) {
            const Student &s = register_[size_t(rng.bounded(int(register_.size())))];
            // The number is "A" plus eight digits, for example "A00000001" for i = 0, so numbers
            // rise with i.
            const QString no = QStringLiteral("A%1").arg(i + 1, 8, 10, QLatin1Char('0'));
            const int lines = 2 + rng.bounded(3); // 2 to 4, three on average
            qint64 total = 0;
            // Each line draws a price from 50 to 525 in steps of 25 and a quantity from 1 to 4.
            // Its subtotal and the receipt total are computed in integers, so the total equals the
            // sum of the subtotals.
            for (int k = 1; k <= lines; ++k) {
                const int price = 50 + 25 * rng.bounded(20);
                const int num = 1 + rng.bounded(4);
                line.number(1, k);
                line.text(2, no);
                line.text(3, QStringLiteral("C%1").arg(rng.bounded(40), 2, 10, QLatin1Char('0')));
                line.text(4, families().at(rng.bounded(20)) + QStringLiteral("琴课"));
                line.number(5, num);
                line.number(6, price);
                line.number(7, double(price) * num);
                if (!line.run())
                    return false;
                total += qint64(price) * num;
            }
            // The date is begin + span·i/count, so dates rise evenly with the receipt number. With
            // 1,000,000 receipts, i = 500,000 falls 47,304,000 seconds after begin. span is
            // 64-bit, so span·i cannot overflow.
            const QStringList v = {
                no,
                begin.addSecs(span * i / count).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                QString::number(total),
                QString(),
                QStringLiteral("备注%1").arg(rng.bounded(50)),
                s.no, s.name, s.phone, s.father, s.mother, s.weixin, s.qq, s.email, s.idcard,
                s.address, s.school, s.grade, s.major, s.teacher, s.classtime, s.classroom,
                rng.bounded(2) ? QStringLiteral("现金") : QStringLiteral("微信支付"),
                QStringLiteral("李会计"), QStringLiteral("赵复核"), QStringLiteral("钱出纳")};
            // Field 2, the total, is bound as a number; every other field is bound as text at its
            // position.
            for (int c = 0; c < v.size(); ++c) {
                if (c == 2)
                    main.number(3, double(total));
                else
                    main.text(c + 1, v.at(c));
            }
            if (!main.run()) {
                std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
                return false;
            }
        }
    }
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Returns -1 when the count cannot be read, which keeps it apart from an empty table.
inline qint64 receiptCount()
{
    QSqlQuery q(lirvane::Database::instance().connection());
    if (q.exec(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")) && q.next())
        return q.value(0).toLongLong();
    return -1;
}

// Opens the data folder of `count` receipts: under `keep` when given (made there once),
// else in a temporary folder. Returns false with a message on stderr.
class Folder
{
public:
    // With keep "/k" and count 1000, the folder is "/k/1000". Without keep it is a temporary
    // directory that lives as long as this Folder.
    bool open(int count, const QString &keep)
    {
        QString path;
        if (keep.isEmpty()) {
            m_temp = std::make_unique<QTemporaryDir>();
            path = m_temp->path();
        } else {
            path = QDir(keep).filePath(QString::number(count));
            QDir().mkpath(path);
        }
        lirvane::DataFolder::setDataDir(path);
        // The copy taken before a schema upgrade stays beside the benchmark's data.
        if (!keep.isEmpty() && !lirvane::DataFolder::ensure(nullptr))
            return false;
        if (!keep.isEmpty())
            lirvane::IniWriteString(lirvane::Settings::main(), QStringLiteral("DatabaseBackupPath"),
                                    QDir(keep).filePath(QStringLiteral("backups")));
        // Checked before opening, because opening would create the file.
        const bool existed = QFileInfo::exists(QDir(path).filePath(QStringLiteral("Data.mdb")));
        QElapsedTimer opening;
        opening.start();
        QString error;
        if (!lirvane::Database::instance().openDefault(&error)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return false;
        }
        // A kept database holding exactly `count` receipts is reused as it is.
        if (existed && receiptCount() == count) {
            std::printf("\n%d receipts in %s (opened in %.1f s)\n", count, qUtf8Printable(path),
                        double(opening.elapsed()) / 1000.0);
            return true;
        }
        // A failed count (-1) also lands here, so generation only ever starts on an empty
        // database.
        if (receiptCount() != 0) {
            std::fprintf(stderr, "%s holds receipts but not %d: remove it first\n", qUtf8Printable(path),
                         count);
            return false;
        }
        QElapsedTimer fill;
        fill.start();
        if (!generate(count)) {
            std::fprintf(stderr, "generating receipts failed\n");
            return false;
        }
        std::printf("\n%d receipts generated in %s in %.1f s\n", count, qUtf8Printable(path),
                    double(fill.elapsed()) / 1000.0);
        return true;
    }

private:
    std::unique_ptr<QTemporaryDir> m_temp;
};

// "--keep DIR" taken out of the arguments; empty when absent.
inline QString takeKeep(QStringList &args)
{
    // When "--keep" is the last argument it has no value: it stays in args, and the result is
    // empty.
    const qsizetype i = args.indexOf(QStringLiteral("--keep"));
    if (i < 0 || i + 1 >= args.size())
        return QString();
    const QString dir = args.at(i + 1);
    args.remove(i, 2);
    return dir;
}

// A measured time: wall clock and CPU, in milliseconds.
struct Time
{
    double wall = 0;
    double cpu = 0;
};

// The median wall time and the median CPU time of the runs, each on its own.
inline Time median(std::vector<Time> v)
{
    // Wall and CPU are sorted separately, so the two medians can come from different runs. For an
    // even number of runs the upper middle value is taken.
    Time m;
    std::sort(v.begin(), v.end(), [](const Time &a, const Time &b) { return a.wall < b.wall; });
    m.wall = v[v.size() / 2].wall;
    std::sort(v.begin(), v.end(), [](const Time &a, const Time &b) { return a.cpu < b.cpu; });
    m.cpu = v[v.size() / 2].cpu;
    return m;
}

} // namespace benchdata
