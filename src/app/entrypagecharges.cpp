/*
 * The entry page's charge work, built on ChargeStore and the page's ItemGrid. registerStudent
 * picks the register's student from the number or the name, refreshOwing shows what that student
 * owes and lists the open charge lines, and takeChargeLine turns a picked row into a grid line
 * tied to its charge line by id. Before a save, offerSplits walks the grid's lines and, with the
 * clerk's consent, splits any payment beyond what is still due. dueHere adds back what a loaded
 * receipt already paid, using m_loadedPaid, so a receipt being corrected is not counted against
 * itself.
 */
#include "entrypage.h"

#include "charges.h"
#include "itemgrid.h"
#include "lists.h"
#include "messages.h"
#include "translateform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

// The entry page's part in paying what a student owes: the owing shown, charge lines taken
// into the grid and payments beyond what is due split off.

namespace lirvane {

namespace {

// `line` changed to come to `amount`: the quantity at `price` when that comes to it
// exactly, else one at the amount itself.
ReceiptLineDraft withAmount(ReceiptLineDraft line, Fen amount, Fen price)
{
    // Example: amount 300 at price 100 divides exactly, so the line shows a quantity of 3 at 100.
    // Amount 250 at price 100 does not, so it becomes one unit at 250. A price of 0 always gives
    // one unit at the amount, and the `price > 0` test keeps the modulo from dividing by zero.
    const bool whole = price > 0 && amount % price == 0;
    // The count of units is multiplied by 10000 before it goes to formatQuantity; a one-unit line
    // is the literal "1", which takeChargeLine tests for.
    line.Num = whole ? formatQuantity((amount / price) * 10000) : QStringLiteral("1");
    line.Price = formatAmount(whole ? price : amount);
    line.SubTotal = formatAmount(amount);
    return line;
}

// A grid line's quantity × price; nothing while either is not a number.
std::optional<Fen> amountOf(const ReceiptLineDraft &line)
{
    // Both fields are trimmed first, so surrounding blanks do not make a filled line count as
    // unreadable.
    const auto quantity = parseQuantity(line.Num.trimmed());
    const auto price = parseAmount(line.Price.trimmed());
    if (!quantity || !price)
        return std::nullopt;
    // The product comes from checkedLineAmount on the parsed price and quantity, and its result is
    // returned unchanged.
    return checkedLineAmount(*price, *quantity);
}

} // namespace

std::optional<qint64> ReceiptEntryPage::registerStudent() const
{
    // A typed number always wins, even when a name is also given; studentByNumber's answer is
    // returned as it is.
    if (const QString number = edtStudentNO->text().trimmed(); !number.isEmpty())
        return ChargeStore::studentByNumber(number);
    TStudent s;
    const QString name = cbbStudentName->currentText().trimmed();
    // A name counts only when its student has no number. A numbered student named while the number
    // field is empty gives no student, so nothing owing is shown.
    if (!name.isEmpty() && Lists::LoadStudentByName(name, &s) && s.StudentNO.trimmed().isEmpty())
        return s.id.toLongLong();
    return std::nullopt;
}

void ReceiptEntryPage::refreshOwing()
{
    // The list is emptied before any early return, so a hidden list never keeps the rows of a
    // previous student.
    lstChargeLines->clear();
    const std::optional<qint64> student = registerStudent();
    // With no student, a default Owing and no open lines lead into the hidden branch below.
    const Owing owing = student ? ChargeStore::owing(*student) : Owing();
    const QList<ChargeLine> open = student ? ChargeStore::openLines(*student) : QList<ChargeLine>();
    // The heading hides only when nothing is owed and no line is open. A student with open lines
    // but nothing owed still gets the label.
    if (owing.owed <= 0 && open.isEmpty()) {
        lblOwing->hide();
        lstChargeLines->hide();
        lblOwing->clear();
        return;
    }
    QString text = TranslateText(QStringLiteral("尚欠 %1 元")).arg(formatAmount(owing.owed));
    // With a next instalment known, the text also gives its date and amount, plus the days overdue
    // when there are any.
    if (owing.nextDue)
        text = (owing.daysOverdue > 0
                    ? TranslateText(QStringLiteral("尚欠 %1 元，下期 %2 应缴 %3 元，已逾期 %4 天"))
                          .arg(formatAmount(owing.owed), owing.nextDue->toString(QStringLiteral("yyyy-MM-dd")),
                               formatAmount(owing.nextAmount))
                          .arg(owing.daysOverdue)
                    : TranslateText(QStringLiteral("尚欠 %1 元，下期 %2 应缴 %3 元"))
                          .arg(formatAmount(owing.owed), owing.nextDue->toString(QStringLiteral("yyyy-MM-dd")),
                               formatAmount(owing.nextAmount)));
    lblOwing->setText(text);
    const QString itemText = TranslateText(QStringLiteral("%1 — 尚欠 %2 元"));
    for (const ChargeLine &l : open) {
        auto *item = new QListWidgetItem(itemText.arg(l.name, formatAmount(l.due())), lstChargeLines);
        // The charge line's id rides in UserRole; takeChargeLine reads it back to look the line up
        // again.
        item->setData(Qt::UserRole, l.id);
    }
    lstChargeLines->setCurrentRow(0);
    lblOwing->show();
    // The label can show without the list, for example when something is owed but no line is open.
    lstChargeLines->setVisible(!open.isEmpty());
}

Fen ReceiptEntryPage::dueHere(qint64 chargeLineId, Fen due, bool correcting) const
{
    // Example: due is 200 and the loaded receipt paid 300 on this line. While correcting, 500 may
    // be taken, since the stored payment already lowered the due. Outside a correction, or for a
    // line the loaded receipt does not touch, this is just `due`.
    return due + (correcting && m_loaded ? m_loadedPaid.value(chargeLineId, 0) : 0);
}

void ReceiptEntryPage::takeChargeLine(int row)
{
    // A row out of range gives no item, which falls into the refresh below like a vanished line.
    const QListWidgetItem *item = lstChargeLines->item(row);
    const auto line = item ? ChargeStore::line(item->data(Qt::UserRole).toLongLong()) : std::nullopt;
    // Always passes `correcting` as true, so a line already paid by the loaded receipt can be
    // taken again for up to what that receipt paid.
    const Fen due = line ? dueHere(line->id, line->due(), true) : 0;
    if (!line || due <= 0) {
        // Paid at another desk meanwhile.
        refreshOwing();
        return;
    }
    ReceiptLineDraft draft;
    draft.Code = line->code;
    draft.ProductName = line->name;
    draft.ProductUnit = line->unit;
    draft.ChargeLine = line->id;
    // The item's price stays when no discount was given and the rest is a whole number of
    // units; otherwise one unit at what is due.
    draft = withAmount(draft, due, line->discount == 0 ? line->price : 0);
    // putLine returns the row it used, or a negative value when no line was put.
    const int at = sgAdd->putLine(draft);
    if (at >= 0)
        sgAdd->goToCell(at, draft.Num == QStringLiteral("1") ? ItemGrid::ColPrice : ItemGrid::ColNum);
}

void ReceiptEntryPage::offerSplits(bool correcting)
{
    // Works on a copy of the grid's lines and builds `out` beside it; the grid is rewritten only
    // when something was split.
    const QList<ReceiptLineDraft> lines = sgAdd->lines();
    QList<ReceiptLineDraft> out;
    // Kept per charge line across the whole grid, so two grid lines paying the same charge share
    // one due.
    QHash<qint64, Fen> left; // what each charge line may still take
    bool split = false, declined = false;
    int row = 0;
    for (const ReceiptLineDraft &l : lines) {
        if (!l.isFilled()) {
            out.append(l);
            continue;
        }
        // Only filled lines are counted, so the row named in the question matches the clerk's
        // count of lines.
        ++row;
        const auto amount = amountOf(l);
        // After one refusal, every later line passes unchanged with no further questions. Lines
        // not tied to a charge, or whose amount is unreadable or not above zero, are never split.
        if (l.ChargeLine == 0 || declined || !amount || *amount <= 0) {
            out.append(l);
            continue;
        }
        if (!left.contains(l.ChargeLine)) {
            const auto charge = ChargeStore::line(l.ChargeLine);
            // A charge line no longer in the store leaves the grid line as it is.
            if (!charge) {
                out.append(l);
                continue;
            }
            left.insert(l.ChargeLine, dueHere(l.ChargeLine, charge->due(), correcting));
        }
        Fen &rest = left[l.ChargeLine];
        // A line within what is left uses up that much of it for any later line on the same
        // charge.
        if (*amount <= rest) {
            rest -= *amount;
            out.append(l);
            continue;
        }
        // Example: 200 left and a line of 500 gives due 200 and over 300. The line becomes a 200
        // line still on the charge plus an ordinary 300 line. The max keeps `due` from going below
        // zero.
        const Fen due = std::max<Fen>(rest, 0);
        const Fen over = *amount - due;
        const QString question = TranslateText(QStringLiteral("第%1行（%2）收 %3 元，超出了应收还欠的 %4 元。"))
                                     .arg(row)
                                     .arg(l.ProductName, formatAmount(*amount), formatAmount(due))
            + QStringLiteral("\r\r")
            + TranslateText(QStringLiteral("把多出的 %1 元另起一行，作为不记入应收的普通收费吗？")).arg(formatAmount(over));
        if (!AskYesNo(question)) {
            declined = true;
            out.append(l);
            continue;
        }
        const Fen price = parseAmount(l.Price.trimmed()).value_or(0);
        // When nothing is left on the charge, only the ordinary line is added.
        if (due > 0)
            out.append(withAmount(l, due, price));
        ReceiptLineDraft ordinary = withAmount(l, over, price);
        // The id is cleared so the extra amount no longer pays the charge.
        ordinary.ChargeLine = 0;
        out.append(ordinary);
        // The charge is now used up, so any later line on it is over in full.
        rest = 0;
        split = true;
    }
    if (!split)
        return;
    // Trailing empty lines are dropped before the lines go back into the grid.
    while (!out.isEmpty() && !out.last().isFilled())
        out.removeLast();
    sgAdd->setLines(out);
}

} // namespace lirvane
