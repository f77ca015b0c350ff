#pragma once

#include <QString>

#include <optional>

namespace lirvane {

// A light scrambler for the stored server password: it keeps the text from being read
// at a glance, nothing more. The key is the setting ScramblerKey of section SqlServer.
QString scramblerKey();

// Each result starts with a random byte, so the same text scrambles differently every
// time. Characters above code 255 lose their high bits.
QString EncryptString(const QString &source, const QString &key = {});

// Nothing (and an "DecryptString" error report) for a text that is not a cipher text.
std::optional<QString> DecryptString(const QString &cipher, const QString &key = {});

} // namespace lirvane
