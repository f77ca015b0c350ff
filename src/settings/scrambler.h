#pragma once

#include <QString>

#include <optional>

namespace lirvane {

// A light scrambler for the stored server password: it keeps the text from being read
// at a glance, nothing more (anyone with the program can unscramble it). The key is
// built in; a key kept beside the password would protect nothing more.
//
// The UTF-8 bytes of the text are scrambled, so every character comes back unchanged;
// a plain ASCII text gives the same cipher as the older scheme that scrambled character
// codes. Each result starts with a random byte, so the same text scrambles differently
// every time: two hexadecimal digits for it and two per byte.
QString EncryptString(const QString &source, const QString &key = {});

// The text, or nothing (and a "DecryptString" error report) for a text that is not a
// cipher text. A cipher of the start byte alone is the empty text. Bytes that are not
// UTF-8 are read as character codes 1-255, as the older scheme wrote them.
std::optional<QString> DecryptString(const QString &cipher, const QString &key = {});

// As DecryptString, without the report.
std::optional<QString> unscramble(const QString &cipher, const QString &key = {});

} // namespace lirvane
