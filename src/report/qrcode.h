#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace lirvane {

// The modules of a QR code, row by row, one byte each (1 = dark), without quiet zone.
struct QrMatrix
{
    int size = 0;
    QByteArray modules;

    bool isEmpty() const { return size == 0; }
    bool dark(int x, int y) const { return modules.at(y * size + x) != 0; }
};

// Encodes text as UTF-8 with error correction level L, M, Q or H. An empty text, or one
// too long for a QR code, gives an empty matrix.
QrMatrix encodeQr(const QString &text, QChar level);

} // namespace lirvane
