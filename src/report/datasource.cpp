/*
 * Holds a named table of QVariant rows whose fields are found without letter case, filled from a
 * query or one row at a time. formatValue() renders a value by a "number:N" or "date:pattern"
 * format. evaluateText() replaces [PAGE], [PAGES] and [source.field] in report text, taking the
 * sources, the current row of each source and the page numbers from an ExpressionContext.
 */
#include "datasource.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lirvane {

DataSource::DataSource(const QString &name, const QStringList &fields)
    : m_name(name), m_fields(fields)
{
    // Field names differing only in case share a key, and the later column wins because insert()
    // overwrites.
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields.at(i).toLower(), i);
}

DataSource DataSource::fromQuery(const QString &name, QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    DataSource source(name, fields);
    // The query is read forward to its end, so it is used up afterwards.
    while (query.next()) {
        QVariantList values;
        values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            values.append(query.value(i));
        source.m_rows.append(values);
    }
    return source;
}

void DataSource::addRow(const QVariantList &values)
{
    // The values are cut or padded with nulls to the field count, so value() never indexes past a
    // row.
    QVariantList row = values.mid(0, m_fields.size());
    while (row.size() < m_fields.size())
        row.append(QVariant());
    m_rows.append(row);
}

void DataSource::addRow(const QHash<QString, QVariant> &values)
{
    QVariantList row(m_fields.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys that name no field are ignored; fields left unnamed stay null.
        const int i = fieldIndex(it.key());
        if (i >= 0)
            row[i] = it.value();
    }
    m_rows.append(row);
}

int DataSource::fieldIndex(const QString &field) const
{
    return m_index.value(field.toLower(), -1);
}

QVariant DataSource::value(int row, int field) const
{
    // Any index out of range gives a null QVariant, which formatValue() renders as empty text.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return QVariant();
    return m_rows.at(row).at(field);
}

namespace {

QString plainText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // The patterns are tried in order and the first valid result wins. Date-only text falls
    // through to the second list and is given midnight.
    for (const QString &pattern : {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd H:mm:ss"_s,
                                   u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd HH:mm"_s,
                                   u"yyyy/MM/dd HH:mm:ss"_s}) {
        const QDateTime dt = QDateTime::fromString(t, pattern);
        if (dt.isValid())
            return dt;
    }
    for (const QString &pattern : {u"yyyy-MM-dd"_s, u"yyyy/MM/dd"_s, u"yyyy-M-d"_s}) {
        const QDate d = QDate::fromString(t, pattern);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return QDateTime();
}

} // namespace

QString formatValue(const QVariant &value, const QString &format)
{
    const QString text = plainText(value);
    if (format.isEmpty() || text.isEmpty())
        return text;
    // Without a colon, left(-1) returns the whole format as the kind and the argument stays empty.
    const qsizetype colon = format.indexOf(u':');
    const QString kind = format.left(colon).trimmed().toLower();
    const QString arg = colon < 0 ? QString() : format.mid(colon + 1);
    if (kind == u"number") {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return text;
        bool decimalsOk = false;
        const int decimals = arg.trimmed().toInt(&decimalsOk);
        // A missing or unreadable argument gives 2 decimals, and the argument is clamped to 0..10:
        // with "number:1", 3.14159 gives "3.1". Text that is not a number is returned unchanged.
        return QString::number(v, 'f', decimalsOk ? qBound(0, decimals, 10) : 2);
    }
    if (kind == u"date") {
        // Date and date-time values are used directly and only strings are parsed. The C locale
        // keeps month names the same on every system.
        QDateTime dt = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
            : value.typeId() == QMetaType::QDate              ? QDateTime(value.toDate(), QTime(0, 0))
                                                              : parseDateTime(text);
        if (!dt.isValid())
            return text;
        return QLocale::c().toString(dt, arg.isEmpty() ? u"yyyy-MM-dd"_s : arg);
    }
    return text;
}

QString evaluateText(const QString &text, const QString &format, const ExpressionContext &context)
{
    QString out;
    qsizetype pos = 0;
    // An unmatched '[' stops the scan, and the remaining text is copied as it is.
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'[', pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        out += QStringView(text).mid(pos, open - pos);
        const QString inner = text.mid(open + 1, close - open - 1).trimmed();
        const QString upper = inner.toUpper();
        if (upper == u"PAGE") {
            out += QString::number(context.page);
        } else if (upper == u"PAGES") {
            // The page total is appended as given, not as a number.
            out += context.pages;
        } else if (const qsizetype dot = inner.indexOf(u'.');
                   dot > 0 && dot < inner.size() - 1 && !inner.contains(u' ') && !inner.contains(u'[')) {
            const QString sourceName = inner.left(dot);
            const QString field = inner.mid(dot + 1);
            const DataSource *source = nullptr;
            if (context.sources)
                for (const DataSource &s : *context.sources)
                    if (s.name().compare(sourceName, Qt::CaseInsensitive) == 0)
                        source = &s;
            if (source)
                out += formatValue(source->value(context.rows.value(sourceName.toLower(), 0), field),
                                   format);
            else // no such source bound: show the expression, as the designer does
                out += QStringView(text).mid(open, close - open + 1);
        } else {
            // Not an expression: "[备注]" and the like are printed as written.
            out += QStringView(text).mid(open, close - open + 1);
        }
        // Scanning resumes after the ']', so the text of a replaced expression is never scanned
        // again.
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

} // namespace lirvane
