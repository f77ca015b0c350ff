/*
 * Scrambles text into a string of hexadecimal digits and unscrambles it again. EncryptString turns
 * the text into UTF-8 bytes and writes a random start byte followed by one byte per text byte.
 * Each written byte is chained on the byte before it and mixed with a key character that cycles
 * through the key. unscramble walks the same chain back and fails on any malformed digit pair, and
 * DecryptString adds an error report when unscramble fails.
 */
#include "scrambler.h"

#include "messages.h"

#include <QRandomGenerator>
#include <QStringDecoder>

namespace lirvane {

namespace {

QString effectiveKey(const QString &key)
{
    static const QString builtIn = QStringLiteral("LirvaneJTX#17"); // 13 characters
    // Callers that pass an empty key, as the header's default does, get the built-in key.
    return key.isEmpty() ? builtIn : key;
}

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// Reads the two hex digits at pos, in either case, into *value; false if fewer than two characters
// remain or one is not a hex digit, leaving *value untouched.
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

QString EncryptString(const QString &source, const QString &key)
{
    const QString k = effectiveKey(key);
    const qsizetype n = k.size();
    int p = int(QRandomGenerator::global()->bounded(256));
    QString result = hex2(p);
    qsizetype kp = 0;
    const QByteArray bytes = source.toUtf8();
    for (const char byte : bytes) {
        // p plus a byte reaches at most 510, so the modulo maps it into 0-254: with p = 200 and
        // byte 100, (300) % 255 gives 45.
        int v = (p + static_cast<unsigned char>(byte)) % 255;
        // kp runs 1..n and restarts at 1, so the key index kp - 1 cycles through the whole key.
        kp = kp < n ? kp + 1 : 1;
        v ^= k.at(kp - 1).unicode();
        result += hex2(v);
        // Each written byte becomes p for the next one, which chains every byte on all the bytes
        // before it.
        p = v;
    }
    return result;
}

std::optional<QString> unscramble(const QString &cipher, const QString &key)
{
    const QString k = effectiveKey(key);
    const qsizetype n = k.size();
    int p = 0;
    // The start byte must parse and the length must be even; a cipher of the two start digits
    // alone gives no bytes and so the empty text.
    if (!readHex2(cipher, 0, &p) || cipher.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    qsizetype kp = 0;
    for (qsizetype pos = 2; pos < cipher.size(); pos += 2) {
        int c = 0;
        if (!readHex2(cipher, pos, &c))
            return std::nullopt;
        kp = kp < n ? kp + 1 : 1;
        int t = k.at(kp - 1).unicode() ^ c;
        // This undoes the modulo: with p = 200 and a received 45, 45 <= 200 gives 45 + 255 - 200 =
        // 100, the byte that was scrambled.
        t = t <= p ? t + 255 - p : t - p;
        // After a value of 255 code 255 scrambles to 0, which the subtraction above gives
        // back as 0; codes run from 1 to 255, so 0 can only mean 255.
        if (t == 0)
            t = 255;
        // A value past one byte cannot have come from EncryptString, so the cipher is rejected.
        if (t > 255)
            return std::nullopt;
        bytes.append(char(t));
        // The received cipher byte, not the recovered one, is the chain value, as in
        // EncryptString.
        p = c;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Bytes that fail UTF-8 decoding are read one character per byte.
    return QString::fromLatin1(bytes);
}

std::optional<QString> DecryptString(const QString &cipher, const QString &key)
{
    auto text = unscramble(cipher, key);
    if (!text)
        ReportError(QStringLiteral("DecryptString"), QStringLiteral("EConvertError"),
                    QStringLiteral("'%1' is not a valid cipher text").arg(cipher));
    return text;
}

} // namespace lirvane
