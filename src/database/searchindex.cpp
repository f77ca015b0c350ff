#include "searchindex.h"

#include "database.h"
#include "records.h"

#include <QSqlError>
#include <QSqlQuery>

namespace lirvane {

namespace ReceiptSearch {

namespace {

// Rows of the fill of the full-text index per progress report.
constexpr qint64 kFillChunk = 20000;

// The searched texts of `row` joined by the separator.
QString bodyExpression(const QString &row)
{
    QStringList parts;
    for (const QString &c : searchedTexts(row))
        parts.append(QStringLiteral("ifnull(%1, '')").arg(c));
    return QStringLiteral("lower(%1)").arg(parts.join(QStringLiteral(" || char(31) || ")));
}

// The indexed text of a receipt. Every character of it starts a trigram of the index,
// also the last one of the last column: a text of one or two characters is found
// through the trigrams that begin with it.
QString indexedBody(const QString &row)
{
    return bodyExpression(row) + QStringLiteral(" || char(31, 31)");
}

} // namespace

QStringList searchedTexts(const QString &row)
{
    const QString prefix = row.isEmpty() ? QString() : row + QLatin1Char('.');
    QStringList out;
    for (const QString &c : ReceiptSearch::columns())
        out.append(prefix + c);
    out.append(Database::instance().dialect().moneyText(prefix + QStringLiteral("Total")));
    return out;
}

QString trigramBody()
{
    QStringList parts;
    for (const QString &c : searchedTexts())
        parts.append(QStringLiteral("coalesce(%1, '')").arg(c));
    return QStringLiteral("(lower(%1))").arg(parts.join(QStringLiteral(" || chr(31) || ")));
}

const QStringList &columns()
{
    static const QStringList c = [] {
        QStringList l = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier")};
        return l;
    }();
    return c;
}

bool createIndex(QString *error)
{
    if (Database::instance().dialect().kind() != Dialect::SQLite)
        return true;
    const QString insertNew =
        QStringLiteral("INSERT OR REPLACE INTO tb_ReceiptSearch (ID, Body) VALUES (new.ID, %1);")
            .arg(bodyExpression(QStringLiteral("new")));
    const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE tb_ReceiptSearch (ID INTEGER PRIMARY KEY, Body TEXT NOT NULL DEFAULT '')"),
        QStringLiteral(
            "CREATE TRIGGER tr_ReceiptMain_SearchInsert AFTER INSERT ON tb_ReceiptMain BEGIN %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_SearchUpdate AFTER UPDATE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptSearch WHERE ID = old.ID; %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_SearchDelete AFTER DELETE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptSearch WHERE ID = old.ID; END"),
        QStringLiteral("INSERT INTO tb_ReceiptSearch (ID, Body) SELECT ID, %1 FROM tb_ReceiptMain")
            .arg(bodyExpression(QStringLiteral("tb_ReceiptMain"))),
    };
    QSqlQuery q(Database::instance().connection());
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text() + QStringLiteral(" [") + s + QLatin1Char(']');
            return false;
        }
    }
    return true;
}


// On PostgreSQL, where the pg_trgm extension is installed and may be created, the joined
// columns get a trigram index; a server without it searches column by column instead.
static bool createTrigramIndex(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        if (error)
            *error = q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']');
        return false;
    };
    // A refusal spoils only the savepoint, not the migration around it.
    if (!run(QStringLiteral("SAVEPOINT trigram")))
        return false;
    if (q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))
        && q.exec(QStringLiteral("CREATE INDEX ix_ReceiptMain_Trigram ON tb_ReceiptMain USING gin (%1 gin_trgm_ops)")
                      .arg(trigramBody())))
        return run(QStringLiteral("RELEASE SAVEPOINT trigram"));
    return run(QStringLiteral("ROLLBACK TO SAVEPOINT trigram")) && run(QStringLiteral("RELEASE SAVEPOINT trigram"));
}

bool hasTrigramIndex()
{
    QSqlQuery q(Database::instance().connection());
    return Database::instance().dialect().kind() == Dialect::PostgreSQL
        && q.exec(QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = 'ix_receiptmain_trigram' "
                                 "AND schemaname = current_schema()"))
        && q.next();
}

bool createFullTextIndex(QString *error, const Progress &progress)
{
    QSqlQuery q(Database::instance().connection());
    const auto run = [&](const QString &sql, const Params &params = {}) {
        QString err;
        if (runQuery(q, sql, params, &err))
            return true;
        if (error)
            *error = err + QStringLiteral(" [") + sql + QLatin1Char(']');
        return false;
    };
    // People sort by number, date, student name and total; the first two have indexes.
    if (!run(QStringLiteral("CREATE INDEX ix_ReceiptMain_StudentName ON tb_ReceiptMain (StudentName)")) ||
        !run(QStringLiteral("CREATE INDEX ix_ReceiptMain_Total ON tb_ReceiptMain (Total)")))
        return false;
    if (Database::instance().dialect().kind() != Dialect::SQLite)
        return createTrigramIndex(error);

    const QString insertNew = QStringLiteral("INSERT INTO tb_ReceiptText (rowid, Body) VALUES (new.ID, %1);")
                                  .arg(indexedBody(QStringLiteral("new")));
    const QStringList statements = {
        QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_SearchInsert"),
        QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_SearchUpdate"),
        QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_SearchDelete"),
        QStringLiteral("DROP TABLE IF EXISTS tb_ReceiptSearch"),
        // Letters are folded by lower() when a text is indexed, exactly as the searched
        // text is folded, so the tokenizer compares characters as they are.
        QStringLiteral("CREATE VIRTUAL TABLE tb_ReceiptText USING fts5(Body, tokenize = 'trigram case_sensitive 1')"),
        QStringLiteral("CREATE VIRTUAL TABLE tb_ReceiptTextVocab USING fts5vocab(tb_ReceiptText, row)"),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_TextInsert AFTER INSERT ON tb_ReceiptMain BEGIN %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_TextUpdate AFTER UPDATE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptText WHERE rowid = old.ID; %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_TextDelete AFTER DELETE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptText WHERE rowid = old.ID; END"),
    };
    for (const QString &sql : statements)
        if (!run(sql))
            return false;

    if (!run(QStringLiteral("SELECT ifnull(min(ID), 0), ifnull(max(ID), 0) FROM tb_ReceiptMain")) || !q.next())
        return false;
    const qint64 first = q.value(0).toLongLong();
    const qint64 last = q.value(1).toLongLong();
    q.finish();
    const QString fill = QStringLiteral("INSERT INTO tb_ReceiptText (rowid, Body) SELECT ID, %1 FROM "
                                        "tb_ReceiptMain WHERE ID >= :first AND ID < :end")
                             .arg(indexedBody(QStringLiteral("tb_ReceiptMain")));
    for (qint64 from = first; from <= last && last > 0; from += kFillChunk) {
        if (progress)
            progress(0.8 * double(from - first) / double(last - first + 1));
        if (!run(fill, {{QStringLiteral("first"), from}, {QStringLiteral("end"), from + kFillChunk}}))
            return false;
    }
    if (progress)
        progress(0.8);
    // One segment makes every later lookup one seek.
    if (!run(QStringLiteral("INSERT INTO tb_ReceiptText (tb_ReceiptText) VALUES ('optimize')")))
        return false;
    if (progress)
        progress(1.0);
    return true;
}

bool rebuildFullTextIndex(QString *error, const Progress &progress)
{
    QSqlQuery q(Database::instance().connection());
    const bool sqlite = Database::instance().dialect().kind() == Dialect::SQLite;
    // An index laid down by step 3 of this version (an upgrade from before it) already
    // holds the total; a server without the trigram index searches column by column.
    const QString current = sqlite ? QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tr_ReceiptMain_TextInsert'")
                                   : QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_receiptmain_trigram' "
                                                    "AND schemaname = current_schema()");
    if (!q.exec(current)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!q.next() || q.value(0).toString().contains(QStringLiteral("Total"), Qt::CaseInsensitive)) {
        if (progress)
            progress(1.0);
        return true;
    }
    q.finish();
    QStringList statements = {QStringLiteral("DROP INDEX IF EXISTS ix_ReceiptMain_StudentName"),
                              QStringLiteral("DROP INDEX IF EXISTS ix_ReceiptMain_Total")};
    if (sqlite)
        statements += {QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_TextInsert"),
                       QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_TextUpdate"),
                       QStringLiteral("DROP TRIGGER IF EXISTS tr_ReceiptMain_TextDelete"),
                       QStringLiteral("DROP TABLE IF EXISTS tb_ReceiptTextVocab"),
                       QStringLiteral("DROP TABLE IF EXISTS tb_ReceiptText")};
    else
        statements.append(QStringLiteral("DROP INDEX IF EXISTS ix_ReceiptMain_Trigram"));
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']');
            return false;
        }
    }
    return createFullTextIndex(error, progress);
}

} // namespace ReceiptSearch

} // namespace lirvane
