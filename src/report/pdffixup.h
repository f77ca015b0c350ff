#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

namespace lirvane {

// Qt writes the text map of an embedded font (ToUnicode) by asking, for each glyph, the
// lowest character the font maps to it. Noto CJK SC draws 户 and 戶, 角 and the radical ⻆,
// the blank and the tab with one glyph each, so a PDF reader would read back 戶, ⻆ and tabs.
// Knowing what was drawn and with which fonts, this puts the drawn character in those
// places. Only equal-length hex codes are replaced, so the file's offsets stay valid; a
// PDF without such maps comes back unchanged.
QByteArray fixPdfTextMaps(const QByteArray &pdf, const QString &drawnText, const QList<QFont> &fonts);

// The same for a PDF file on disk, rewritten through a temporary file.
bool fixPdfTextMapsInFile(const QString &path, const QString &drawnText, const QList<QFont> &fonts);

} // namespace lirvane
