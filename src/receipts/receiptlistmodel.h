#pragma once

#include "database.h"
#include "money.h"
#include "receiptquery.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include <functional>
#include <optional>

namespace lirvane {

class BackgroundCount;

// The receipt history list: one row per receipt of the filter, in the chosen order.
//
// Listing reads the count and nothing else; rows are read a page at a time when a view
// first asks for them, by the sort key and ID of a neighbouring page (or an offset for a
// jump), so a list of a million receipts costs one count and one short ordered read per
// screen. A search finds its receipts through the full-text index; a text found in a
// large part of the receipts reads its first screen in order and counts afterwards
// (`counted`). A sort by a column without an index lists all ids of the list at once,
// which can take seconds: setInterruptHandler lets a caller show progress and cancel.
// The list reflects the database as of the last setFilter, refresh or sort.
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
        ColVoided,     // the mark: "已作废" for a void receipt (stored 1), a refund's original,
                       // or what refunds paid back of the receipt; else empty
        ColVoidReason,
        ColumnCount
    };
    enum Role {
        // The raw value: the running number as int, the total as fen (qint64), else text.
        SortRole = Qt::UserRole + 1,
        ReceiptIdRole, // tb_ReceiptMain.ID (qint64)
    };

    explicit ReceiptListModel(QObject *parent = nullptr);
    ~ReceiptListModel() override;

    // The built-in column headers, "序号" … "收据备注", "作废", "作废原因".
    static const QStringList &defaultHeaders();
    // The tb_ReceiptMain column shown in a model column; empty for ColNumber.
    static QString columnName(int column);
    // What the list shows for the stored value of Voided: empty, or the void label.
    static QString voidedText(QStringView stored);
    // The void label, "已作废" unless a window sets the interface language's text.
    static void setVoidedLabel(const QString &label);
    // What a refund shows, "退费（原收据 %1）" with the original's number, and what a receipt
    // that was refunded shows, "已退 %1" with the amount paid back; for the interface language.
    static void setRefundLabels(const QString &refundOf, const QString &refunded);
    // The mark of a receipt that is not void: a refund names its original; a receipt that
    // refunds (not void) paid back from, `refunded` fen (0 or less), says how much.
    static QString refundText(const QString &refundOf, Fen refunded);
    // Whether rows ordered by the column are read through an index.
    static bool isIndexedSort(int column);
    // How many receipts a search may find before its first screen is read by an ordered
    // scan and its count follows (20,000 unless set).
    static void setCommonSearchThreshold(qint64 receipts);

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
    // A sort that is interrupted keeps the list and order it had.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Asked now and then while a listing reads every id (a sort by a column without an
    // index): returning true stops it. Nothing is asked while a view reads rows.
    void setInterruptHandler(std::function<bool()> handler) { m_interrupt = std::move(handler); }

    // Whether the count of the list is still to come (see `counted`).
    bool countPending() const { return m_countPending; }
    // Counts now a count that is still to come.
    void finishCount();

    QString receiptNO(int row) const;
    qint64 receiptId(int row) const;
    bool isVoid(int row) const;
    // The original's number when the row is a refund, else empty.
    QString refundOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Replaces a column header (TranslateForm gives the current language's text).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

signals:
    // The count of a list whose first screen came first is known; the rows follow.
    void counted(int rows);

private:
    struct Row
    {
        qint64 id = 0;
        QVariant key; // the value of the sort column as stored
        std::optional<Fen> total;
        QStringList cells; // by model column; empty when the receipt is gone
        QString refundOf;
        Fen refunded = 0; // what refunds that are not void paid back of it (0 or less)
    };
    using Page = QList<Row>;
    struct Bound
    {
        QVariant key;
        qint64 id = 0;
    };

    bool list(QString *error);
    bool countOneSlice();
    void countSlice(quint64 generation);
    void completeCount();
    const Row *row(int r) const;
    Page *loadPage(qsizetype page) const;
    Page *loadIdPage(qsizetype page) const;
    QList<Row> readRows(const QString &sql, const Params &params) const;
    QString orderBy(bool reversed = false) const;
    QString sortExpression() const;
    bool descending() const;

    ReceiptFilter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_listed = false;
    // Either every id of the list in order (m_idList), or the condition the rows are read
    // by, page by page.
    bool m_idList = false;
    QList<qint64> m_ids;
    QString m_where;
    Params m_params;
    qsizetype m_count = 0;
    bool m_countPending = false;
    bool m_countSliced = false; // on SQLite a slice at a time; on the server in the background
    std::unique_ptr<BackgroundCount> m_background;
    QString m_countSql;
    qint64 m_counted = 0;
    qint64 m_countNext = 0;
    qint64 m_countEnd = 0;
    quint64 m_countGeneration = 0;
    Params m_countParams;
    QStringList m_headers;
    QString m_error;
    std::function<bool()> m_interrupt;
    mutable QCache<qsizetype, Page> m_pages;
    mutable QHash<qsizetype, Bound> m_first; // first and last row of each page read
    mutable QHash<qsizetype, Bound> m_last;
};

} // namespace lirvane
