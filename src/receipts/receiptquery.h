#pragma once

#include "database.h"

#include <QDate>
#include <QString>
#include <QVariant>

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

// How the receipts of a filter are read in a list's order: the parts of the statements
// that the history list and the cursor build. Orders are given as ReceiptListModel::sort
// takes them, by list column.
struct ReceiptQuery
{
    bool none = false;   // nothing can match
    bool idList = false; // every id at once, rather than page by page
    QString from = QStringLiteral("tb_ReceiptMain");
    QString prefix;      // before the columns of tb_ReceiptMain in `from`
    QString where;       // " WHERE …" or empty
    Params params;
    // With idList: at most this many ids are wanted (0: no bound). A search found through
    // an index that finds more is common after all: plan it again as common.
    qint64 idCap = 0;
    // Whether the count follows the first screen: on SQLite read a slice of rowids at a
    // time by countSql with :lo and :hi added to countParams (sliced), on the server by
    // countSql whole on a connection of its own.
    bool deferCount = false;
    bool sliced = false;
    QString countSql;
    Params countParams;

    // Plans the reading of the receipts of `filter` ordered by `sortColumn`. A search asks
    // how common its text is, unless `common` says it is. False with *error.
    static bool plan(const ReceiptFilter &filter, int sortColumn, ReceiptQuery *query, QString *error,
                     bool common = false);

    // How many receipts a search may find before its first screen is read by an ordered
    // scan and its count follows.
    static qint64 commonSearchThreshold();
    static void setCommonSearchThreshold(qint64 receipts);

    // Whether the rows of the order run from the largest key down.
    static bool descending(int sortColumn, Qt::SortOrder order);
    // The column of tb_ReceiptMain the rows are ordered by.
    static QString sortExpression(int sortColumn);
    // "key DIR, ID DIR" for the order, or the reverse of it; `prefix` goes before each
    // column.
    static QString orderBy(int sortColumn, Qt::SortOrder order, bool reversed, const QString &prefix = {});
    // The keyset condition for the rows after the row (`boundKey`, `boundId`) in a scan
    // by `key` and then ID, the bound values added to *params as :key and :kid.
    static QString after(const QString &key, const QVariant &boundKey, qint64 boundId, bool scanDescending,
                         Params *params);
    // The columns a listed row is read with: ID, the sort key, then tb_ReceiptMain's
    // column of each list column from ColReceiptNO on, then RefundOf and what the refunds
    // of the receipt that are not void paid back in fen (NULL for none). Read from
    // tb_ReceiptMain by its own name: the refunds are found through the index on RefundOf.
    static QString rowColumns(const QString &key);
    // What the refunds that are not void of the receipt numbered `receiptNO` (a column of
    // the outer statement) paid back, in fen; NULL for none.
    static QString refundedColumn(const QString &receiptNO);
};

} // namespace lirvane
