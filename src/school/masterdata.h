#pragma once

#include "money.h"
#include "records.h"
#include "tablemodel.h"

#include <QCache>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {

// The outcome of a change to the lists. On failure `error` says why in a sentence for the
// clerk (a refused input, a row gone since it was listed, or the database's message).
// Every change is written together with its operation-log row (Audit), so the windows and
// the command line leave the same trace: what was added, changed or deleted, before and after.
struct WriteResult
{
    bool ok = false;
    qint64 id = 0; // the new row of an add
    QString error;
};

// The twelve simple catalogues. Names are stored trimmed; an empty name, or one holding a
// line break or another control character (textrule.h), is refused, since the newest name
// becomes the preselected entry of every new receipt. Duplicates are allowed: receipts and
// students keep their own copies of each name.
namespace Catalogue {

// Why `name` may not be stored, or empty.
QString checkName(const QString &name);
WriteResult add(const QString &table, const QString &name);
WriteResult rename(const QString &table, qint64 id, const QString &name);
WriteResult remove(const QString &table, qint64 id);

} // namespace Catalogue

// Charge items (tb_Product).
namespace Products {

// A price is a plain decimal number of yuan, not negative and small enough to be written
// in capitals; it is rounded to whole fen. Nothing, with *reason, otherwise.
std::optional<Fen> parsePrice(const QString &text, QString *reason = nullptr);
// Why the item may not be stored, or empty: an item needs a name; code, name, unit and
// remark keep the text rule of textrule.h; the price must pass parsePrice.
QString check(const TProduct &product);
// Why an add of an item whose code and name are already stored is refused.
QString duplicateMessage();
// Fields are trimmed; the price is stored as receipt lines store theirs. An item with the
// code and name of a stored one is refused, as the import skips it.
WriteResult add(const TProduct &product);
// Fields are trimmed; the pair is not checked, as for students.
WriteResult update(qint64 id, const TProduct &product);
WriteResult remove(qint64 id);
// Every item, newest first, prices with two decimals.
QList<TProduct> list(bool *ok = nullptr);
// Whether an item with this code and name exists.
bool exists(const QString &code, const QString &name);

} // namespace Products

// The student register (tb_Student).
namespace Students {

// Why the student may not be stored, or empty: a student needs a name, and every field
// keeps the text rule of textrule.h.
QString check(const TStudent &student);
// Fields are trimmed. A number and name pair already registered is refused (the number's
// letter case ignored, see Lists::StudentExists).
WriteResult add(const TStudent &student);
// Fields are trimmed; the pair is not checked, as a correction may produce it.
WriteResult update(qint64 id, const TStudent &student);
// A student who has charges (cancelled ones too) is refused: the charges and the receipts
// that paid them keep pointing at the student.
WriteResult remove(qint64 id);
// Why an add of this pair is refused.
QString duplicateMessage();

} // namespace Students

// The student register as a list: one row per student, newest first unless a header
// click chose another order. Only the ids are read when listing; the texts of a row are
// read a page at a time when a view first asks for them, with the page's balances (one
// aggregate query over the charges that are not cancelled): 应收 the gross, 已收 what
// receipts paid (refunds taken off), 减免 the discounts, 欠费 what is left. A student
// without charges shows them empty and sorts as 0.
class StudentListModel : public TableModel
{
    Q_OBJECT

public:
    enum Column {
        ColNumber,
        ColID,
        ColFirstField,
        ColCharged = ColFirstField + 16,
        ColPaid,
        ColDiscount,
        ColOwed,
        ColumnCount
    };
    // SortRole gives the balances as whole fen.
    enum Role { SortRole = Qt::UserRole + 1, StudentIdRole };

    explicit StudentListModel(QObject *parent = nullptr);
    ~StudentListModel() override;

    // "序号", "ID", the sixteen captions of the register's fields and the four balances.
    static const QStringList &defaultHeaders();

    // Lists every student (search empty) or those with `search` in any of the sixteen
    // fields, matched literally ('%' and '_' are plain characters), letters without regard
    // to case. False with *error on a database error; the list is then empty.
    bool setSearch(const QString &search, QString *error = nullptr);
    bool refresh(QString *error = nullptr);
    const QString &search() const { return m_search; }

    qint64 studentId(int row) const;
    std::optional<TStudent> student(int row) const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    int size() const override { return int(m_ids.size()); }
    QVariant cell(int row, int column, int role) const override;

private:
    struct Row
    {
        QStringList fields; // the sixteen fields; empty when gone
        bool charged = false; // has a charge that is not cancelled
        Fen gross = 0, paid = 0, discount = 0;
    };
    using Page = QList<Row>;
    bool list(QString *error);
    const Row *pageRow(int row) const;
    const QStringList *fields(int row) const;

    QString m_search;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<qint64> m_ids;
    mutable QCache<qsizetype, Page> m_pages;
};

} // namespace lirvane
