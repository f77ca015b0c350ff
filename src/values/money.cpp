/*
 * Converts money and quantity texts to and from scaled integers, multiplies them into line
 * amounts, and writes amounts as Chinese capitals and as the per-box digits a printed receipt
 * needs. All parsing goes through one scaled-decimal reader, with 2 decimals for fen and 4 for
 * quantities. The printing helpers start from formatAmount's fixed two-decimal text or from the
 * capitals built on it, so the positions of digits and of the point are predictable.
 * UpdateLineAmountAndTotal ties these together for the entry grid: it parses price and quantity,
 * multiplies them in 128 bits, and sums every line in 128 bits before narrowing back.
 */
#include "money.h"

#include <limits>

namespace lirvane {

namespace {

// Parses a plain decimal into an integer scaled by 10^decimals, rounding half away from
// zero. At most 13 integer digits, so results stay far inside qint64.
std::optional<qint64> parseScaled(QStringView text, int decimals)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')) {
        negative = text.at(0) == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    // Only ASCII digits count, because isDigit also accepts digits of other scripts, whose code
    // minus '0' is not their value. The fourteenth whole digit rejects the text at once, so whole
    // stays below 10^13.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        if (++wholeDigits > 13)
            return std::nullopt;
        whole = whole * 10 + (text.at(i).unicode() - '0');
    }
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
            const int d = text.at(i).unicode() - '0';
            // Digits up to `decimals` are kept. Only the next digit decides the rounding, and any
            // further digits are read but ignored, so "0.1249" with two decimals rounds on the 4
            // and gives 12.
            if (fracDigits < decimals) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == decimals) {
                roundUp = d >= 5;
                ++fracDigits;
            }
            if (wholeDigits == 0)
                wholeDigits = -1; // ".5" is a number
        }
    }
    // Trailing text such as "1e3", "1,000" or "12元" stops i short of the end, and a bare sign or
    // "." leaves wholeDigits at 0; both give nothing. "5." is accepted as 5.
    if (i != text.size() || wholeDigits == 0)
        return std::nullopt;
    // Pads the fraction to its full width: "1.5" with two decimals has frac 5 after one digit,
    // which becomes 50, giving 1 × 100 + 50 = 150.
    for (int k = std::min(fracDigits, decimals); k < decimals; ++k)
        frac *= 10;
    qint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    // The round-up is added to the magnitude and the sign is applied last, which makes rounding
    // half away from zero: "-0.125" becomes 12 + 1 = 13, then -13.
    qint64 value = whole * scale + frac + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

// Indexed by digit value, 0 to 9.
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟"); // place -2 … 11

// Checked on the signed amount: the smallest qint64 has no magnitude to take.
bool beyondCapitals(Fen amount, QString *error)
{
    // Both bounds are compared on the signed value, so nothing is negated. Anything that passes is
    // below 10^14 fen, so its whole yuan have at most 12 digits, which is exactly the number of
    // whole-yuan units in kUnits.
    if (amount < kCapitalsLimit && amount > -kCapitalsLimit)
        return false;
    if (error)
        *error = QStringLiteral("金额过大：大写金额最多到仟亿位。");
    return true;
}

} // namespace

std::optional<Fen> parseAmount(QStringView text) { return parseScaled(text, 2); }

// Follows parseScaled's grammar without its digit limit (optional sign, ASCII digits, optional
// fraction, nothing after). It is therefore true only for text that parseAmount rejects solely for
// length: a fourteen-digit number gives true, while "abc" or "12a" give false.
bool isOversizedNumber(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')))
        ++i;
    int whole = 0;
    for (; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; ++i)
        ++whole;
    if (i < text.size() && text.at(i) == QLatin1Char('.'))
        for (++i; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; ++i) {
        }
    return i == text.size() && whole > 13;
}

QString formatAmount(Fen amount)
{
    const bool negative = amount < 0;
    // Negates amount + 1 and then adds one back, so the smallest qint64 does not overflow. For
    // example -5 gives a = 5 and the text "-0.05". There are always two decimals, so the point is
    // always the third character from the end.
    const quint64 a = negative ? quint64(-(amount + 1)) + 1 : quint64(amount);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

std::optional<Quantity> parseQuantity(QStringView text) { return parseScaled(text, 4); }

QString formatQuantity(Quantity q)
{
    const bool negative = q < 0;
    const quint64 a = negative ? quint64(-q) : quint64(q);
    QString s = QString::number(a / 10000);
    // The remainder is zero-padded to four places before trailing zeros are cut, so 10500 gives
    // "1.05" rather than "1.5".
    quint64 frac = a % 10000;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

__extension__ typedef __int128 Wide; // price × quantity can pass 64 bits

Fen lineAmount(Fen price, Quantity quantity)
{
    const Wide product = Wide(price) * quantity;
    const Wide magnitude = product < 0 ? -product : product;
    // Price is in fen and quantity in ten-thousandths, so the product is in ten-thousandths of a
    // fen. Adding 5000 to the magnitude before dividing rounds half away from zero. For 19.99 ×
    // 1.5: 1999 × 15000 = 29985000, which becomes 2999, that is 29.99.
    const Wide rounded = (magnitude + 5000) / 10000;
    return Fen(product < 0 ? -rounded : rounded);
}

std::optional<Fen> checkedLineAmount(Fen price, Quantity quantity)
{
    const Wide product = Wide(price) * quantity;
    const Wide magnitude = product < 0 ? -product : product;
    // The rounded result must stay below 10^15 fen, the 13 whole yuan digits parseAmount allows,
    // so any amount returned here can be parsed back.
    if ((magnitude + 5000) / 10000 >= Wide(kCapitalsLimit) * 10)
        return std::nullopt;
    return lineAmount(price, quantity);
}

std::optional<QString> AmountToCapitals(Fen amount, QString *error)
{
    if (beyondCapitals(amount, error))
        return std::nullopt;
    const Fen a = amount < 0 ? -amount : amount;
    const QString text = formatAmount(a);
    QString result;
    int place = -2;
    // Walks formatAmount's text from the right, skipping the point, and prepends each digit with
    // the unit of its place, starting at 分. For example 20.05 gives 贰拾零元零角伍分.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i) == QLatin1Char('.'))
            continue;
        const int d = text.at(i).unicode() - '0';
        result.prepend(kUnits.at(place + 2));
        result.prepend(kDigits.at(d));
        ++place;
    }
    return amount < 0 ? QStringLiteral("负") + result : result;
}

std::optional<QString> AmountToCapitalsStd(Fen amount, QString *error)
{
    if (beyondCapitals(amount, error))
        return std::nullopt;
    const Fen a = amount < 0 ? -amount : amount;
    // After the limit check the whole part is below 10^12, so three four-digit sections (亿, 万 and
    // units) cover it.
    const qint64 whole = a / 100;
    const int jiao = int(a / 10 % 10);
    const int fen = int(a % 10);
    static const QString sectionUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿")};
    static const QString digitUnits[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                         QStringLiteral("仟")};

    // Writes one section of up to four digits. Leading and trailing zeros vanish, and any run of
    // zeros between non-zero digits becomes one 零, so 1009 gives 壹仟零玖 and 1200 gives 壹仟贰佰.
    auto sectionText = [](int sec) {
        QString s;
        bool pendingZero = false;
        for (int pos = 3; pos >= 0; --pos) {
            int div = 1;
            for (int k = 0; k < pos; ++k)
                div *= 10;
            const int d = sec / div % 10;
            if (d == 0) {
                if (!s.isEmpty())
                    pendingZero = true;
                continue;
            }
            if (pendingZero)
                s += kDigits.at(0);
            pendingZero = false;
            s += kDigits.at(d) + digitUnits[pos];
        }
        return s;
    };

    QString result;
    bool needZero = false;
    for (int i = 2; i >= 0; --i) {
        qint64 div = 1;
        for (int k = 0; k < i; ++k)
            div *= 10000;
        const int sec = int(whole / div % 10000);
        if (sec == 0) {
            if (!result.isEmpty())
                needZero = true;
            continue;
        }
        // A 零 joins two sections when a whole zero section came between them, or when this section
        // lacks its thousands digit. So 10000500 yuan gives 壹仟万零伍佰, and 100000001 gives 壹亿零壹.
        if (!result.isEmpty() && (needZero || sec < 1000))
            result += kDigits.at(0);
        result += sectionText(sec) + sectionUnits[i];
        needZero = false;
    }
    if (whole > 0)
        result += QStringLiteral("元");
    if (jiao == 0 && fen == 0) {
        result += whole > 0 ? QStringLiteral("整") : QStringLiteral("零元整");
    } else {
        // A 零 goes before the fraction when the yuan end in zero or the jiao is zero: 100.05 gives
        // 壹佰元零伍分 and 12.05 gives 壹拾贰元零伍分. An amount under one yuan starts directly with its jiao
        // or fen, so 0.5 gives 伍角.
        if (whole > 0 && (whole % 10 == 0 || jiao == 0))
            result += kDigits.at(0);
        if (jiao > 0)
            result += kDigits.at(jiao) + QStringLiteral("角");
        if (fen > 0)
            result += kDigits.at(fen) + QStringLiteral("分");
    }
    return amount < 0 ? QStringLiteral("负") + result : result;
}

QString GetAmountDigit(const QString &text, int position)
{
    const qsizetype n = text.size();
    // With "12.50" (five characters), position 1 gives "0", 5 gives "1", 6 gives "￥", and 7 or 0
    // give an empty text.
    if (position >= 1 && n >= position)
        return QString(text.at(n - position));
    if (position == n + 1)
        return QStringLiteral("￥");
    return QString();
}

QStringList totalBigDigits(Fen total)
{
    // Taken from the capitals of the magnitude: a sign marker must not shift the places.
    // Totals beyond the capitals have no digits.
    QString caps;
    if (!beyondCapitals(total, nullptr))
        caps = AmountToCapitals(total < 0 ? -total : total).value_or(QString());
    QStringList out;
    // The capitals alternate digit and unit and end with the unit 分, so the even positions from
    // the right hold the digits: position 2 is the digit of 分, and position 18 is the ninth digit,
    // 佰万.
    for (int pos = 18; pos >= 2; pos -= 2)
        out.append(GetAmountDigit(caps, pos));
    // A refund's boxes must not read as money taken in: "负" stands in the box above the
    // highest digit, as "￥" does on a line. A total filling every box has the capitals'
    // "负" only.
    if (total < 0 && !caps.isEmpty()) {
        // Finds the first filled box and writes 负 into the box above it. -12.50 has the capitals
        // 壹拾贰元伍角零分, which fill the last four boxes, so the fifth box gets 负. Capitals never yield
        // "￥" here, because their length is even and position n + 1 is therefore odd.
        qsizetype highest = 0;
        while (highest < out.size() && out.at(highest).isEmpty())
            ++highest;
        if (highest > 0)
            out[highest - 1] = QStringLiteral("负");
    }
    return out;
}

QStringList subTotalDigits(Fen amount)
{
    QString text = formatAmount(amount);
    if (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1); // the smallest qint64 cannot be negated
    QStringList out;
    // Position 3 is skipped because in formatAmount's text it is always the point. The nine boxes
    // are therefore seven whole-yuan places, then jiao and fen; 12.50 puts 1 and 2 in the 拾 and 元
    // boxes, with ￥ in the box above.
    for (int pos : {10, 9, 8, 7, 6, 5, 4, 2, 1})
        out.append(GetAmountDigit(text, pos));
    return out;
}

bool UpdateLineAmountAndTotal(QList<GridLine> &lines, int current, QString *total, QString *error)
{
    QString newAmount;
    bool changeAmount = false;
    if (current >= 0 && current < lines.size()) {
        const QString q = lines.at(current).quantity.trimmed();
        const QString u = lines.at(current).price.trimmed();
        // A price of "-" leaves the line and the total untouched and reports success.
        if (u == QLatin1String("-"))
            return true;
        // If either cell is empty, the line keeps its stored amount, which is still summed below.
        if (!q.isEmpty() && !u.isEmpty()) {
            const auto qty = parseQuantity(q);
            const auto price = parseAmount(u);
            if (!qty || !price) {
                if (error)
                    *error = !qty ? QStringLiteral("第%1行的数量“%2”不是数字。").arg(current + 1).arg(q)
                                  : QStringLiteral("第%1行的单价“%2”不是数字。").arg(current + 1).arg(u);
                return false;
            }
            const auto amount = checkedLineAmount(*price, *qty);
            if (!amount) {
                if (error)
                    *error = QStringLiteral("第%1行的金额过大。").arg(current + 1);
                return false;
            }
            newAmount = formatAmount(*amount);
            changeAmount = true;
        }
    }
    // Each amount has at most 13 whole digits; the wide sum cannot wrap however many lines.
    Wide sum = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // The current line's new amount is used here before it is stored, so a parse failure on
        // any line leaves every cell as it was.
        const QString a = (i == current && changeAmount ? newAmount : lines.at(i).amount).trimmed();
        if (a.isEmpty())
            continue;
        const auto v = parseAmount(a);
        if (!v) {
            if (error)
                *error = QStringLiteral("第%1行的金额“%2”不是数字。").arg(i + 1).arg(a);
            return false;
        }
        sum += *v;
    }
    if (changeAmount)
        lines[current].amount = newAmount;
    // The bound is symmetric, so the narrowed total is never the smallest qint64.
    if (sum > std::numeric_limits<Fen>::max() || sum < -std::numeric_limits<Fen>::max()) {
        if (error)
            *error = QStringLiteral("合计金额过大。");
        return false;
    }
    if (total)
        *total = formatAmount(Fen(sum));
    return true;
}

} // namespace lirvane
