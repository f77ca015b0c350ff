/*
 * Exports a date range of receipts, refunds, their lines, the audit log and the day closes into a
 * zip of CSV files with a manifest, and verifies such an archive. exportPeriod reads everything
 * inside one transaction and writes each table with CsvWriter. The manifest records each file's
 * SHA-256 and row count, the log chain's end points, what changed after the period, and the hash
 * of the previous manifest, taken from LastArchive.sha256. verify reads the zip back, checks its
 * members, hashes and headers, replays the log chain, compares each receipt with its newest full
 * log record, and checks each day's newest close against the receipts.
 */
#include "archive.h"

#include "audit.h"
#include "database.h"
#include "datafolder.h"
#include "money.h"
#include "receipts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

#include <zip.h>

#include <map>
#include <optional>

namespace lirvane::Archive {

namespace {

// Written into each manifest; verify accepts only this exact text.
const QString kFormat = QStringLiteral("lirvane-archive 1");

bool fail(QString *error, const QString &why)
{
    // The error pointer may be null; returning false lets callers write return fail(...).
    if (error)
        *error = why;
    return false;
}

QString sha256(const QByteArray &bytes)
{
    // Lower-case hex; the manifest, manifest.sha256 and the chain file all compare hashes as these
    // strings.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Dates are compared as yyyy-MM-dd text in SQL and written as such to the manifest.
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The receipt columns the operation log records (receiptJson): no ID, no digit boxes.
const QStringList &receiptColumns()
{
    // Built once on first use. Of the columns starting with TotalBig, only one named exactly
    // TotalBig (eight characters) stays; a TotalBig1 would be dropped.
    static const QStringList c = [] {
        QStringList l;
        for (const QString &col : ReceiptStore::mainColumns())
            if (col != QLatin1String("ID") && (!col.startsWith(QLatin1String("TotalBig")) || col.size() == 8))
                l.append(col);
        return l;
    }();
    return c;
}

const QStringList &lineColumns()
{
    static const QStringList c = [] {
        // ReceiptNO goes first because exportPeriod writes it from the receipt number and both
        // users skip it with mid(1). SubTotal followed by one character, such as SubTotal3, is
        // dropped, while SubTotal itself stays.
        QStringList l = {QStringLiteral("ReceiptNO")};
        for (const QString &col : ReceiptStore::detailColumns())
            if (col != QLatin1String("ID") && col != QLatin1String("ReceiptNO")
                && !(col.startsWith(QLatin1String("SubTotal")) && col.size() == 9))
                l.append(col);
        return l;
    }();
    return c;
}

const QStringList &logColumns()
{
    // This order is both the CSV header and the field order of exportPeriod's log.row call; the
    // two must stay in step.
    static const QStringList c = {QStringLiteral("Seq"),     QStringLiteral("LogTime"),  QStringLiteral("UserName"),
                                  QStringLiteral("Machine"), QStringLiteral("Action"),   QStringLiteral("ReceiptNO"),
                                  QStringLiteral("ReceiptDay"), QStringLiteral("Subject"), QStringLiteral("Reason"),
                                  QStringLiteral("Before"),  QStringLiteral("After"),    QStringLiteral("PrevHash"),
                                  QStringLiteral("Hash")};
    return c;
}

const QStringList &closeColumns()
{
    // This order is both the SELECT list and the header, so exportPeriod maps query values to
    // columns by index.
    static const QStringList c = {
        QStringLiteral("Z"),           QStringLiteral("CloseDay"),    QStringLiteral("Cashier"),
        QStringLiteral("ClosedAt"),    QStringLiteral("ClosedBy"),    QStringLiteral("FirstNO"),
        QStringLiteral("LastNO"),      QStringLiteral("ReceiptCount"), QStringLiteral("Total"),
        QStringLiteral("RefundCount"), QStringLiteral("RefundTotal"), QStringLiteral("VoidCount"),
        QStringLiteral("ReprintCount"), QStringLiteral("GapCount"),   QStringLiteral("GrandTotal"),
        QStringLiteral("LogSeq"),      QStringLiteral("LogHash"),     QStringLiteral("Record")};
    return c;
}

// A receipt logged by an older version lacks the columns added since, and an older archive
// lacks them too: a column one side lacks while the other holds its default ("0" or empty)
// is left out of the comparison.
void withoutLaterColumns(QJsonObject &shown, QJsonObject &logged)
{
    // Drops from o each key the reference lacks whose text is empty or "0". For example, shown
    // "ChargeLine":"0" against a logged record without ChargeLine is removed, but "5" stays and
    // makes the records differ.
    const auto trim = [](QJsonObject &o, const QJsonObject &reference) {
        for (const QString &key : o.keys())
            if (!reference.contains(key)
                && (o.value(key).toString().isEmpty() || o.value(key).toString() == QLatin1String("0")))
                o.remove(key);
    };
    trim(shown, logged);
    trim(logged, shown);
    // Lines are trimmed pair by pair at the same position; extra lines on one side stay and keep
    // the objects unequal.
    QJsonArray lines = shown.value(QStringLiteral("lines")).toArray();
    QJsonArray loggedLines = logged.value(QStringLiteral("lines")).toArray();
    for (qsizetype i = 0; i < lines.size() && i < loggedLines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        QJsonObject loggedLine = loggedLines.at(i).toObject();
        trim(line, loggedLine);
        trim(loggedLine, line);
        lines[i] = line;
        loggedLines[i] = loggedLine;
    }
    // Written back only where the key existed, so trimming never adds an empty lines array.
    if (shown.contains(QStringLiteral("lines")))
        shown.insert(QStringLiteral("lines"), lines);
    if (logged.contains(QStringLiteral("lines")))
        logged.insert(QStringLiteral("lines"), loggedLines);
}

QStringList headerOf(const QString &member)
{
    // Refunds share the receipt columns; any other name, closes.csv, gets the close columns.
    if (member == QLatin1String("receipts.csv") || member == QLatin1String("refunds.csv"))
        return receiptColumns();
    if (member == QLatin1String("lines.csv"))
        return lineColumns();
    if (member == QLatin1String("log.csv"))
        return logColumns();
    return closeColumns();
}

// CSV as the README states it: every field quoted, quotes doubled, CR LF after each row.
class CsvWriter
{
public:
    // The header counts as a row, so rows() subtracts it: a header and three rows give 3.
    explicit CsvWriter(const QStringList &header) { row(header); }
    void row(const QStringList &fields)
    {
        QStringList quoted;
        // f is a copy, so doubling the quotes leaves the caller's list alone.
        for (QString f : fields)
            quoted.append(QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
        m_bytes += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
        ++m_rows;
    }
    QByteArray bytes() const { return m_bytes; }
    qint64 rows() const { return m_rows - 1; }

private:
    QByteArray m_bytes;
    qint64 m_rows = 0;
};

// The rows of a CSV file written as above, header first; nothing when it is not one.
std::optional<QList<QStringList>> parseCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid sequences, so bytes that are not UTF-8 do not come back unchanged
    // when encoded again.
    if (text.toUtf8() != bytes)
        return std::nullopt; // not UTF-8
    QList<QStringList> rows;
    QStringList row;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Only CsvWriter's form is accepted: a field that does not open with a quote rejects the
        // whole file.
        if (text.at(i) != QLatin1Char('"'))
            return std::nullopt;
        QString field;
        ++i;
        for (;;) {
            if (i >= n)
                return std::nullopt;
            if (text.at(i) == QLatin1Char('"')) {
                // A doubled quote inside a field stands for one quote; a single quote closes the
                // field.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            field += text.at(i++);
        }
        row.append(field);
        // After a field, a comma starts another field in the same row, CR LF ends the row, and
        // anything else rejects the file; `"a","b"` followed by CR LF gives the row {a, b}.
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("\r\n")) {
            i += 2;
            rows.append(row);
            row.clear();
        } else {
            return std::nullopt;
        }
    }
    // A last row not ended by CR LF is rejected. Empty input gives an empty list, which verify
    // refuses.
    if (!row.isEmpty())
        return std::nullopt;
    return rows;
}

QString zipError(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

bool writeZip(const QString &path, const std::map<QString, QByteArray> &members, QString *error)
{
    int code = 0;
    // ZIP_EXCL makes the open fail on an existing file, so an archive is never overwritten.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        return fail(error, QStringLiteral("无法写入归档文件 %1：%2").arg(path, text));
    }
    // libzip reads the buffers only when the archive is closed; `members` outlives that.
    for (const QString &name : memberNames()) {
        const QByteArray &data = members.at(name);
        // With freep 0, libzip does not free the buffer; it stays owned by members.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The source is freed here only when adding failed; once added, the archive owns it.
            if (source)
                zip_source_free(source);
            const QString why = zipError(archive);
            // libzip writes nothing until zip_close, so discarding here leaves no file behind.
            zip_discard(archive);
            return fail(error, QStringLiteral("无法写入归档文件 %1：%2").arg(path, why));
        }
    }
    if (zip_close(archive) != 0) {
        const QString why = zipError(archive);
        zip_discard(archive);
        // A failed close may leave a partial file, so it is removed.
        QFile::remove(path);
        return fail(error, QStringLiteral("无法写入归档文件 %1：%2").arg(path, why));
    }
    return true;
}

// Every member of the archive by name; nothing with *error when it cannot be read whole.
std::optional<std::map<QString, QByteArray>> readZip(const QString &path, QString *error)
{
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive structure on opening.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        fail(error, QStringLiteral("无法读取归档文件 %1：%2").arg(path, QString::fromLocal8Bit(zip_error_strerror(&e))));
        zip_error_fini(&e);
        return std::nullopt;
    }
    std::map<QString, QByteArray> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_file_t *file = zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0
            ? zip_fopen_index(archive, zip_uint64_t(i), 0)
            : nullptr;
        QByteArray data;
        // A member is read only when its size is known and below 2^31 bytes, so the buffer size
        // fits.
        bool ok = file != nullptr && (st.valid & ZIP_STAT_SIZE) && st.size < (zip_uint64_t(1) << 31);
        if (ok) {
            data.resize(qsizetype(st.size));
            ok = zip_fread(file, data.data(), st.size) == zip_int64_t(st.size);
            char extra = 0;
            // Reading on to the end makes libzip check the member's CRC.
            ok = ok && zip_fread(file, &extra, 1) == 0;
        }
        if (file)
            zip_fclose(file);
        if (!ok) {
            fail(error, QStringLiteral("归档文件 %1 的成员 %2 已损坏，无法读取。")
                            .arg(path, QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0))));
            zip_discard(archive);
            return std::nullopt;
        }
        // Keyed by name; should a name occur twice, the later member replaces the earlier.
        out[QString::fromUtf8(st.name)] = data;
    }
    // Discarding a read-only archive closes it without writing anything.
    zip_discard(archive);
    return out;
}

QString manifestHashLine(const QByteArray &manifest)
{
    // The form sha256sum writes, so `sha256sum -c manifest.sha256` checks it too.
    return sha256(manifest) + QStringLiteral("  manifest.json\n");
}

QStringList receiptRow(const StoredReceipt &r)
{
    QStringList row;
    // Values in receiptColumns() order, the order of the header CsvWriter was given.
    for (const QString &col : receiptColumns())
        row.append(r.value(col));
    return row;
}

} // namespace

std::optional<std::map<QString, QByteArray>> readMembers(const QString &zipPath, QString *error)
{
    return readZip(zipPath, error);
}

bool writeMembers(const QString &zipPath, const std::map<QString, QByteArray> &members, QString *error)
{
    // Every required member must be present; any other entries are ignored, since writeZip writes
    // only memberNames().
    for (const QString &name : memberNames())
        if (!members.count(name))
            return fail(error, QStringLiteral("归档中缺少 %1。").arg(name));
    return writeZip(zipPath, members, error);
}

QString chainFilePath()
{
    // The file holds one line: the last manifest's hash, two spaces, and the archive's file name.
    return DataFolder::dir() + QStringLiteral("/LastArchive.sha256");
}

bool exportPeriod(const QDate &from, const QDate &to, const QString &zipPath, ExportCounts *counts, QString *error,
                  const ProgressFn &progress)
{
    // The checks run before anything is read, and the existing-file check keeps an earlier archive
    // from being replaced.
    if (!from.isValid() || !to.isValid() || from > to)
        return fail(error, QStringLiteral("请选择正确的起止日期。"));
    if (zipPath.trimmed().isEmpty())
        return fail(error, QStringLiteral("请选择归档文件。"));
    if (QFileInfo::exists(zipPath))
        return fail(error, QStringLiteral("文件 %1 已经存在。").arg(zipPath));
    if (!Database::instance().isOpen())
        return fail(error, QStringLiteral("连接数据库失败"));
    // One transaction: the receipts, the log and the closes are read as of one moment.
    Transaction tx;
    if (!tx.begin(error))
        return false;
    // The upper bound is the day after to and is exclusive, so a receipt stamped at any time on
    // the last day falls inside.
    const Params period = {{QStringLiteral("from"), dayText(from)}, {QStringLiteral("to"), dayText(to.addDays(1))}};
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain WHERE ReceiptDate >= :from AND "
                                    "ReceiptDate < :to ORDER BY ReceiptNO"),
                  period, error))
        return false;
    QStringList numbers;
    while (q.next())
        numbers.append(q.value(0).toString());
    // Finished before q is reused for the next query.
    q.finish();

    ExportCounts c;
    CsvWriter receipts(receiptColumns()), refunds(receiptColumns()), lines(lineColumns());
    // One step per receipt, one after the log and the last at the end; 10 receipts give 12 steps,
    // reported as 1 to 10, then 11, then 12.
    const qint64 steps = numbers.size() + 2;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const auto r = ReceiptStore::load(numbers.at(i));
        if (!r)
            return fail(error, QStringLiteral("收据“%1”无法读取。").arg(numbers.at(i)));
        // A non-empty RefundOf sends the receipt to refunds.csv; verify checks the same split.
        const bool refund = !r->value(QStringLiteral("RefundOf")).isEmpty();
        (refund ? refunds : receipts).row(receiptRow(*r));
        for (const ColumnValues &l : r->lines) {
            QStringList row = {numbers.at(i)};
            // Values are placed in lineColumns() order by matching names, whatever order the
            // stored line keeps them in.
            for (const QString &col : lineColumns().mid(1))
                for (const auto &[name, value] : l)
                    if (name == col)
                        row.append(value);
            lines.row(row);
        }
        // A stop fails with Progress::cancelledText() before anything is written, so no zip and no
        // chain update come of it.
        if (progress && !progress(i + 1, steps))
            return fail(error, Progress::cancelledText());
    }

    // The log from the first row written in the period to the last one, in writing order:
    // a clock set back does not leave a hole in the chain.
    if (!runQuery(q, QStringLiteral("SELECT MIN(ID), MAX(ID) FROM tb_AuditLog WHERE LogTime >= :from AND LogTime < :to"),
                  period, error)
        || !q.next())
        return false;
    // A NULL from an empty range becomes 0, which the branch below reads as no log row in the
    // period.
    const qint64 firstId = q.value(0).isNull() ? 0 : q.value(0).toLongLong();
    const qint64 lastId = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    q.finish();
    CsvWriter log(logColumns());
    QString hashBefore, hashAtEnd;
    qint64 firstSeq = 0, lastSeq = 0;
    if (firstId > 0) {
        const auto rows = Audit::list({}, error); // filtered below by ID
        if (!rows)
            return false;
        for (const Audit::Entry &e : *rows) {
            if (e.id < firstId || e.id > lastId)
                continue;
            // firstSeq 0 marks that no entry is kept yet; the first kept entry's PrevHash is the
            // hash verify starts the chain from.
            if (firstSeq == 0) {
                firstSeq = e.seq;
                hashBefore = e.PrevHash;
            }
            lastSeq = e.seq;
            hashAtEnd = e.Hash;
            log.row({QString::number(e.seq), e.LogTime, e.UserName, e.Machine, e.Action, e.ReceiptNO, e.ReceiptDay,
                     e.Subject, e.Reason, e.Before, e.After, e.PrevHash, e.Hash});
        }
    } else {
        // With no log row in the period, the chain stands at the last row before it, so the empty
        // log.csv verifies because the hash before equals the hash at the end; with no earlier row
        // both stay empty.
        if (!runQuery(q, QStringLiteral("SELECT Hash FROM tb_AuditLog WHERE LogTime < :from ORDER BY ID DESC LIMIT 1"),
                      {{QStringLiteral("from"), dayText(from)}}, error))
            return false;
        if (q.next())
            hashBefore = hashAtEnd = q.value(0).toString();
        q.finish();
    }
    // What changed after the period: the receipts as exported are newer than the log rows.
    QJsonArray laterReceipts, laterDays;
    {
        QSet<QString> seenNo, seenDay;
        // Without a row in the period, what was written after its end counts.
        const bool anyRow = lastId > 0;
        if (!runQuery(q, QStringLiteral("SELECT ReceiptNO, ReceiptDay FROM tb_AuditLog WHERE %1 AND "
                                        "ReceiptNO <> '' ORDER BY ID")
                             .arg(anyRow ? QStringLiteral("ID > :last") : QStringLiteral("LogTime >= :to")),
                      anyRow ? Params{{QStringLiteral("last"), lastId}}
                             : Params{{QStringLiteral("to"), dayText(to.addDays(1))}},
                      error))
            return false;
        while (q.next()) {
            const QString no = q.value(0).toString(), day = q.value(1).toString();
            // Each receipt number and each day is listed once, in the order the log first names
            // them.
            if (!seenNo.contains(no)) {
                seenNo.insert(no);
                laterReceipts.append(no);
            }
            if (!day.isEmpty() && !seenDay.contains(day)) {
                seenDay.insert(day);
                laterDays.append(day);
            }
        }
        q.finish();
    }
    if (progress && !progress(numbers.size() + 1, steps))
        return fail(error, Progress::cancelledText());

    CsvWriter closes(closeColumns());
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_DayClose WHERE CloseDay >= :from AND CloseDay <= :to ORDER BY Z")
                         .arg(closeColumns().join(QStringLiteral(", "))),
                  {{QStringLiteral("from"), dayText(from)}, {QStringLiteral("to"), dayText(to)}}, error))
        return false;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < closeColumns().size(); ++i) {
            const QString col = closeColumns().at(i);
            QString v = q.value(i).toString();
            // Total, RefundTotal and GrandTotal go through parseAmount and formatAmount, so verify
            // reads them back in one form; text that does not parse becomes 0.
            if (col.endsWith(QLatin1String("Total")))
                v = formatAmount(parseAmount(v).value_or(0));
            row.append(v);
        }
        closes.row(row);
    }
    q.finish();
    // The transaction only gave one consistent read; nothing was written, so it is rolled back.
    tx.rollback();

    QString previous;
    if (QFile chain(chainFilePath()); chain.open(QIODevice::ReadOnly))
        previous = QString::fromLatin1(chain.readAll()).section(QLatin1Char(' '), 0, 0).trimmed();

    std::map<QString, QByteArray> members = {
        {QStringLiteral("receipts.csv"), receipts.bytes()}, {QStringLiteral("refunds.csv"), refunds.bytes()},
        {QStringLiteral("lines.csv"), lines.bytes()},       {QStringLiteral("log.csv"), log.bytes()},
        {QStringLiteral("closes.csv"), closes.bytes()}};
    const std::map<QString, qint64> rowCounts = {
        {QStringLiteral("receipts.csv"), receipts.rows()}, {QStringLiteral("refunds.csv"), refunds.rows()},
        {QStringLiteral("lines.csv"), lines.rows()},       {QStringLiteral("log.csv"), log.rows()},
        {QStringLiteral("closes.csv"), closes.rows()}};
    QJsonObject files;
    for (const auto &[name, bytes] : members)
        files.insert(name, QJsonObject{{QStringLiteral("sha256"), sha256(bytes)},
                                       {QStringLiteral("rows"), rowCounts.at(name)}});
    const QJsonObject manifest = {
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("from"), dayText(from)},
        {QStringLiteral("to"), dayText(to)},
        {QStringLiteral("exportedAt"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("files"), files},
        {QStringLiteral("logHashBefore"), hashBefore},
        {QStringLiteral("logHashAtEnd"), hashAtEnd},
        {QStringLiteral("logFirstSeq"), firstSeq},
        {QStringLiteral("logLastSeq"), lastSeq},
        {QStringLiteral("previousManifestSha256"), previous},
        {QStringLiteral("changedAfterPeriod"),
         QJsonObject{{QStringLiteral("receipts"), laterReceipts}, {QStringLiteral("days"), laterDays}}}};
    // manifest.sha256 is made from these exact bytes, and verify compares them byte for byte, so
    // the manifest must not be serialised again.
    const QByteArray manifestBytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    members[QStringLiteral("manifest.json")] = manifestBytes;
    members[QStringLiteral("manifest.sha256")] = manifestHashLine(manifestBytes).toLatin1();
    // The zip is written before the chain file, so a failure here leaves the chain pointing at the
    // previous archive.
    if (!writeZip(zipPath, members, error))
        return false;

    c.receipts = receipts.rows();
    c.refunds = refunds.rows();
    c.lines = lines.rows();
    c.logRows = log.rows();
    c.closes = closes.rows();
    c.manifestSha256 = sha256(manifestBytes);
    // QSaveFile replaces the chain file only on commit; a failed write leaves the previous line in
    // place.
    QSaveFile chain(chainFilePath());
    if (!chain.open(QIODevice::WriteOnly)
        || !chain.write((c.manifestSha256 + QStringLiteral("  ") + QFileInfo(zipPath).fileName() + QLatin1Char('\n'))
                            .toUtf8())
        || !chain.commit())
        return fail(error, QStringLiteral("归档已写入，但无法记下它的校验值：%1").arg(chainFilePath()));
    if (progress)
        progress(steps, steps);
    if (counts)
        *counts = c;
    return true;
}

namespace {

// A row of a CSV file as a map of its header's columns.
using Row = QHash<QString, QString>;

struct Member
{
    QList<Row> rows;
};

bool isVoid(const Row &r)
{
    // Any non-empty value other than "0" counts as voided, such as "1".
    const QString v = r.value(QStringLiteral("Voided")).trimmed();
    return !v.isEmpty() && v != QLatin1String("0");
}

} // namespace

Verification verify(const QString &zipPath, const QString &previousZip)
{
    Verification v;
    // Each check returns a copy of v marked failed with its reason, so a check can end verify in
    // one statement.
    const auto problem = [&v](const QString &why) {
        v.ok = false;
        v.problem = why;
        return v;
    };
    QString error;
    const auto members = readZip(zipPath, &error);
    if (!members)
        return problem(error);
    // The member set must match exactly: a missing member and an extra one both fail.
    for (const QString &name : memberNames())
        if (!members->count(name))
            return problem(QStringLiteral("归档中缺少 %1。").arg(name));
    for (const auto &[name, bytes] : *members)
        if (!memberNames().contains(name))
            return problem(QStringLiteral("归档中多出了 %1。").arg(name));

    const QByteArray manifestBytes = members->at(QStringLiteral("manifest.json"));
    // The whole line is compared, file name and newline included, as manifestHashLine writes it.
    if (members->at(QStringLiteral("manifest.sha256")) != manifestHashLine(manifestBytes).toLatin1())
        return problem(QStringLiteral("manifest.json 的 SHA-256 与 manifest.sha256 不符。"));
    QJsonParseError parseError;
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes, &parseError).object();
    if (parseError.error != QJsonParseError::NoError || manifest.value(QStringLiteral("format")).toString() != kFormat)
        return problem(QStringLiteral("manifest.json 不是 Lirvane 的归档清单。"));
    // The link to an earlier archive is checked only when one is given.
    if (!previousZip.isEmpty()) {
        const auto previous = readZip(previousZip, &error);
        if (!previous || !previous->count(QStringLiteral("manifest.json")))
            return problem(previous ? QStringLiteral("%1 不是归档文件。").arg(previousZip) : error);
        if (sha256(previous->at(QStringLiteral("manifest.json")))
            != manifest.value(QStringLiteral("previousManifestSha256")).toString())
            return problem(QStringLiteral("归档没有把 %1 记为上一个归档。").arg(previousZip));
    }

    const QJsonObject files = manifest.value(QStringLiteral("files")).toObject();
    std::map<QString, Member> csv;
    for (const QString &name : memberNames()) {
        if (!name.endsWith(QLatin1String(".csv")))
            continue;
        const QByteArray &bytes = members->at(name);
        // A file absent from the manifest's files yields an empty hash, which never matches.
        if (sha256(bytes) != files.value(name).toObject().value(QStringLiteral("sha256")).toString())
            return problem(QStringLiteral("%1 的 SHA-256 与 manifest.json 不符。").arg(name));
        const auto rows = parseCsv(bytes);
        if (!rows || rows->isEmpty())
            return problem(QStringLiteral("%1 不是本程序写出的 CSV 文件。").arg(name));
        QStringList header = headerOf(name);
        // Archives written before receipt lines could pay a charge have no ChargeLine column.
        if (name == QLatin1String("lines.csv") && rows->first() != header)
            header.removeAll(QStringLiteral("ChargeLine"));
        if (rows->first() != header)
            return problem(QStringLiteral("%1 的标题行与应有的列不符。").arg(name));
        Member &m = csv[name];
        // Index i here is line i + 1 of the file; the later checks use i + 2 because their indexes
        // skip the header.
        for (qsizetype i = 1; i < rows->size(); ++i) {
            if (rows->at(i).size() != header.size())
                return problem(QStringLiteral("%1 第 %2 行的列数不对。").arg(name).arg(i + 1));
            Row r;
            for (qsizetype c = 0; c < header.size(); ++c)
                r.insert(header.at(c), rows->at(i).at(c));
            m.rows.append(r);
        }
    }

    // The log chain, from the hash before the period.
    const QList<Row> &log = csv[QStringLiteral("log.csv")].rows;
    // Each row must hash to its own Hash, name the previous row's hash as PrevHash, and carry the
    // next Seq; starting from logFirstSeq 100, the rows must be Seq 100, 101, 102 and so on.
    QString prev = manifest.value(QStringLiteral("logHashBefore")).toString();
    qint64 expectedSeq = manifest.value(QStringLiteral("logFirstSeq")).toInteger();
    for (qsizetype i = 0; i < log.size(); ++i) {
        const Row &r = log.at(i);
        Audit::Entry e;
        bool seqOk = false;
        e.seq = r.value(QStringLiteral("Seq")).toLongLong(&seqOk);
        e.LogTime = r.value(QStringLiteral("LogTime"));
        e.UserName = r.value(QStringLiteral("UserName"));
        e.Machine = r.value(QStringLiteral("Machine"));
        e.Action = r.value(QStringLiteral("Action"));
        e.ReceiptNO = r.value(QStringLiteral("ReceiptNO"));
        e.ReceiptDay = r.value(QStringLiteral("ReceiptDay"));
        e.Subject = r.value(QStringLiteral("Subject"));
        e.Reason = r.value(QStringLiteral("Reason"));
        e.Before = r.value(QStringLiteral("Before"));
        e.After = r.value(QStringLiteral("After"));
        e.PrevHash = r.value(QStringLiteral("PrevHash"));
        e.Hash = r.value(QStringLiteral("Hash"));
        const auto at = [&](const QString &pattern) {
            return pattern.arg(i + 2).arg(r.value(QStringLiteral("Seq")));
        };
        if (!seqOk || Audit::hashOf(e) != e.Hash)
            return problem(at(QStringLiteral("log.csv 第 %1 行（Seq %2）的内容与其校验值不符。")));
        if (e.PrevHash != prev)
            return problem(at(QStringLiteral("log.csv 第 %1 行（Seq %2）与前一行接不上（PrevHash 不符）。")));
        if (e.seq != expectedSeq)
            return problem(at(QStringLiteral("log.csv 第 %1 行（Seq %2）的序号不连续。")));
        prev = e.Hash;
        expectedSeq = e.seq + 1;
    }
    // With an empty log.csv, prev is still logHashBefore, so that passes only when it equals
    // logHashAtEnd.
    if (prev != manifest.value(QStringLiteral("logHashAtEnd")).toString())
        return problem(QStringLiteral("log.csv 的最后一行与 manifest.json 的 logHashAtEnd 不符。"));
    v.logRows = log.size();

    const QJsonObject later = manifest.value(QStringLiteral("changedAfterPeriod")).toObject();
    QSet<QString> laterReceipts, laterDays;
    for (const QJsonValue &x : later.value(QStringLiteral("receipts")).toArray())
        laterReceipts.insert(x.toString());
    for (const QJsonValue &x : later.value(QStringLiteral("days")).toArray())
        laterDays.insert(x.toString());

    // Receipts and refunds with their lines, as the log records a receipt.
    QMap<QString, Row> receipts;
    for (const QString &name : {QStringLiteral("receipts.csv"), QStringLiteral("refunds.csv")}) {
        const QList<Row> &rows = csv[name].rows;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString no = rows.at(i).value(QStringLiteral("ReceiptNO"));
            const bool refund = !rows.at(i).value(QStringLiteral("RefundOf")).isEmpty();
            // A refund in receipts.csv or a plain receipt in refunds.csv fails the archive.
            if (refund != (name == QLatin1String("refunds.csv")))
                return problem((refund ? QStringLiteral("%1 第 %2 行是退费收据。") : QStringLiteral("%1 第 %2 行不是退费收据。"))
                                   .arg(name)
                                   .arg(i + 2));
            // Receipt numbers must be unique across both files together.
            if (receipts.contains(no))
                return problem(QStringLiteral("%1 第 %2 行的收据号 %3 重复。").arg(name).arg(i + 2).arg(no));
            receipts.insert(no, rows.at(i));
        }
    }
    QHash<QString, QJsonArray> linesOf;
    const QList<Row> &lineRows = csv[QStringLiteral("lines.csv")].rows;
    for (qsizetype i = 0; i < lineRows.size(); ++i) {
        const QString no = lineRows.at(i).value(QStringLiteral("ReceiptNO"));
        if (!receipts.contains(no))
            return problem(QStringLiteral("lines.csv 第 %1 行属于不在归档中的收据 %2。").arg(i + 2).arg(no));
        QJsonObject line;
        // Each line is rebuilt like the lines of a logged receipt: lineColumns() without
        // ReceiptNO, and only the columns the file has, since older archives lack ChargeLine.
        for (const QString &col : lineColumns().mid(1))
            if (lineRows.at(i).contains(col))
                line.insert(col, lineRows.at(i).value(col));
        linesOf[no].append(line);
    }
    qint64 unlogged = 0, changedLater = 0;
    for (auto it = receipts.cbegin(); it != receipts.cend(); ++it) {
        const QString &no = it.key();
        QJsonObject shown;
        for (const QString &col : receiptColumns())
            shown.insert(col, it.value().value(col));
        shown.insert(QStringLiteral("lines"), linesOf.value(no));
        // The newest row recording the whole receipt, and the prints after it.
        qsizetype at = -1;
        qint64 printsAfter = 0;
        // Walks back from the newest log row, counting print rows until the first row whose After
        // JSON has lines. A full record with PrintCount "1" followed by two prints expects
        // PrintCount 3.
        for (qsizetype i = log.size() - 1; i >= 0 && at < 0; --i) {
            if (log.at(i).value(QStringLiteral("ReceiptNO")) != no)
                continue;
            if (log.at(i).value(QStringLiteral("Action")) == Audit::Action::receiptPrint())
                ++printsAfter;
            else if (QJsonDocument::fromJson(log.at(i).value(QStringLiteral("After")).toUtf8()).object().contains(
                         QStringLiteral("lines")))
                at = i;
        }
        // A receipt without a full record in this log is counted as unchecked, not as a failure.
        if (at < 0) {
            ++unlogged;
            continue;
        }
        QJsonObject logged = QJsonDocument::fromJson(log.at(at).value(QStringLiteral("After")).toUtf8()).object();
        const qint64 printed = logged.value(QStringLiteral("PrintCount")).toString().toLongLong() + printsAfter;
        const bool printsMatch = shown.value(QStringLiteral("PrintCount")).toString().toLongLong() == printed;
        // Print counts were compared above, so they are removed before the remaining fields are
        // compared as JSON objects.
        logged.remove(QStringLiteral("PrintCount"));
        shown.remove(QStringLiteral("PrintCount"));
        withoutLaterColumns(shown, logged);
        if (logged == shown && printsMatch)
            continue;
        // A mismatch passes only for a receipt listed as changed after the period, since the
        // archive holds its later state.
        if (laterReceipts.contains(no)) {
            ++changedLater;
            continue;
        }
        return problem(QStringLiteral("收据 %1 与操作日志（log.csv 第 %2 行，Seq %3）记录的内容不符。")
                           .arg(no)
                           .arg(at + 2)
                           .arg(log.at(at).value(QStringLiteral("Seq"))));
    }
    v.receipts = receipts.size();
    if (unlogged > 0)
        v.notes.append(QStringLiteral("%1 张收据在本期的操作日志中没有记录，未能核对。").arg(unlogged));
    if (changedLater > 0)
        v.notes.append(QStringLiteral("%1 张收据在本期之后被修改过，按导出时的内容归档，未能与本期日志核对。").arg(changedLater));

    // The newest close of each day and cashier against that day's receipts.
    const QList<Row> &closeRows = csv[QStringLiteral("closes.csv")].rows;
    QMap<QPair<QString, QString>, Row> newest;
    for (const Row &r : closeRows) {
        // Only the close with the highest Z for each day and cashier is checked; earlier closes of
        // that day count in v.closes only.
        const auto key = qMakePair(r.value(QStringLiteral("CloseDay")), r.value(QStringLiteral("Cashier")));
        if (!newest.contains(key)
            || newest.value(key).value(QStringLiteral("Z")).toLongLong() < r.value(QStringLiteral("Z")).toLongLong())
            newest.insert(key, r);
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const QString &day = it.key().first;
        const QString &cashier = it.key().second;
        qint64 count = 0;
        Fen total = 0;
        for (const Row &r : receipts) {
            // A day's receipts are those whose ReceiptDate starts with that day, excluding voided
            // ones; an empty cashier on the close means all cashiers.
            if (r.value(QStringLiteral("ReceiptDate")).left(10) != day || isVoid(r)
                || (!cashier.isEmpty() && r.value(QStringLiteral("Cashier")) != cashier))
                continue;
            ++count;
            // Summed in Fen; an amount that does not parse counts as 0.
            total += parseAmount(r.value(QStringLiteral("Total"))).value_or(0);
        }
        const Row &close = it.value();
        if (count == close.value(QStringLiteral("ReceiptCount")).toLongLong()
            && total == parseAmount(close.value(QStringLiteral("Total"))).value_or(0))
            continue;
        const qint64 closedAt = close.value(QStringLiteral("LogSeq")).toLongLong();
        // A mismatch becomes a note when the day's receipts changed after the close: the day is
        // listed as changed after the period, or a log row for a receipt of that day has a Seq
        // above the close's LogSeq.
        bool changedAfter = laterDays.contains(day);
        for (const Row &l : log)
            changedAfter = changedAfter
                || (l.value(QStringLiteral("ReceiptDay")) == day && !l.value(QStringLiteral("ReceiptNO")).isEmpty()
                    && l.value(QStringLiteral("Seq")).toLongLong() > closedAt);
        const QString who = cashier.isEmpty() ? QStringLiteral("全部出纳") : cashier;
        if (changedAfter) {
            v.notes.append(QStringLiteral("%1（%2）的日结（Z %3）之后当天的收据又有变动，合计不再相同。")
                               .arg(day, who, close.value(QStringLiteral("Z"))));
            continue;
        }
        return problem(QStringLiteral("%1（%2）的日结（Z %3）的张数或合计（%4 张，%5）与当天的收据（%6 张，%7）不符。")
                           .arg(day, who, close.value(QStringLiteral("Z")), close.value(QStringLiteral("ReceiptCount")),
                                close.value(QStringLiteral("Total")), QString::number(count), formatAmount(total)));
    }
    // Counts every close row in closes.csv, not only the newest ones checked above.
    v.closes = closeRows.size();
    v.ok = true;
    return v;
}

} // namespace lirvane::Archive
