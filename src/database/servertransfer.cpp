#include "servertransfer.h"

#include "database.h"
#include "failure.h"
#include "schema.h"
#include "servercopy.h"
#include "sqlitestatement.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>

namespace lirvane::ServerTransfer {

namespace {

// Rows per INSERT statement: one round trip to the server carries many rows.
constexpr int kBatchRows = 200;

// A second connection beside the program's one, removed again at the end.
class SideConnection
{
public:
    explicit SideConnection(const QString &path)
        : m_name(QStringLiteral("lirvane-transfer-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_ok = db.open();
        if (!m_ok)
            m_error = db.lastError().text();
    }
    ~SideConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_ok = false;
    QString m_error;
};

bool exec(QSqlDatabase db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    return fail(error, q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
}

QString columnSql(const QString &name)
{
    return name.compare(QLatin1String("index"), Qt::CaseInsensitive) == 0 ? QStringLiteral("\"index\"") : name;
}

// The program's tables both databases hold (the full-text index and the schema record are
// each database's own), by their name in the source.
QStringList sharedTables(QSqlDatabase source, QSqlDatabase target)
{
    QSet<QString> there;
    for (const QString &t : target.tables(QSql::Tables))
        there.insert(t.toLower());
    QStringList out;
    for (const QString &t : source.tables(QSql::Tables))
        if (t.startsWith(QLatin1String("tb_"), Qt::CaseInsensitive) && there.contains(t.toLower()))
            out.append(t);
    // The headings before their lines, the rest in a fixed order.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// The columns of a table; PostgreSQL knows an unquoted name in small letters.
QSqlRecord recordOf(QSqlDatabase db, const QString &table)
{
    const QSqlRecord r = db.record(table);
    return r.isEmpty() ? db.record(table.toLower()) : r;
}

// Columns of `table` in both databases, by their name in the source.
QStringList sharedColumns(QSqlDatabase source, QSqlDatabase target, const QString &table)
{
    const QSqlRecord to = recordOf(target, table);
    QSet<QString> there;
    for (int i = 0; i < to.count(); ++i)
        there.insert(to.fieldName(i).toLower());
    const QSqlRecord from = recordOf(source, table);
    QStringList out;
    for (int i = 0; i < from.count(); ++i)
        if (there.contains(from.fieldName(i).toLower()))
            out.append(from.fieldName(i));
    return out;
}

// What makes a row the same row when appending: such a row already on the server is kept
// and the local one left out. Receipt numbers are checked apart; empty: every row is added.
QStringList appendKey(const QString &table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("tb_user"))
        return {QStringLiteral("UserName")};
    if (t == QLatin1String("tb_product"))
        return {QStringLiteral("Code"), QStringLiteral("ProductName")};
    if (t == QLatin1String("tb_student"))
        return {QStringLiteral("StudentNO"), QStringLiteral("StudentName")};
    // Close numbers are the server's own: a local close whose Z the server has given
    // already stays out (its copy in the log does come along), so the numbers stay unique.
    if (t == QLatin1String("tb_dayclose"))
        return {QStringLiteral("Z")};
    for (const QString &c : Schema::catalogTables())
        if (c.toLower() == t)
            return {QStringLiteral("Name")};
    return {};
}

QVariant portable(const QVariant &v)
{
    // SQLite hands back REAL for amounts; as text with 15 digits 35.55 stays 35.55.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v;
}

// Copies a table between two databases through Qt's drivers: the server's data into a new
// SQLite file.
struct Copier
{
    QSqlDatabase source, target;

    bool copy(const QString &table, qint64 *written, QString *error)
    {
        const QStringList columns = sharedColumns(source, target, table);
        if (columns.isEmpty())
            return true;
        QSqlQuery read(source);
        read.setForwardOnly(true);
        read.setNumericalPrecisionPolicy(QSql::HighPrecision);
        QStringList selected;
        for (const QString &c : columns)
            selected.append(columnSql(c));
        const bool hasId = columns.contains(QStringLiteral("ID"), Qt::CaseInsensitive);
        if (!read.exec(QStringLiteral("SELECT %1 FROM %2%3")
                           .arg(selected.join(QStringLiteral(", ")), table,
                                hasId ? QStringLiteral(" ORDER BY ID") : QString())))
            return fail(error, read.lastError().text());

        const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        const auto statement = [&](int rows) {
            return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                .arg(table, selected.join(QStringLiteral(", ")), QStringList(rows, row).join(QLatin1Char(',')));
        };
        QSqlQuery full(target);
        if (!full.prepare(statement(kBatchRows)))
            return fail(error, full.lastError().text());
        QList<QVariant> pending;
        int rows = 0;
        const auto flush = [&](QSqlQuery &q) {
            for (qsizetype i = 0; i < pending.size(); ++i)
                q.bindValue(int(i), pending.at(i));
            if (!q.exec())
                return fail(error, QStringLiteral("%1：%2").arg(table, q.lastError().text()));
            *written += rows;
            pending.clear();
            rows = 0;
            return true;
        };
        while (read.next()) {
            const QSqlRecord r = read.record();
            for (int i = 0; i < columns.size(); ++i)
                pending.append(portable(r.value(i)));
            if (++rows == kBatchRows && !flush(full))
                return false;
        }
        if (read.lastError().isValid())
            return fail(error, read.lastError().text());
        if (rows > 0) {
            QSqlQuery rest(target);
            if (!rest.prepare(statement(rows)))
                return fail(error, rest.lastError().text());
            if (!flush(rest))
                return false;
        }
        return true;
    }
};

// Streams the local tables into the server's with COPY, in the transaction the program's
// connection has open.
struct Importer
{
    QSqlDatabase source, target;
    sqlite3 *file = nullptr;
    bool append = false;
    // Appending: charges keep their local ids moved past the server's, so the lines,
    // instalments and receipt lines that name them still do; a charge's student is the
    // server's row of that student (the one it kept or the one just added).
    qint64 chargeOffset = 0, chargeLineOffset = 0;
    QHash<qint64, qint64> studentIds;
    ProgressFn progress;
    qint64 done = 0, total = 0;

    enum class Move { None, Charge, ChargeLine, Student };

    static qint64 highestId(QSqlDatabase db, const QString &table)
    {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1").arg(table)) && q.next()
            ? q.value(0).toLongLong()
            : 0;
    }

    void prepareAppend()
    {
        chargeOffset = highestId(target, QStringLiteral("tb_Charge"));
        chargeLineOffset = highestId(target, QStringLiteral("tb_ChargeLine"));
    }

    // The rows of every table to copy, for the progress.
    void countRows(const QStringList &tables)
    {
        for (const QString &t : tables) {
            SqliteStatement count(file, QStringLiteral("SELECT count(*) FROM %1").arg(t));
            if (count.next())
                total += count.int64(0);
        }
    }

    // After the students are copied: each local student's id on the server.
    bool mapStudents(QString *error)
    {
        QHash<QString, qint64> there;
        QSqlQuery q(target);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT ID, StudentNO, StudentName FROM tb_Student ORDER BY ID DESC")))
            return fail(error, q.lastError().text());
        while (q.next())
            there.insert(q.value(1).toString().toLower() + QChar(0x1f) + q.value(2).toString().toLower(),
                         q.value(0).toLongLong());
        QSqlQuery l(source);
        l.setForwardOnly(true);
        if (!l.exec(QStringLiteral("SELECT ID, StudentNO, StudentName FROM tb_Student")))
            return fail(error, l.lastError().text());
        while (l.next()) {
            const QString key = l.value(1).toString().toLower() + QChar(0x1f) + l.value(2).toString().toLower();
            if (there.contains(key))
                studentIds.insert(l.value(0).toLongLong(), there.value(key));
        }
        return true;
    }

    // How the value of `column` of `table` moves when appending.
    static Move moveOf(const QString &table, const QString &column)
    {
        const QString t = table.toLower();
        const QString c = column.toLower();
        if ((t == QLatin1String("tb_charge") && c == QLatin1String("id"))
            || ((t == QLatin1String("tb_chargeline") || t == QLatin1String("tb_chargeinstalment"))
                && c == QLatin1String("chargeid")))
            return Move::Charge;
        if ((t == QLatin1String("tb_chargeline") && c == QLatin1String("id"))
            || (t == QLatin1String("tb_receiptdetail") && c == QLatin1String("chargeline")))
            return Move::ChargeLine;
        if (t == QLatin1String("tb_charge") && c == QLatin1String("studentid"))
            return Move::Student;
        return Move::None;
    }

    static bool keepsIds(const QString &table)
    {
        return table.compare(QLatin1String("tb_Charge"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("tb_ChargeLine"), Qt::CaseInsensitive) == 0;
    }

    // Writes a local value as the server is to hold it: NULL stays NULL, numbers keep the
    // digits Qt's driver gave them, texts go byte for byte.
    static void put(ServerCopyIn &out, const SqliteStatement &row, int column)
    {
        switch (row.kind(column)) {
        case SqliteStatement::Kind::Null:
            out.addNull();
            break;
        case SqliteStatement::Kind::Integer:
            out.addPlain(row.utf8(column));
            break;
        case SqliteStatement::Kind::Real:
            // SQLite hands back REAL for amounts; with 15 digits 35.55 stays 35.55.
            out.addPlain(QByteArray::number(row.real(column), 'g', 15));
            break;
        default:
            out.addText(row.utf8(column));
        }
    }

    bool copy(const QString &table, qint64 *written, QString *error)
    {
        // Appending keeps the server's one row of print settings.
        if (append && table.compare(QLatin1String("tb_PrintSetting"), Qt::CaseInsensitive) == 0)
            return true;
        const QStringList shared = sharedColumns(source, target, table);
        QStringList columns = shared;
        if (append && !keepsIds(table))
            columns.removeIf([](const QString &c) { return c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0; });
        if (columns.isEmpty())
            return true;
        const QStringList key = append ? appendKey(table) : QStringList();
        QSet<QString> present;
        QList<int> keyPositions;
        for (const QString &k : key) {
            const qsizetype at = [&] {
                for (qsizetype i = 0; i < columns.size(); ++i)
                    if (columns.at(i).compare(k, Qt::CaseInsensitive) == 0)
                        return i;
                return qsizetype(-1);
            }();
            if (at < 0)
                return fail(error, QStringLiteral("表 %1 缺少列 %2").arg(table, k));
            keyPositions.append(int(at));
        }
        if (!key.isEmpty()) {
            QSqlQuery q(target);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(key.join(QStringLiteral(", ")), table)))
                return fail(error, q.lastError().text());
            while (q.next()) {
                QStringList parts;
                for (qsizetype i = 0; i < key.size(); ++i)
                    parts.append(q.value(int(i)).toString().toLower());
                present.insert(parts.join(QChar(0x1f)));
            }
        }
        QList<Move> moves;
        QStringList selected;
        for (const QString &c : columns) {
            moves.append(append ? moveOf(table, c) : Move::None);
            selected.append(columnSql(c));
        }
        SqliteStatement read(file, QStringLiteral("SELECT %1 FROM %2%3")
                                       .arg(selected.join(QStringLiteral(", ")), table,
                                            shared.contains(QStringLiteral("ID"), Qt::CaseInsensitive)
                                                ? QStringLiteral(" ORDER BY ID")
                                                : QString()));
        if (!read.isValid())
            return fail(error, read.errorText());
        ServerCopyIn out;
        if (!out.begin(table, selected, error))
            return fail(error, QStringLiteral("%1：%2").arg(table, *error));
        while (read.next()) {
            if ((++done & 0xfff) == 0 && !Progress::goOn(progress, done, total + 1, error)) {
                out.abort(*error);
                return false;
            }
            if (!key.isEmpty()) {
                QStringList parts;
                for (const int at : keyPositions)
                    parts.append(read.text(at).toLower());
                const QString k = parts.join(QChar(0x1f));
                if (present.contains(k))
                    continue;
                present.insert(k);
            }
            for (int i = 0; i < columns.size(); ++i) {
                const Move move = moves.at(i);
                const qint64 v = read.int64(i);
                if (move == Move::None || (move == Move::ChargeLine && v == 0))
                    put(out, read, i);
                else if (move == Move::Student)
                    out.addPlain(QByteArray::number(studentIds.value(v, v)));
                else
                    out.addPlain(QByteArray::number(v + (move == Move::Charge ? chargeOffset : chargeLineOffset)));
            }
            if (!out.endRow(error))
                return fail(error, QStringLiteral("%1：%2").arg(table, *error));
            ++*written;
        }
        if (!read.done()) {
            out.abort(read.errorText());
            return fail(error, read.errorText());
        }
        if (!out.finish(error))
            return fail(error, QStringLiteral("%1：%2").arg(table, *error));
        return true;
    }
};

// Receipt numbers of the local database the server holds already (letter case aside).
bool takenNumbers(QSqlDatabase local, QSqlDatabase server, QStringList *taken, QString *error)
{
    QSet<QString> there;
    QSqlQuery q(server);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT lower(ReceiptNO) FROM tb_ReceiptMain")))
        return fail(error, q.lastError().text());
    while (q.next())
        there.insert(q.value(0).toString());
    QSqlQuery l(local);
    l.setForwardOnly(true);
    if (!l.exec(QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain ORDER BY ID")))
        return fail(error, l.lastError().text());
    while (l.next() && taken->size() < 5)
        if (there.contains(l.value(0).toString().toLower()))
            taken->append(l.value(0).toString());
    return true;
}

// The counters continue after the highest id taken over.
bool resetSequences(QSqlDatabase server, const QStringList &tables, QString *error)
{
    for (const QString &t : tables) {
        if (!recordOf(server, t).contains(QStringLiteral("id")))
            continue;
        if (!exec(server,
                  QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), coalesce(max(ID), 0) + 1, false) "
                                 "FROM %1")
                      .arg(t.toLower()),
                  error))
            return false;
    }
    return true;
}

// The indexes of `tables` on the server that no constraint owns (the primary keys stay), as
// (name, definition), read from the server so that every index a schema step made is
// found.
bool secondaryIndexes(QSqlDatabase server, const QStringList &tables, QList<QPair<QString, QString>> *indexes,
                      QString *error)
{
    QStringList names;
    for (const QString &t : tables)
        names.append(QLatin1Char('\'') + t.toLower().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    if (names.isEmpty())
        return true;
    QSqlQuery q(server);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                               "AND tablename IN (%1) AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid "
                               "= (quote_ident(schemaname) || '.' || quote_ident(indexname))::regclass) "
                               "ORDER BY tablename, indexname")
                    .arg(names.join(QStringLiteral(", ")))))
        return fail(error, q.lastError().text());
    while (q.next())
        indexes->append({q.value(0).toString(), q.value(1).toString()});
    return true;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool hasServer(const ServerSettings &server, QString *error)
{
    if (server.dataSource.trimmed().isEmpty() && server.database.trimmed().isEmpty())
        return fail(error, QStringLiteral("设置文件中没有数据库服务器（SqlServer 节的 DataSource、Database）。"));
    return true;
}

} // namespace

bool initServer(const ServerSettings &server, QString *error)
{
    return hasServer(server, error) && Database::instance().openServer(server, error);
}

bool importToServer(const QString &sqlitePath, const ServerSettings &server, Mode mode, Counts *counts,
                    QString *error, const ProgressFn &progress)
{
    counts->clear();
    if (!hasServer(server, error))
        return false;
    if (!QFileInfo(sqlitePath).isFile())
        return fail(error, QStringLiteral("没有数据库文件：%1").arg(sqlitePath));
    Database &db = Database::instance();
    // The local file first comes up to the program's schema version, as the desk would.
    if (!db.openSQLite(sqlitePath, error))
        return false;
    db.close();
    if (!db.openServer(server, error))
        return false;
    SideConnection local(sqlitePath);
    if (!local.ok())
        return fail(error, local.error());
    QSqlDatabase target = db.connection();
    const QVariant handle = local.db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return fail(error, QStringLiteral("无法读取数据库文件：%1").arg(sqlitePath));

    Transaction tx;
    if (!tx.begin(error) || !exec(local.db(), QStringLiteral("BEGIN"), error))
        return false;
    qint64 held = 0;
    {
        QSqlQuery q(target);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")) || !q.next())
            return fail(error, q.lastError().text());
        held = q.value(0).toLongLong();
    }
    if (mode == Mode::Replace && held > 0)
        return fail(error, QStringLiteral("服务器上已有 %1 张收据，未导入任何数据。要把本地数据加在后面，请用 --append。")
                                   .arg(held));
    if (mode == Mode::Append) {
        QStringList taken;
        if (!takenNumbers(local.db(), target, &taken, error))
            return false;
        if (!taken.isEmpty())
            return fail(error, QStringLiteral("服务器上已有收据编号 %1，未导入任何数据。")
                                       .arg(taken.join(QStringLiteral("、"))));
    }
    QStringList tables = sharedTables(local.db(), target);
    Importer importer;
    importer.source = local.db();
    importer.target = target;
    importer.file = *static_cast<sqlite3 *const *>(handle.constData());
    importer.append = mode == Mode::Append;
    importer.progress = progress;
    importer.countRows(tables);
    if (!Progress::goOn(progress, 0, importer.total + 1, error))
        return false;
    QList<QPair<QString, QString>> indexes;
    if (mode == Mode::Append) {
        // The students first: the charges that follow name them by the server's ids.
        std::stable_partition(tables.begin(), tables.end(), [](const QString &t) {
            return t.compare(QLatin1String("tb_Student"), Qt::CaseInsensitive) == 0;
        });
        importer.prepareAppend();
    } else {
        for (const QString &t : tables)
            if (!exec(target, QStringLiteral("DELETE FROM %1").arg(t), error))
                return false;
        // Tables filled from empty get their indexes built once over all rows, faster
        // than kept row by row (the trigram index above all).
        if (!secondaryIndexes(target, tables, &indexes, error))
            return false;
        for (const auto &[name, definition] : indexes)
            if (!exec(target, QStringLiteral("DROP INDEX %1").arg(quoted(name)), error))
                return false;
    }
    for (const QString &t : tables) {
        qint64 written = 0;
        if (!importer.copy(t, &written, error))
            return false;
        if (mode == Mode::Append && t.compare(QLatin1String("tb_Student"), Qt::CaseInsensitive) == 0
            && !importer.mapStudents(error))
            return false;
        counts->append({t, written});
    }
    if (mode == Mode::Replace) {
        // Index builds sort in memory rather than in temporary files.
        if (!exec(target, QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"), error))
            return false;
        for (const auto &[name, definition] : indexes)
            if (!Progress::goOn(progress, importer.done, importer.total + 1, error) || !exec(target, definition, error))
                return false;
        // The planner learns the sizes of the filled tables before the first desk reads.
        QStringList names;
        for (const QString &t : tables)
            names.append(t.toLower());
        if (!exec(target, QStringLiteral("ANALYZE ") + names.join(QStringLiteral(", ")), error))
            return false;
    }
    if (!resetSequences(target, tables, error) || !Progress::goOn(progress, importer.done, importer.total + 1, error))
        return false;
    exec(local.db(), QStringLiteral("COMMIT"), nullptr);
    if (!tx.commit(error))
        return false;
    Progress::goOn(progress, importer.total + 1, importer.total + 1, nullptr);
    return true;
}

bool exportFromServer(const ServerSettings &server, const QString &targetPath, Counts *counts, QString *error)
{
    counts->clear();
    if (!hasServer(server, error))
        return false;
    if (QFileInfo::exists(targetPath))
        return fail(error, QStringLiteral("文件 %1 已存在，未作改动。").arg(targetPath));
    Database &db = Database::instance();
    const auto removeTarget = [&] {
        db.close();
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(targetPath + QLatin1String(suffix));
        return false;
    };
    // A new database of the program's schema, then filled from the server.
    if (!db.openSQLite(targetPath, error))
        return removeTarget();
    db.close();
    if (!db.openServer(server, error))
        return removeTarget();
    bool ok = false;
    {
        SideConnection file(targetPath);
        if (!file.ok()) {
            fail(error, file.error());
        } else {
            QSqlDatabase source = db.connection();
            ok = exec(source, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), error)
                && exec(file.db(), QStringLiteral("BEGIN IMMEDIATE"), error);
            const QStringList tables = ok ? sharedTables(source, file.db()) : QStringList();
            Copier copier;
            copier.source = source;
            copier.target = file.db();
            for (const QString &t : tables) {
                qint64 written = 0;
                ok = ok && exec(file.db(), QStringLiteral("DELETE FROM %1").arg(t), error)
                    && copier.copy(t, &written, error);
                if (!ok)
                    break;
                counts->append({t, written});
            }
            ok = ok && exec(file.db(), QStringLiteral("COMMIT"), error);
            exec(source, QStringLiteral("COMMIT"), nullptr);
            if (!ok)
                exec(file.db(), QStringLiteral("ROLLBACK"), nullptr);
        }
    }
    if (!ok)
        return removeTarget();
    return true;
}

} // namespace lirvane::ServerTransfer
