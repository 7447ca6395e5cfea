#pragma once

// What the writer databases need to know of the account session: whether someone is
// logged in, as whom, with which token, and the session generation that grows on
// every login, logout and account switch. The account subsystem installs its own
// source; until then (and for the guest) the default source says: logged out,
// generation 0.

#include <QString>

#include <memory>
#include <optional>

class AccountSessionSource {
public:
    virtual ~AccountSessionSource() = default;

    virtual bool isLogin() const = 0;
    // The cached user's id; none when no user is cached.
    virtual std::optional<qint64> userId() const = 0;
    virtual std::optional<QString> token() const = 0;
    // Raised by one on every session change, never lowered.
    virtual qint64 sessionGeneration() const = 0;

    static AccountSessionSource &current();
    // Replaces the source; nullptr restores the logged-out default.
    static void install(std::shared_ptr<AccountSessionSource> source);
};

// A plain source whose state is set from outside: the default, and what tests drive.
class SimpleAccountSessionSource : public AccountSessionSource {
public:
    bool isLogin() const override { return m_token.has_value() && !m_token->isEmpty() && m_userId.has_value(); }
    std::optional<qint64> userId() const override { return m_userId; }
    std::optional<QString> token() const override { return m_token; }
    qint64 sessionGeneration() const override { return m_generation; }

    // A session change: the generation rises, then the new token and user are stored.
    void switchTo(std::optional<qint64> userId, std::optional<QString> token)
    {
        ++m_generation;
        m_token = std::move(token);
        m_userId = userId;
    }
    void login(qint64 userId, const QString &token) { switchTo(userId, token); }
    void logout() { switchTo(std::nullopt, std::nullopt); }

    // The pieces alone, for the steps of a switch that do not happen together.
    void raiseGeneration() { ++m_generation; }
    void setUser(std::optional<qint64> userId) { m_userId = userId; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

private:
    std::optional<qint64> m_userId;
    std::optional<QString> m_token;
    qint64 m_generation = 0;
};
