#pragma once

// SHA-256 for the large files of voice packages (models of over 100 MB, hashed at every
// load and install): OpenSSL's libcrypto, which uses the CPU's SHA instructions and runs
// several times faster than QCryptographicHash on them.

#include <QByteArray>
#include <QString>

#include <memory>

namespace vrek {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, qint64 size);
    // Lower-case hex of the digest; the hash cannot take more data afterwards.
    QByteArray hex();

    // The lower-case hex digest of a file read in blocks of `blockBytes`; empty when it
    // cannot be read.
    static QByteArray fileHex(const QString &path, qint64 blockBytes = 262'144);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vrek
