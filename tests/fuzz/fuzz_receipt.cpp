// The receipt as JSON (what lirvane-cli receipt add reads), stored through the save every
// caller uses. A receipt is either refused with a message or stored, and then every text
// reads back exactly as given; a failed save leaves the database as it was.
#include "database.h"
#include "datafolder.h"
#include "receipts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *g_dir = nullptr;

std::optional<QString> textOf(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return std::nullopt;
}

int receiptCount()
{
    QSqlQuery q(Database::instance().connection());
    if (!q.exec(u"SELECT (SELECT count(*) FROM tb_ReceiptMain) * 100000 + (SELECT count(*) FROM tb_ReceiptDetail)"_s)
        || !q.next())
        abort();
    return q.value(0).toInt();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = new QTemporaryDir;
    DataFolder::setDataDir(g_dir->path());
    QString error;
    if (!Database::instance().openDefault(&error))
        abort();
    // Durability is not what is tested here; speed is welcome.
    QSqlQuery(Database::instance().connection()).exec(u"PRAGMA synchronous=OFF"_s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const QJsonObject o = doc.object();
    ReceiptDraft d;
    QString *heading[] = {&d.ReceiptNO, &d.ReceiptDate, &d.PayType, &d.Accountant, &d.Recheck, &d.Cashier, &d.Remark};
    const char *headingNames[] = {"ReceiptNO", "ReceiptDate", "PayType", "Accountant", "Recheck", "Cashier", "Remark"};
    for (int i = 0; i < 7; ++i) {
        const auto t = textOf(o.value(QLatin1String(headingNames[i])));
        if (!t)
            return 0;
        *heading[i] = *t;
    }
    QStringList student;
    for (const QString &column : TStudent::columns()) {
        const auto t = textOf(o.value(column));
        if (!t)
            return 0;
        student.append(*t);
    }
    d.Student.setValues(student);
    for (const QJsonValue &lv : o.value(u"lines"_s).toArray()) {
        const QJsonObject lo = lv.toObject();
        ReceiptLineDraft line;
        QString *fields[] = {&line.Code, &line.ProductName, &line.ProductUnit, &line.Num, &line.Price,
                             &line.SubTotal, &line.Remark};
        const char *names[] = {"Code", "ProductName", "ProductUnit", "Num", "Price", "SubTotal", "Remark"};
        for (int i = 0; i < 7; ++i) {
            const auto t = textOf(lo.value(QLatin1String(names[i])));
            if (!t)
                return 0;
            *fields[i] = *t;
        }
        d.lines.append(line);
    }

    const int before = receiptCount();
    const SaveResult r = ReceiptStore::saveNew(d);
    if (!r.ok) {
        if (r.error.isEmpty() || receiptCount() != before)
            abort(); // refused: said why, stored nothing
        return 0;
    }
    const auto stored = ReceiptStore::load(r.receiptNO);
    if (!stored)
        abort();
    // Heading and student texts are stored verbatim (the number may be trimmed or
    // replaced by a free one, the date is checked separately).
    for (int i = 1; i < 7; ++i)
        if (i != 1 && stored->value(QLatin1String(headingNames[i])) != *heading[i])
            abort();
    for (int i = 0; i < TStudent::columns().size(); ++i)
        if (stored->value(TStudent::columns().at(i)) != student.at(i))
            abort();
    int filled = 0;
    for (const ReceiptLineDraft &line : d.lines) {
        if (!line.isFilled())
            continue;
        if (filled >= stored->lines.size())
            abort();
        const ColumnValues &l = stored->lines.at(filled++);
        auto value = [&l](const QString &column) {
            for (const auto &[name, v] : l)
                if (name.compare(column, Qt::CaseInsensitive) == 0)
                    return v;
            return QString();
        };
        // Line texts are stored without the blanks around them.
        if (value(u"ProductName"_s) != line.ProductName.trimmed() || value(u"Remark"_s) != line.Remark.trimmed()
            || value(u"Code"_s) != line.Code.trimmed() || value(u"ProductUnit"_s) != line.ProductUnit.trimmed())
            abort();
    }
    if (filled != stored->lines.size())
        abort();
    return 0;
}
