#include "searchindex.h"

#include "database.h"
#include "records.h"
#include "sqlitestatement.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace lirvane {

namespace ReceiptSearch {

namespace {

// Rows of the fill of the full-text index per progress report.
constexpr qint64 kFillChunk = 20000;
// The newest receipts a search looks at to judge how common its text is.
constexpr int kSample = 200;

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


// Runs `sql`; false with the server's message and the statement in *error.
static bool execNamingStatement(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']');
    return false;
}

// On PostgreSQL, where the pg_trgm extension is installed and may be created, the joined
// columns get a trigram index; a server without it searches column by column instead.
static bool createTrigramIndex(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    const auto run = [&](const QString &sql) { return execNamingStatement(q, sql, error); };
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

namespace {

// The columns the history list sorts by through an index.
const QStringList &sortedColumns()
{
    static const QStringList c = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                                  QStringLiteral("StudentName"), QStringLiteral("Total")};
    return c;
}

} // namespace

QString gramCondition(const QString &param)
{
    return QStringLiteral("lirvane_grams(%1) @> lirvane_search_grams(%2)")
        .arg(trigramBody(), Database::instance().dialect().foldedParam(param));
}

bool createServerIndexes(QString *error)
{
    if (Database::instance().dialect().kind() != Dialect::PostgreSQL)
        return true;
    QSqlQuery q(Database::instance().connection());
    const auto run = [&](const QString &sql) { return execNamingStatement(q, sql, error); };
    // Characters and pairs of characters by the server's own string functions: a function
    // of a loop per character would cost several times as much for every receipt stored.
    // Doubling every character and dropping the first leaves each pair at an even place;
    // a pair that holds the separator splits into pieces no searched text asks for.
    const QString pairs = QStringLiteral(
        "string_to_array(regexp_replace(substr(regexp_replace(t, '(.)', '\\1\\1', 'g'), 2, 2 * length(t) - 2), "
        "'(..)', '\\1' || chr(31), 'g'), chr(31))");
    QStringList statements = {
        QStringLiteral("CREATE OR REPLACE FUNCTION lirvane_grams(t TEXT) RETURNS TEXT[] LANGUAGE sql IMMUTABLE "
                       "STRICT PARALLEL SAFE AS $$ SELECT string_to_array(t, NULL) || %1 $$")
            .arg(pairs),
        QStringLiteral("CREATE OR REPLACE FUNCTION lirvane_search_grams(t TEXT) RETURNS TEXT[] LANGUAGE sql "
                       "IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT CASE WHEN length(t) < 2 THEN "
                       "string_to_array(t, NULL) ELSE array_remove(%1, '') END $$")
            .arg(pairs),
        // The index is built in one pass; a larger sort area makes that pass much shorter
        // on a big history.
        QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"),
        // A database set back to an older version keeps the indexes of this step.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_ReceiptMain_Grams ON tb_ReceiptMain USING gin (lirvane_grams(%1))")
            .arg(trigramBody()),
    };
    // PostgreSQL puts missing values last in ascending order, SQLite first. The list asks
    // for SQLite's order; an index in that order serves it, where the default one would
    // have the server sort the whole table for the first screen.
    for (const QString &c : sortedColumns()) {
        statements.append(QStringLiteral("DROP INDEX IF EXISTS ix_ReceiptMain_%1").arg(c));
        statements.append(
            QStringLiteral("CREATE INDEX ix_ReceiptMain_%1 ON tb_ReceiptMain (%1 NULLS FIRST, ID)").arg(c));
    }
    // Nearly every receipt refunds none: the statistics of RefundOf then say that any one
    // number is in every row, and the server would scan the table for each listed receipt
    // to find its refunds. An index of the refunds alone is known to be small.
    statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_ReceiptMain_Refunds ON tb_ReceiptMain (RefundOf) WHERE RefundOf <> ''"));
    statements.append(QStringLiteral("ANALYZE tb_ReceiptMain"));
    for (const QString &sql : statements)
        if (!run(sql))
            return false;
    return true;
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

namespace {

// Quoted as an FTS5 string: the tokenizer makes its trigrams a phrase.
QString ftsString(QString text)
{
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The first text after all texts beginning with `prefix`: its last character plus one.
// Empty when there is none.
QString prefixEnd(const QString &prefix)
{
    QList<uint> u = prefix.toUcs4();
    if (u.isEmpty() || u.last() >= 0x10FFFF)
        return QString();
    uint next = u.last() + 1;
    if (next >= 0xD800 && next <= 0xDFFF)
        next = 0xE000;
    u.last() = next;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(u.constData()), u.size());
}

// lirvane_contains(body, text): whether text occurs in body, byte for byte.
void containsFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *body = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bodySize = sqlite3_value_bytes(argv[0]);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    if (!body || !text) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view haystack(body, size_t(bodySize));
    sqlite3_result_int(context,
                       haystack.find(std::string_view(text, size_t(textSize))) != std::string_view::npos);
}

} // namespace

QString foldedAscii(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    return folded;
}

bool planSearch(const QString &text, qint64 common, SearchPlan *plan, QString *error)
{
    plan->folded = foldedAscii(text);
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    const QList<uint> chars = plan->folded.toUcs4();
    if (chars.size() >= 3) {
        // The phrase's own hits, counted no further than the point where it is common.
        plan->match = ftsString(plan->folded);
        return eachSqliteRow(db,
                             QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM tb_ReceiptText WHERE "
                                            "tb_ReceiptText MATCH :match LIMIT %1)")
                                 .arg(common + 1),
                             {{QStringLiteral("match"), plan->match}}, error,
                             [plan](const SqliteStatement &stmt) { plan->estimate = stmt.int64(0); });
    }
    // How common a short text is, from its share of the newest receipts: the index's own
    // statistics would read the whole list of every trigram involved, which for a common
    // character is most of the index.
    qint64 found = 0, sampled = 0, newest = 0;
    if (!eachSqliteRow(db,
                       QStringLiteral("SELECT ifnull(sum(instr(Body, :text) > 0), 0), count(*), "
                                      "(SELECT ifnull(max(rowid), 0) FROM tb_ReceiptText) FROM "
                                      "(SELECT Body FROM tb_ReceiptText ORDER BY rowid DESC LIMIT %1)")
                           .arg(kSample),
                       {{QStringLiteral("text"), plan->folded}}, error, [&](const SqliteStatement &stmt) {
                           found = stmt.int64(0);
                           sampled = stmt.int64(1);
                           newest = stmt.int64(2);
                       }))
        return false;
    plan->estimate = sampled > 0 ? found * newest / sampled : 0;
    if (plan->estimate > common)
        return true;
    // Every character of an indexed text begins a trigram, so a text of one or two
    // characters is found through the trigrams that begin with it.
    const QString end = prefixEnd(plan->folded);
    Params params = {{QStringLiteral("lo"), plan->folded}};
    QString sql = QStringLiteral("SELECT term FROM tb_ReceiptTextVocab WHERE term >= :lo");
    if (!end.isEmpty()) {
        sql += QStringLiteral(" AND term < :hi");
        params.insert(QStringLiteral("hi"), end);
    }
    QStringList terms;
    const QByteArray prefix = plan->folded.toUtf8();
    if (!eachSqliteRow(db, sql, params, error, [&](const SqliteStatement &stmt) {
            const QByteArrayView term = stmt.utf8(0);
            if (term.startsWith(prefix))
                terms.append(ftsString(QString::fromUtf8(term)));
        }))
        return false;
    plan->estimate = terms.isEmpty() ? 0 : std::max<qint64>(plan->estimate, 1);
    plan->match = terms.join(QStringLiteral(" OR "));
    return true;
}

// Registered once: registering again would expire every statement the connection has
// prepared. A plain substring search is several times faster than LIKE, which decodes
// every candidate position character by character.
bool ensureContainsFunction()
{
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (SqliteStatement(db, QStringLiteral("SELECT lirvane_contains('', '')")).isValid())
        return true;
    return sqlite3_create_function_v2(db, "lirvane_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      containsFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace ReceiptSearch

} // namespace lirvane
