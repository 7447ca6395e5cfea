/*
 * Computes SHA-256 digests as lower-case hex through OpenSSL's EVP interface, either from bytes
 * added in turn or from a whole file read in blocks. One object gives one digest: add() as often
 * as needed, then hex() once, which finishes the context.
 */
#include "vrek_onnxruntime/sha256.h"

#include <QFile>

#include <openssl/evp.h>

namespace vrek {

struct Sha256::State {
    EVP_MD_CTX *context = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (!m_state->context || EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_state->context);
}

void Sha256::add(const char *data, qint64 size)
{
    if (size > 0) EVP_DigestUpdate(m_state->context, data, size_t(size));
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray Sha256::fileHex(const QString &path, qint64 blockBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Sha256 hash;
    QByteArray block(qsizetype(blockBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), blockBytes);
        // A read error gives an empty result, unlike an empty file, which still yields 64 hex
        // digits. A read of 0 bytes means the end, so blockBytes must be above 0.
        if (n < 0) return {};
        if (n == 0) break;
        hash.add(block.constData(), n);
    }
    return hash.hex();
}

} // namespace vrek
