#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {

// Amounts are whole fen (1/100 yuan) and are never summed as floating values; rounding
// happens only when text is parsed. Texts have two decimals and a point, no separators.
using Fen = qint64;

// Largest amount written in capitals: the places stop at 仟亿.
constexpr Fen kCapitalsLimit = Fen(100000000000000); // 10^12 yuan in fen

// Largest line amount or total a receipt can print: its digit boxes stop at 佰万.
constexpr Fen kReceiptAmountLimit = Fen(999999999); // 9,999,999.99 yuan

// Parses "1234.5", "-3", "+0.125" (rounded half away from zero to fen). Nothing for text
// that is not a plain decimal number or has more than 13 whole digits.
std::optional<Fen> parseAmount(QStringView text);
// Whether text is written as a plain decimal number but has too many whole digits to be
// read: the message then says "too large" rather than "not a number".
bool isOversizedNumber(QStringView text);
QString formatAmount(Fen amount);

// Quantities keep four decimals.
using Quantity = qint64; // ten-thousandths
std::optional<Quantity> parseQuantity(QStringView text);
QString formatQuantity(Quantity q); // shortest form: "3", "1.5"
// Price × quantity, rounded half away from zero to fen. Only for products that fit; see
// checkedLineAmount.
Fen lineAmount(Fen price, Quantity quantity);
// Price × quantity, or nothing when the product has more than 13 whole digits (beyond
// that it would wrap around 64 bits into a plausible wrong amount).
std::optional<Fen> checkedLineAmount(Fen price, Quantity quantity);

// Every place written as digit + unit, no zero merged: 1234.5 → 壹仟贰佰叁拾肆元伍角零分.
// A negative amount is marked with a leading "负". Nothing, with *error, for amounts of
// 10^12 yuan or more.
std::optional<QString> AmountToCapitals(Fen amount, QString *error = nullptr);

// The standard financial form: 1409.50 → 壹仟肆佰零玖元伍角, 300 → 叁佰元整.
std::optional<QString> AmountToCapitalsStd(Fen amount, QString *error = nullptr);

// The character P places from the right end of text (P = 1 is the last); "￥" just above
// the highest character; empty further up.
QString GetAmountDigit(const QString &text, int position);

// TotalBig9 … TotalBig1: the capital digits of the places 佰万 … 分 of a total; a negative
// total has "负" in the box above its highest digit when there is one.
QStringList totalBigDigits(Fen total);
// SubTotal9 … SubTotal1: the Arabic digits of a line amount, "￥" above the highest.
QStringList subTotalDigits(Fen amount);

// One line of the item grid as texts.
struct GridLine
{
    QString quantity;
    QString price;
    QString amount;
};

// Recomputes the amount of line `current` (price × quantity, unless the price is "-" or
// either is empty) and the total over all non-empty amounts. When a needed cell is not a
// number nothing changes and *error names the line (counted from 1).
bool UpdateLineAmountAndTotal(QList<GridLine> &lines, int current, QString *total,
                              QString *error = nullptr);

} // namespace lirvane
