/*
 * Turns text into a QR module matrix through libqrencode, where a level letter other than L, Q or
 * H means M.
 */
#include "qrcode.h"

#include <qrencode.h>

namespace lirvane {

QrMatrix encodeQr(const QString &text, QChar level)
{
    QrMatrix m;
    if (text.isEmpty())
        return m;
    const QRecLevel l = level == u'L' ? QR_ECLEVEL_L
        : level == u'Q'               ? QR_ECLEVEL_Q
        : level == u'H'               ? QR_ECLEVEL_H
                                      : QR_ECLEVEL_M;
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol; a null result, as for text too long,
    // leaves the matrix empty.
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, l);
    if (!code)
        return m;
    m.size = code->width;
    m.modules.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < m.modules.size(); ++i)
        m.modules[i] = char(code->data[i] & 1);
    QRcode_free(code);
    return m;
}

} // namespace lirvane
