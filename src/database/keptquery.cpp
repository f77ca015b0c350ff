#include "keptquery.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <unordered_map>

namespace lirvane {

namespace {

constexpr size_t kMostKept = 64;

struct Kept
{
    std::unordered_map<QString, QSqlQuery> idle;
    quint64 generation = 0; // moves on when the connection closes
    // A StatementBatch's texts prepared on the connection: the name each was given and its
    // placeholders in the order of $1, $2, …
    struct Prepared
    {
        QString name;
        QStringList placeholders;
    };
    std::unordered_map<QString, Prepared> batchNames;
    quint64 batchCount = 0;
};

Kept &kept()
{
    static Kept k;
    return k;
}

bool onServer()
{
    return Database::instance().isServer();
}

} // namespace

KeptQuery::KeptQuery(const QString &sql) : m_sql(sql)
{
    if (!onServer())
        return;
    Kept &k = kept();
    m_generation = k.generation;
    if (auto it = k.idle.find(sql); it != k.idle.end()) {
        m_query = std::move(it->second);
        k.idle.erase(it);
        m_kept = true;
        return;
    }
    m_query = QSqlQuery(Database::instance().connection());
    m_query.setForwardOnly(true);
    m_kept = m_query.prepare(sql);
}

KeptQuery::~KeptQuery()
{
    if (!m_kept)
        return;
    Kept &k = kept();
    if (k.generation != m_generation || k.idle.count(m_sql) != 0)
        return;
    m_query.finish();
    // Texts that differ by a page's offset would pile up on the server.
    if (k.idle.size() >= kMostKept)
        k.idle.clear();
    k.idle.emplace(m_sql, std::move(m_query));
}

bool KeptQuery::exec(const Params &params, QString *error)
{
    if (!m_kept)
        return runQuery(m_query, m_sql, params, error);
    bindParams(m_query, params);
    if (m_query.exec())
        return true;
    if (!connectionLost(m_query)) {
        if (error)
            *error = m_query.lastError().text();
        return false;
    }
    // runQuery knows what to do when the server went away: ask again on a new connection
    // or say so.
    m_kept = false;
    forgetAll();
    return runQuery(m_query, m_sql, params, error);
}

void KeptQuery::forgetAll()
{
    Kept &k = kept();
    k.idle.clear();
    k.batchNames.clear();
    ++k.generation;
}

namespace {

// The statement with $1, $2, … in place of its ":name" placeholders (one number per name,
// however often it stands), and the names in that order. Quoted texts and names and "::"
// casts are passed over.
QString positional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1; // a doubled quote is two quoted runs in a row
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String("::");
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size()
                   && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype end = i + 1;
            while (end < sql.size() && nameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            qsizetype at = names->indexOf(name);
            if (at < 0) {
                names->append(name);
                at = names->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(at + 1);
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// A value written as the driver writes it into its own EXECUTE; a null text is the empty
// text, as bindParams() binds it.
QString literal(const QSqlDriver *driver, const QVariant &value)
{
    QSqlField field;
    field.setMetaType(value.metaType());
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        field.setValue(QStringLiteral(""));
    else if (value.isNull())
        field.clear();
    else
        field.setValue(value);
    return driver->formatValue(field);
}

void readRows(QSqlQuery &q, QList<QVariantList> *rows)
{
    if (!q.isSelect())
        return;
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        rows->append(row);
    }
}

} // namespace

int StatementBatch::add(const QString &sql, const Params &params)
{
    m_statements.append({sql, params, {}, false});
    return int(m_statements.size() - 1);
}

int StatementBatch::append(const StatementBatch &other)
{
    const int first = int(m_statements.size());
    for (const Statement &s : other.m_statements)
        if (!s.done)
            m_statements.append({s.sql, s.params, {}, false});
    return first;
}

void StatementBatch::giveRows(StatementBatch &other, int first) const
{
    int from = first;
    for (Statement &s : other.m_statements) {
        if (s.done)
            continue;
        s.rows = m_statements.at(from).rows;
        s.done = m_statements.at(from).done;
        ++from;
    }
}

bool StatementBatch::run(QString *error)
{
    m_lost = false;
    if (onServer())
        return runOnServer(error);
    for (Statement &s : m_statements) {
        if (s.done)
            continue;
        QSqlQuery q;
        if (!runQuery(q, s.sql, s.params, error))
            return false;
        readRows(q, &s.rows);
        s.done = true;
    }
    return true;
}

bool StatementBatch::runOnServer(QString *error)
{
    Kept &k = kept();
    const QSqlDriver *driver = Database::instance().connection().driver();
    QStringList texts;
    QList<Statement *> owners; // per text: the statement whose rows it gives, if any
    QStringList namedNow;      // texts given a name by this run
    // The server would keep the texts of every page size and line count: past a bound the
    // batch's own are let go, by name, so the driver's prepared statements stay.
    if (k.batchNames.size() >= kMostKept) {
        for (const auto &[sql, prepared] : k.batchNames) {
            texts.append(QStringLiteral("DEALLOCATE ") + prepared.name);
            owners.append(nullptr);
        }
        k.batchNames.clear();
    }
    for (Statement &s : m_statements) {
        if (s.done)
            continue;
        if (s.params.isEmpty()) {
            texts.append(s.sql);
            owners.append(&s);
            continue;
        }
        Kept::Prepared &prepared = k.batchNames[s.sql];
        if (prepared.name.isEmpty()) {
            prepared.name = QStringLiteral("lirvane_%1").arg(++k.batchCount);
            texts.append(QStringLiteral("PREPARE %1 AS %2").arg(prepared.name, positional(s.sql, &prepared.placeholders)));
            owners.append(nullptr);
            namedNow.append(s.sql);
        }
        QStringList values;
        for (const QString &n : prepared.placeholders) {
            const auto it = s.params.constFind(n);
            if (it == s.params.cend()) {
                if (error)
                    *error = QStringLiteral("语句缺少参数“:%1”。").arg(n);
                for (const QString &sql : namedNow)
                    k.batchNames.erase(sql); // `n` and `prepared` go with it
                return false;
            }
            values.append(literal(driver, *it));
        }
        texts.append(QStringLiteral("EXECUTE %1 (%2)").arg(prepared.name, values.join(QStringLiteral(", "))));
        owners.append(&s);
    }
    if (texts.isEmpty())
        return true;
    QSqlQuery q(Database::instance().connection());
    // Not forward-only: the driver reads every statement's result, each checked here.
    q.setForwardOnly(false);
    bool ok = q.exec(texts.join(QStringLiteral("; ")));
    for (qsizetype t = 0; ok && t < texts.size(); ++t) {
        if (t > 0)
            ok = q.nextResult();
        if (ok && owners.at(t)) {
            readRows(q, &owners.at(t)->rows);
            owners.at(t)->done = true;
        }
    }
    if (ok)
        return true;
    // What was prepared before the failure may or may not be on the server: those names
    // are not used again.
    for (const QString &sql : namedNow)
        k.batchNames.erase(sql);
    m_lost = lirvane::connectionLost(q);
    if (m_lost) {
        const QString reason = q.lastError().text().trimmed();
        q = QSqlQuery();
        // Outside a transaction, reads are simply asked again on a new connection, once
        // (as runQuery() does); anything else is reported.
        const bool reading = std::all_of(m_statements.cbegin(), m_statements.cend(), [](const Statement &s) {
            return s.done || s.sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
        });
        static thread_local bool retrying = false;
        Database &db = Database::instance();
        if (reading && !retrying && !db.inTransaction() && db.reconnect()) {
            retrying = true;
            const bool again = runOnServer(error);
            retrying = false;
            return again;
        }
        if (error)
            *error = QStringLiteral("与数据库服务器的连接已断开：%1").arg(reason);
        return false;
    }
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace lirvane
