#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

namespace lirvane {

// A named table of values that a layout refers to as [name.field]. The rows are copied
// in, so the query they came from may be released at once. Field names compare without
// regard to letter case, as the database's column names do.
class DataSource
{
public:
    DataSource() = default;
    DataSource(const QString &name, const QStringList &fields);

    // Every row the (executed) query returns, with the query's column names as fields.
    static DataSource fromQuery(const QString &name, QSqlQuery &query);

    QString name() const { return m_name; }
    QStringList fields() const { return m_fields; }
    int rowCount() const { return int(m_rows.size()); }

    // Values in the order of fields(); missing values are null.
    void addRow(const QVariantList &values);
    // Values by field name; names that are not fields are ignored.
    void addRow(const QHash<QString, QVariant> &values);

    int fieldIndex(const QString &field) const;
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const { return value(row, fieldIndex(field)); }

private:
    QString m_name;
    QStringList m_fields;
    QHash<QString, int> m_index; // lower-case field name → column
    QList<QVariantList> m_rows;
};

// What an expression sees while a band is laid out.
struct ExpressionContext
{
    const QList<DataSource> *sources = nullptr;
    QHash<QString, int> rows; // lower-case source name → current row; absent means row 0
    int page = 1;
    QString pages; // the page count, or a placeholder filled in when the run is complete
};

// Replaces every [source.field], [PAGE] and [PAGES] in text by its value, formatted with
// `format` ("number:N" fixed decimals, "date:PATTERN"). An unknown field of a bound source
// gives an empty text; brackets holding anything else, or naming a source that is not
// bound, stay as written.
QString evaluateText(const QString &text, const QString &format, const ExpressionContext &context);

// A value as printed: "number:2" gives 1409.50; "date:yyyy年M月d日" reads the stored
// date texts. Values the format does not fit are printed as they are.
QString formatValue(const QVariant &value, const QString &format);

} // namespace lirvane
