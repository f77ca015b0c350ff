#pragma once

#include "receiptquery.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lirvane {

// Steps through the receipts of a filter in the list's order, in one statement, holding
// one row at a time: listing or exporting a million receipts costs the memory of one.
class ReceiptCursor
{
public:
    ReceiptCursor();
    ~ReceiptCursor();
    ReceiptCursor(const ReceiptCursor &) = delete;
    ReceiptCursor &operator=(const ReceiptCursor &) = delete;

    // The order as ReceiptListModel::sort takes it. False with *error when the statement
    // cannot run. With `marks`, each receipt is read with its refund marks (refundOf,
    // refunded), at the cost of a look into the index of refunds per receipt.
    bool start(const ReceiptFilter &filter, int sortColumn = -1, Qt::SortOrder order = Qt::AscendingOrder,
               QString *error = nullptr, bool marks = false);
    // Promises, before start(), that nothing else reads the database until the cursor
    // ends: on the server the rows then come through COPY, without a value object per
    // cell. A window that reads between rows (a repaint during an export) leaves it off.
    void setReadingAlone(bool alone);
    // The next receipt; false at the end or on an error (then error() says which).
    bool next();
    qint64 id() const;
    // A cell of the current receipt by model column (ColReceiptNO … ColRemark), as the list
    // shows it (the total with two decimals). The bytes hold until the next step.
    QByteArrayView utf8(int column) const;
    QString text(int column) const;
    // The refund marks of the current receipt when started with them: the original's
    // number of a refund, and what its refunds paid back (fen, 0 or less).
    QString refundOf() const;
    qint64 refunded() const;
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The rows of a history list as a model that is read once, in order: for an export of a
// list of any length. It holds the first thousand rows (a writer may look at them twice to
// size its columns) and the current one; a row asked for out of order is empty.
class ReceiptStreamModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // `rows` is the count of the list, as ReceiptListModel found it; `headers` are the
    // column headers as shown.
    ReceiptStreamModel(const ReceiptFilter &filter, int sortColumn, Qt::SortOrder order, int rows,
                       const QStringList &headers, QObject *parent = nullptr);

    bool start(QString *error = nullptr);
    // A database error met while stepping, else empty.
    QString error() const { return m_cursor.error(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QStringList *cells(int row) const;

    ReceiptFilter m_filter;
    int m_sortColumn;
    Qt::SortOrder m_sortOrder;
    int m_rows;
    QStringList m_headers;
    mutable ReceiptCursor m_cursor;
    mutable QList<QStringList> m_kept;
    mutable QStringList m_current;
    mutable int m_currentRow = -1;
    mutable bool m_ended = false;
};

} // namespace lirvane
