/*
 * Turns a text into uppercase hex pairs and back using a repeating key. The first pair is a random
 * seed. Each later pair is the character added to the previous pair's value modulo 255, then XORed
 * with the next key character. Decryption walks the same chain, so both sides need the same key.
 * An empty key argument means the configured key, or the built-in one.
 */
#include "scrambler.h"

#include "ini.h"
#include "messages.h"

#include <QRandomGenerator>

namespace lirvane {

namespace {

const QString &defaultKey()
{
    static const QString k = QStringLiteral("LirvaneJTX#17"); // 13 characters
    return k;
}

QString effectiveKey(const QString &key)
{
    return key.isEmpty() ? scramblerKey() : key;
}

// Always two uppercase digits, zero-padded for small values, e.g. 31 gives "1F" and 5 gives "05".
QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// Reads the two hex digits at pos, in either letter case, e.g. "1f" gives 1*16+15 = 31. Returns
// false, leaving *value untouched, when fewer than two characters remain or one is not a hex
// digit.
bool readHex2(const QString &text, qsizetype pos, int *value)
{
    if (pos + 2 > text.size())
        return false;
    int v = 0;
    for (qsizetype i = pos; i < pos + 2; ++i) {
        const char16_t c = text.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

} // namespace

QString scramblerKey()
{
    const QString k = IniReadString(QStringLiteral("SqlServer"), QStringLiteral("ScramblerKey"), defaultKey());
    // An empty setting also falls back to the built-in key, so the key is never empty and k.at(kp
    // - 1) below always has a character to read.
    return k.isEmpty() ? defaultKey() : k;
}

QString EncryptString(const QString &source, const QString &key)
{
    const QString k = effectiveKey(key);
    const qsizetype n = k.size();
    int p = int(QRandomGenerator::global()->bounded(256));
    QString result = hex2(p);
    qsizetype kp = 0;
    for (const QChar c : source) {
        // With a previous value 200 and 'd' (100), (200+100) % 255 gives 45 before the XOR.
        int v = (p + c.unicode()) % 255;
        // kp runs 1…n and starts over at 1 after the last key character.
        kp = kp < n ? kp + 1 : 1;
        v ^= k.at(kp - 1).unicode();
        result += hex2(v);
        p = v;
    }
    return result;
}

std::optional<QString> DecryptString(const QString &cipher, const QString &key)
{
    const QString k = effectiveKey(key);
    const qsizetype n = k.size();
    int p = 0;
    auto fail = [&cipher] {
        ReportError(QStringLiteral("DecryptString"), QStringLiteral("EConvertError"),
                    QStringLiteral("'%1' is not a valid cipher text").arg(cipher));
        return std::nullopt;
    };
    if (!readHex2(cipher, 0, &p))
        return fail();
    QString result;
    qsizetype pos = 2; // zero-based start of the second pair
    qsizetype kp = 0;
    do {
        int c = 0;
        if (!readHex2(cipher, pos, &c))
            return fail();
        kp = kp < n ? kp + 1 : 1;
        int t = k.at(kp - 1).unicode() ^ c;
        // Undoes the modulo. For p = 200 and an XOR result of 45, 45 <= 200 gives 45+255-200 =
        // 100. For p = 16 and 81, it gives 81-16 = 65.
        t = t <= p ? t + 255 - p : t - p;
        // After a value of 255 code 255 scrambles to 0, which the subtraction above gives
        // back as 0; codes run from 1 to 255, so 0 can only mean 255.
        if (t == 0)
            t = 255;
        result += QChar(char16_t(t));
        p = c;
        pos += 2;
    } while (cipher.size() > pos);
    return result;
}

} // namespace lirvane
