#pragma once

// Where the login token is kept. It is a secret, so it never goes to the settings
// store: the desktop's secret service holds it (KeychainTokenStore), or, where that
// service does not answer, an owner-only file in an owner-only folder of the
// application data folder (FileTokenStore). TokenStoreChoice tries the secret service
// first and remembers in the settings store which of the two is in use, so the next
// start reads the token from the same place.
//
// No text made here (log lines, exception messages) ever holds the token.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

// A store that did not answer: no secret service, access refused, or no reply in time.
class TokenStoreUnavailable : public std::runtime_error {
public:
    explicit TokenStoreUnavailable(const QString &message, bool timedOut = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_timedOut(timedOut)
    {
    }
    const QString &message() const { return m_message; }
    // No reply in time: the service may well answer at the next start.
    bool timedOut() const { return m_timedOut; }

private:
    QString m_message;
    bool m_timedOut = false;
};

class TokenStore {
public:
    virtual ~TokenStore() = default;

    // "keychain" or "file".
    virtual QString kind() const = 0;
    // The stored token; empty text when none is stored.
    virtual QCoro::Task<QString> read() = 0;
    // Stores `token`, replacing the stored one; empty text removes it.
    virtual QCoro::Task<> write(QString token) = 0;
};

// The desktop secret service, through QtKeychain (libsecret or KWallet).
class KeychainTokenStore final : public TokenStore {
public:
    static constexpr qint64 kDefaultTimeoutMs = 10'000;

    explicit KeychainTokenStore(QString service = QStringLiteral("Sorvantine"), QString key = QStringLiteral("token"),
                                qint64 timeoutMs = kDefaultTimeoutMs);

    QString kind() const override { return QStringLiteral("keychain"); }
    // Both throw TokenStoreUnavailable when the service does not answer in time or
    // refuses; a missing entry reads as empty text.
    QCoro::Task<QString> read() override;
    QCoro::Task<> write(QString token) override;

private:
    QString m_service;
    QString m_key;
    qint64 m_timeoutMs;
};

// A file readable by its owner only (0600) in a folder of the owner only (0700). A
// replaced token is written to a new file, synced and renamed over the old one.
class FileTokenStore final : public TokenStore {
public:
    // The folder inside the application data folder.
    static constexpr const char *kFolderName = "vrek_credentials";
    static constexpr const char *kFileName = "token";

    // `folder` empty: <application data>/vrek_credentials.
    explicit FileTokenStore(QString folder = QString());

    QString kind() const override { return QStringLiteral("file"); }
    QCoro::Task<QString> read() override;
    QCoro::Task<> write(QString token) override;

    QString folderPath() const;
    QString filePath() const;

private:
    QString m_folder;
};

// The secret service first, the file when the service does not answer. A service that
// refuses (none on the bus, access denied) is given up for good: the choice "file" is
// stored under "tokenStore" and the service is not asked again. A service that only
// did not answer in time is given up for this run alone: the token goes to the file,
// "tokenStorePending" notes that the file holds the newest one, and the next start
// moves it to the service and empties the file. Removing the token (a logout) removes
// it from both places, so no secret stays behind where it is no longer looked for.
class TokenStoreChoice final : public TokenStore {
public:
    static constexpr const char *kChoiceKey = "tokenStore";
    static constexpr const char *kPendingKey = "tokenStorePending";

    TokenStoreChoice(std::shared_ptr<TokenStore> preferred, std::shared_ptr<TokenStore> fallback);
    // The keychain and the file in their default places.
    static std::shared_ptr<TokenStoreChoice> production();

    // The store in use: the stored choice, else the preferred one until it fails.
    QString kind() const override;
    QCoro::Task<QString> read() override;
    QCoro::Task<> write(QString token) override;

private:
    bool usesFallback() const;
    // The preferred store failed with `failure`: for good, or (a time-out) for this run.
    QCoro::Task<> giveUpPreferred(TokenStoreUnavailable failure);
    QCoro::Task<> rememberPreferred();
    QCoro::Task<> setPending(bool pending);
    // Moves the file's newest token to the preferred store; false when it did not answer.
    QCoro::Task<bool> settlePending(QString token);
    // Empties the file after the preferred store took the token (a failure is logged).
    QCoro::Task<> clearFallback();

    std::shared_ptr<TokenStore> m_preferred;
    std::shared_ptr<TokenStore> m_fallback;
    bool m_fallbackChosen = false;
};
