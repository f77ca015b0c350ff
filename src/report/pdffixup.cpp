/*
 * Repairs the bfchar and bfrange character maps in a PDF so that the text read back from it
 * matches the text that was drawn. fixPdfTextMaps collects every four-digit destination code in
 * those blocks, and treats any code whose character does not occur in drawnText as wrong. For each
 * wrong character it asks the given fonts which glyph draws it. When a drawn character shares that
 * glyph, the four hex digits are overwritten in place, so the file's length and offsets stay the
 * same. fixPdfTextMapsInFile applies this to a file and writes it back only when something
 * changed.
 */
#include "pdffixup.h"

#include <QFile>
#include <QHash>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>

#include <tuple>

namespace lirvane {

namespace {

// Value of one hex digit in either case, or -1 for any other byte; a -1 makes the caller reject
// the code.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A character code <XXXX> of the map: where its digits start, and its value.
struct Code
{
    // Offset of the first of the four digits in the PDF, the place that is overwritten later.
    qsizetype digits;
    char16_t value;
};

void collectCode(const QByteArray &pdf, qsizetype open, qsizetype close, QList<Code> *codes)
{
    // For example, <0041> has close − open = 5; codes of any other length, such as eight-digit
    // ones, are skipped.
    if (close - open != 5) // '<' + four digits: one character of the basic plane
        return;
    int value = 0;
    for (qsizetype i = open + 1; i < close; ++i) {
        const int h = hexValue(pdf.at(i));
        if (h < 0)
            return;
        value = value * 16 + h;
    }
    codes->append({open + 1, char16_t(value)});
}

// Walks one "beginbf… endbf…" block and collects the destination codes (the characters);
// the source codes (glyphs) are left alone.
void collectBlock(const QByteArray &pdf, qsizetype from, qsizetype to, bool range, QList<Code> *codes)
{
    struct Token
    {
        qsizetype open, close;
        char kind; // '<' or '['
    };
    // The tokens of the entry being read: the source codes, then a destination code or an array of
    // them.
    QList<Token> entry;
    auto flush = [&] {
        if (range) {
            // <lo> <hi> [<dst> …]  or  <lo> <hi> <dst>, which is only safe to change when lo == hi
            if (entry.size() >= 3 && entry.at(2).kind == '[') {
                for (qsizetype i = 3; i < entry.size(); ++i)
                    collectCode(pdf, entry.at(i).open, entry.at(i).close, codes);
            } else if (entry.size() == 3
                       && pdf.mid(entry.at(0).open, entry.at(0).close - entry.at(0).open)
                           == pdf.mid(entry.at(1).open, entry.at(1).close - entry.at(1).open)) {
                collectCode(pdf, entry.at(2).open, entry.at(2).close, codes);
            }
        } else if (entry.size() == 2) {
            collectCode(pdf, entry.at(1).open, entry.at(1).close, codes);
        }
        entry.clear();
    };
    bool inArray = false;
    for (qsizetype i = from; i < to; ++i) {
        const char c = pdf.at(i);
        if (c == '<') {
            // A '<' with no '>' before the end of the block stops the walk, and the codes already
            // gathered are kept.
            const qsizetype close = pdf.indexOf('>', i);
            if (close < 0 || close > to)
                return;
            entry.append({i, close, '<'});
            i = close;
            // An entry ends at its third code in a range block or its second in a char block,
            // unless an array is open, in which case the closing ']' flushes it.
            if (!inArray && entry.size() == (range ? 3 : 2))
                flush();
        } else if (c == '[' && range) {
            inArray = true;
            entry.append({i, i, '['});
        } else if (c == ']' && inArray) {
            inArray = false;
            flush();
        }
    }
}

} // namespace

QByteArray fixPdfTextMaps(const QByteArray &input, const QString &drawnText, const QList<QFont> &fonts)
{
    QList<Code> codes;
    // Both kinds of block are scanned; each search starts at the end of the previous block, and a
    // begin keyword without its end stops the scan for that kind.
    for (const auto &[begin, end, range] :
         {std::tuple{QByteArrayLiteral("beginbfrange"), QByteArrayLiteral("endbfrange"), true},
          std::tuple{QByteArrayLiteral("beginbfchar"), QByteArrayLiteral("endbfchar"), false}}) {
        qsizetype pos = 0;
        while ((pos = input.indexOf(begin, pos)) >= 0) {
            const qsizetype stop = input.indexOf(end, pos);
            if (stop < 0)
                break;
            collectBlock(input, pos + begin.size(), stop, range, &codes);
            pos = stop;
        }
    }

    QSet<char16_t> drawn;
    for (QChar c : drawnText)
        drawn.insert(c.unicode());
    QString wrong; // characters the map names but nothing drew
    for (const Code &code : codes)
        if (code.value != 0 && !drawn.contains(code.value) && !wrong.contains(QChar(code.value)))
            wrong.append(QChar(code.value));
    if (wrong.isEmpty())
        return input;

    // Surrogate halves are left out of the drawn characters that can take a wrong one's place.
    QString used;
    for (char16_t c : drawn)
        if (!QChar::isSurrogate(c))
            used.append(QChar(c));
    QHash<char16_t, char16_t> replace;
    for (const QFont &font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            continue;
        const QList<quint32> usedGlyphs = raw.glyphIndexesForString(used);
        const QList<quint32> wrongGlyphs = raw.glyphIndexesForString(wrong);
        // A font is skipped unless it gives one glyph per character for both strings, so that
        // index i in each glyph list still belongs to character i.
        if (usedGlyphs.size() != used.size() || wrongGlyphs.size() != wrong.size())
            continue;
        QHash<quint32, char16_t> byGlyph;
        for (qsizetype i = 0; i < used.size(); ++i)
            if (usedGlyphs.at(i) != 0 && !byGlyph.contains(usedGlyphs.at(i)))
                byGlyph.insert(usedGlyphs.at(i), used.at(i).unicode());
        for (qsizetype i = 0; i < wrong.size(); ++i) {
            const char16_t w = wrong.at(i).unicode();
            // The first font that resolves a wrong character wins. For example, if a wrong 2F08
            // and the drawn 4EBA use the same glyph, every 2F08 in the maps becomes 4EBA.
            if (!replace.contains(w) && wrongGlyphs.at(i) != 0 && byGlyph.contains(wrongGlyphs.at(i)))
                replace.insert(w, byGlyph.value(wrongGlyphs.at(i)));
        }
    }
    if (replace.isEmpty())
        return input;

    QByteArray pdf = input;
    for (const Code &code : codes) {
        const auto it = replace.constFind(code.value);
        if (it == replace.constEnd())
            continue;
        // Replacement values fit in 16 bits, so the hex has at most four digits and is padded on
        // the left: 0x41 becomes 0041.
        const QByteArray hex = QByteArray::number(int(*it), 16).toUpper().rightJustified(4, '0');
        for (int i = 0; i < 4; ++i)
            pdf[code.digits + i] = hex.at(i);
    }
    return pdf;
}

bool fixPdfTextMapsInFile(const QString &path, const QString &drawnText, const QList<QFont> &fonts)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray original = in.readAll();
    in.close();
    const QByteArray fixed = fixPdfTextMaps(original, drawnText, fonts);
    // When nothing needs changing, the call succeeds without writing the file.
    if (fixed == original)
        return true;
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the original only on commit, so a failed
    // or short write leaves the original as it was.
    return out.open(QIODevice::WriteOnly) && out.write(fixed) == fixed.size() && out.commit();
}

} // namespace lirvane
