#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lirvane {

// The searched columns and the full-text index kept beside tb_ReceiptMain.
namespace ReceiptSearch {

// Separates the columns in the indexed text. A clerk cannot type it, so a searched text
// never matches across two columns; a text that holds it is searched column by column
// instead.
constexpr char16_t kSeparator = u'\x1f';

// ReceiptNO, ReceiptDate, the sixteen student columns, PayType, Accountant, Recheck and
// Cashier: everything a clerk would look a receipt up by. The total is searched too, as
// the list shows it ("1182.75"); the capitals and the receipt remark are not.
const QStringList &columns();
// What is searched of `row` ("new", "old", a table, or empty for plain column names): the
// searched columns, and the total as the list shows it ("1182.75").
QStringList searchedTexts(const QString &row = {});
// The searched columns joined by the separator and folded, as PostgreSQL's trigram index
// holds them; a text without the separator is in it exactly when it is in one column.
QString trigramBody();
// A searched text folded as both indexes fold theirs: lower() over SQLite's texts and over
// the server's "C" columns folds ASCII letters only.
QString foldedAscii(const QString &text);

// Schema step 2 (kept for databases still at version 1): tb_ReceiptSearch holds, per
// receipt, the searched columns joined into one text, kept in step by triggers. A stored
// database depends on what a step wrote: a different search text needs a further step.
bool createIndex(QString *error);

// Called now and then by a long step with the part done, 0 to 1.
using Progress = std::function<void(double done)>;

// Schema step 3. On SQLite: tb_ReceiptText, an FTS5 trigram index over the searched
// columns of each receipt (ASCII letters folded to lower case, the columns joined by a
// separator a clerk cannot type, two separators at the end), kept by triggers; its
// vocabulary tb_ReceiptTextVocab; tb_ReceiptSearch goes. On every database: indexes for
// the orders people sort by (student name, total). Rebuilding a million receipts takes
// a while: `progress` hears how far it is.
bool createFullTextIndex(QString *error, const Progress &progress = {});
// Schema step 5: the index of step 3 made again, now with the total among the searched
// texts.
bool rebuildFullTextIndex(QString *error, const Progress &progress = {});
// Whether the server's receipts carry the trigram index of the searched columns.
bool hasTrigramIndex();
// Schema step 8, on PostgreSQL only: the functions lirvane_grams (every character and every
// pair of neighbouring characters of a text) and lirvane_search_grams (what a searched
// text must find among them), the GIN index of the grams of trigramBody(), which serves
// the texts of one or two characters that trigrams cannot, the indexes of the orders
// people sort by made to hold missing values first, as SQLite orders them, and an index
// of the refunds alone.
bool createServerIndexes(QString *error);
// The condition, through the gram index, that the searched text bound as `param` is in a
// receipt's trigramBody(): exact for one or two characters, for longer texts a filter to
// be followed by the text's own comparison.
QString gramCondition(const QString &param);

// How a searched text is looked up in the full-text index of the SQLite database.
struct SearchPlan
{
    QString folded; // the text as the index holds its letters
    QString match;  // the FTS5 query: a phrase, or the trigrams beginning with the text
    qint64 estimate = 0; // about how many receipts hold it; 0 when none does
};

// Plans the lookup of `text` on the program's SQLite connection. The estimate is exact up
// to `common` receipts and only a guess beyond, where the index is not worth reading for
// the trigrams of a short text. False with the library's message in *error.
bool planSearch(const QString &text, qint64 common, SearchPlan *plan, QString *error);

// Makes lirvane_contains(body, text), true when `text` occurs in `body` byte for byte,
// known to the program's SQLite connection. False when it cannot be had.
bool ensureContainsFunction();

} // namespace ReceiptSearch

} // namespace lirvane
