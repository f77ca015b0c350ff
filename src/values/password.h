#pragma once

#include <QString>

namespace lirvane {

// Passwords are stored as argon2id hashes (libsodium's crypto_pwhash_str form).
QString hashPassword(const QString &password);
bool isPasswordHash(const QString &stored);

// Checks a typed password against the stored value. A stored value that is not a hash
// (a plain password from an imported database) is compared as plain text; *needsRehash
// then tells the caller to store the hash instead.
bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash = nullptr);

} // namespace lirvane
