#pragma once

#include "database.h"
#include "money.h"
#include "progress.h"
#include "tablemodel.h"

#include <QCache>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lirvane {

// The conditions of the two statistics windows. A condition that is off, or a name
// condition with no name, matches every receipt.
struct StatConditions
{
    bool useDates = false;
    QDate from, to;                 // both days whole
    QString receiptNO;              // contained in the number, literally, case ignored
    std::optional<QString> payType; // equal to the stored name
    std::optional<QString> accountant;
    std::optional<QString> recheck;
    std::optional<QString> cashier;

    // Empty when the conditions can run, otherwise the message for the user.
    QString validate() const;
};

// The settings keys the two statistics windows share, in the order of their check boxes:
// receipt date, receipt number, payment method, accountant, re-checker, cashier.
namespace StatSettings {
const QStringList &conditionKeys();
inline QString showStyleKey()
{
    return QStringLiteral("StatShowStyle");
}
} // namespace StatSettings

// One value of a chart: a day ("2017-03-05"), a month ("2017-03"), a payment method or an
// item, and its amount.
struct StatPoint
{
    QString label;
    Fen amount = 0;
};

// The receipts matching the conditions, newest first. Only each receipt's id and total are
// read at a run, in one statement; the texts of a row are read a page at a time when a
// view first asks for them, so a year of receipts costs a few megabytes.
class ReceiptStatModel : public TableModel
{
    Q_OBJECT

public:
    enum Column {
        ColNumber,
        ColReceiptNO,
        ColReceiptDate,
        ColPayType,
        ColAccountant,
        ColRecheck,
        ColCashier,
        ColTotal,
        ColRemark,
        ColumnCount
    };

    explicit ReceiptStatModel(QObject *parent = nullptr);
    ~ReceiptStatModel() override;

    static const QStringList &defaultHeaders();
    // The tb_ReceiptMain column of a model column; empty for ColNumber.
    static QString columnName(int column);

    // Lists the receipts of the conditions. Refused conditions or a database error leave
    // the list empty and return false with *error. With a progress the receipts are read
    // through a private connection that the progress may stop: a stopped run keeps the
    // list it had and fails with Progress::cancelledText().
    bool run(const StatConditions &conditions, QString *error = nullptr, const ProgressFn &progress = {});
    void clear();

    int receiptCount() const { return int(m_ids.size()); }
    Fen total() const { return m_total; }
    QString receiptNO(int row) const;

protected:
    int size() const override;
    QVariant cell(int row, int column, int role) const override;

private:
    using Page = QList<QStringList>;
    Page *loadPage(qsizetype page) const;

    QList<qint64> m_ids;
    QList<Fen> m_totals;
    Fen m_total = 0;
    mutable QCache<qsizetype, Page> m_pages;
};

// The lines sold on the receipts matching the conditions, grouped by item name, unit and
// price, largest amount first.
class SaleStatModel : public TableModel
{
    Q_OBJECT

public:
    enum Column { ColNumber, ColProductName, ColProductUnit, ColNum, ColPrice, ColSubTotal, ColumnCount };

    struct Row
    {
        QString productName;
        QString productUnit;
        Quantity quantity = 0;
        Fen price = 0;
        Fen amount = 0;
        qint64 lines = 0;
    };

    explicit SaleStatModel(QObject *parent = nullptr);

    static const QStringList &defaultHeaders();
    static QString columnName(int column);

    // As ReceiptStatModel::run: a stopped run keeps the rows it had.
    bool run(const StatConditions &conditions, QString *error = nullptr, const ProgressFn &progress = {});
    void clear();

    const QList<Row> &rows() const { return m_rows; }
    qint64 lineCount() const { return m_lines; }
    Quantity quantity() const { return m_quantity; }
    Fen total() const { return m_total; }

protected:
    int size() const override;
    QVariant cell(int row, int column, int role) const override;

private:
    QList<Row> m_rows;
    qint64 m_lines = 0;
    Quantity m_quantity = 0;
    Fen m_total = 0;
};

// One receipt of the receipt statistics as its row shows it: the texts by ReceiptStatModel
// column (ColNumber and ColTotal left empty) and the total.
struct ReceiptStatRow
{
    QStringList cells;
    Fen total = 0;
};

namespace Statistics {

// Hands the receipts matching the conditions to `row`, in the order and with the texts
// ReceiptStatModel shows, read by one statement whose rows stream in: for a caller that
// wants every row at once (the model reads its texts a page at a time, as a view scrolls).
// Refused conditions or a database error return false with *error.
bool eachReceipt(const StatConditions &conditions, const std::function<void(const ReceiptStatRow &)> &row,
                 QString *error = nullptr);

// The eight columns of the detail grid for the lines of one receipt, in line order:
// running number, receipt number, item, unit, quantity, price and amount with two
// decimals, remark.
QList<QStringList> receiptLines(const QString &receiptNO, QString *error = nullptr);

// Totals of the matching receipts per day, or per month when the days span more than 92
// days (the chosen range, or without a date condition the first to the last receipt), in
// date order. *byMonth says which. A progress may stop it, as ReceiptStatModel::run.
std::optional<QList<StatPoint>> totalsByPeriod(const StatConditions &conditions, bool *byMonth,
                                               QString *error = nullptr, const ProgressFn &progress = {});
// Totals of the matching receipts per payment method, largest first.
std::optional<QList<StatPoint>> totalsByPayType(const StatConditions &conditions, QString *error = nullptr,
                                                const ProgressFn &progress = {});
// The amounts of the sales rows per item name, largest first; past the `keep` largest the
// rest are summed under `otherLabel`.
QList<StatPoint> amountsByItem(const QList<SaleStatModel::Row> &rows, int keep, const QString &otherLabel);

// The WHERE clause (without the word) and its values for the conditions over
// tb_ReceiptMain, its columns prefixed by `alias` when not empty; "1 = 1" for none.
QString whereClause(const StatConditions &conditions, const QString &alias, Params *params);

} // namespace Statistics
} // namespace lirvane
