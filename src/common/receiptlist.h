#pragma once

#include "money.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {

// Which stored receipts a list shows. Dates compare as the stored text
// "yyyy-MM-dd HH:mm:ss", so bounds written the same way are exact to the second.
struct ReceiptFilter
{
    QString from;   // ReceiptDate >= from, unless empty
    QString to;     // ReceiptDate < to, unless empty
    QString search; // contained in one of the searched columns; empty matches every receipt

    // The list filter of the history page: 0 all receipts, 1 today, 2 this month; any
    // other index lists all.
    static ReceiptFilter forIndex(int index, const QDate &today = QDate::currentDate());
    static ReceiptFilter day(const QDate &date);
    // The calendar month holding `date`, up to the first second of the next month.
    static ReceiptFilter month(const QDate &date);
    // The days first to last, both whole. Nothing when last is before first or a date is
    // invalid.
    static std::optional<ReceiptFilter> days(const QDate &first, const QDate &last);
    // The text is matched literally ('%', '_', quotes are plain characters), letters
    // without regard to case, in every searched column and only there.
    static ReceiptFilter containing(const QString &text);

    bool operator==(const ReceiptFilter &) const = default;
};

// The searched columns and the search table kept beside tb_ReceiptMain.
namespace ReceiptSearch {

// ReceiptNO, ReceiptDate, the sixteen student columns, PayType, Accountant, Recheck and
// Cashier: everything a clerk would look a receipt up by. The total, the capitals and the
// receipt remark are not searched.
const QStringList &columns();

// Schema step 2. On SQLite: tb_ReceiptSearch holds, per receipt, the searched columns
// joined into one text, filled from the stored receipts and kept in step by triggers, so
// a search reads one short text per receipt instead of 22 columns. Other databases search
// the columns themselves and need nothing here. A stored database depends on what this
// step wrote: a different search text needs a further step, not a change here.
bool createIndex(QString *error);

} // namespace ReceiptSearch

// The receipt history list: one row per receipt of the filter, in the chosen order. Only
// the receipt ids of the list are read at once; the texts of a row are read, a page of
// rows at a time, when a view first asks for them, so a list of a million receipts costs
// a few megabytes and a query. The list reflects the database as of the last setFilter,
// refresh or sort.
class ReceiptListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColNumber, // the running number 1 … n of the row as listed
        ColReceiptNO,
        ColReceiptDate,
        ColTotal,
        ColStudentNO,
        ColStudentName,
        ColStudentPhone,
        ColFatherPhone,
        ColMotherPhone,
        ColWeixin,
        ColQQ,
        ColEmail,
        ColIDCard,
        ColAddress,
        ColSchool,
        ColGrade,
        ColMajor,
        ColTeacher,
        ColClasstime,
        ColClassroom,
        ColPayType,
        ColAccountant,
        ColRecheck,
        ColCashier,
        ColRemark,
        ColumnCount
    };
    enum Role {
        // The raw value: the running number as int, the total as fen (qint64), else text.
        SortRole = Qt::UserRole + 1,
        ReceiptIdRole, // tb_ReceiptMain.ID (qint64)
    };

    explicit ReceiptListModel(QObject *parent = nullptr);
    ~ReceiptListModel() override;

    // The built-in column headers, "序号" … "收据备注".
    static const QStringList &defaultHeaders();
    // The tb_ReceiptMain column shown in a model column; empty for ColNumber.
    static QString columnName(int column);

    // Lists the receipts of the filter in the current order. On a database error the list
    // is empty and false is returned with *error.
    bool setFilter(const ReceiptFilter &filter, QString *error = nullptr);
    const ReceiptFilter &filter() const { return m_filter; }
    // Reads the current filter again.
    bool refresh(QString *error = nullptr);
    // The error of the last listing, empty after a success.
    QString lastError() const { return m_error; }

    // Rows ordered by `column` (values compared as stored: the total as a number, texts
    // as texts, ties by storing order), or, for -1, newest number first. Column 0 keeps
    // the number order: ascending is newest first. The order stays for later filters.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    QString receiptNO(int row) const;
    qint64 receiptId(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Replaces a column header (TranslateForm gives the current language's text).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    struct Row
    {
        qint64 id = 0;
        std::optional<Fen> total;
        QStringList cells; // by model column; empty when the receipt is gone
    };
    using Page = QList<Row>;

    bool list(QString *error);
    const Row *row(int r) const;
    Page *loadPage(qsizetype page) const;
    QString orderBy() const;

    ReceiptFilter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_listed = false;
    QList<qint64> m_ids;
    QStringList m_headers;
    QString m_error;
    mutable QCache<qsizetype, Page> m_pages;
};

} // namespace lirvane
