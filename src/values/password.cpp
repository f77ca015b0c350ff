/*
 * Hashes and checks passwords with libsodium's argon2 string form. A stored value that is not a
 * hash is compared as plain text, and the caller is told to replace it with a hash.
 */
#include "password.h"

#include <sodium.h>

#include <stdexcept>

namespace lirvane {

namespace {

void initSodium()
{
    // Being a function-local static, sodium_init runs once per process. A failure is remembered,
    // and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hashPassword(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The library writes a NUL-terminated ASCII string that includes a random salt, so hashing the
    // same password twice gives different texts.
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    if (!isPasswordHash(stored)) {
        const bool ok = stored == typed;
        if (ok && needsRehash)
            *needsRehash = true;
        return ok;
    }
    initSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace lirvane
