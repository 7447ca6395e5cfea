#pragma once

// What the sensitive-word settings dialog does: the detection switches, the author's own
// word list on this device and the account's cloud list on the service. The dialog's
// widgets only call in here and redraw from the configuration when it notifies.
//
// Settings are written before they are applied, so a write the store refuses leaves the
// switch where it was and tells the author. Cloud replies count only while the dialog is
// open and the account session they started in is still the ready current one.

#include "data/account/account_request_guard.h"
#include "entity/sensitive/editor_sensitive_word_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EditorConfigLogic;
class HiveValue;

class EditorDetectSensitiveLogic : public std::enable_shared_from_this<EditorDetectSensitiveLogic> {
public:
    enum class Switch { highlight, local, novelPlatform, diy, cloud };
    // Stores one setting; false when it did not reach the settings store.
    using Persist = std::function<QCoro::Task<bool>(QString key, HiveValue value)>;

    static constexpr const char *kSaveFailedText = "保存设置失败，请重试";

    EditorDetectSensitiveLogic(std::shared_ptr<EditorConfigLogic> config, std::function<void()> onChanged,
                               Persist persist = {});
    ~EditorDetectSensitiveLogic();

    EditorConfigLogic &config() const { return *m_config; }
    // The cloud row and panel are shown only while a login token exists.
    bool hasLoginToken() const;
    // The dialog closed: every reply still on its way is dropped.
    void close();
    bool isOpen() const { return m_open; }

    // An account event while open: true when the session generation moved (the own-word
    // field is then emptied); loads the cloud list either way.
    bool accountChanged();
    QCoro::Task<> loadCloudList();

    QCoro::Task<> toggle(Switch which, bool value);

    // Own list. Enter in the field: true when words were added (the field empties).
    QCoro::Task<bool> addOwnWords(QString text);
    QCoro::Task<> importOwnWords(QString text);
    QCoro::Task<> deleteOwnWord(int index);
    // Asks first; the clearing runs on "清空".
    void clearOwnWords();

    // Cloud list. The check is taken when the author starts the action.
    AccountRequestGuard::Check beginCloudAction();
    QCoro::Task<bool> addCloudWord(QString text);
    QCoro::Task<> importCloudWords(QString text, AccountRequestGuard::Check started);
    QCoro::Task<> deleteCloudWord(EditorSensitiveWordItemEntity item);
    void clearCloudWords();

private:
    bool cloudSessionReady() const;
    QCoro::Task<bool> store(QString key, HiveValue value);
    QCoro::Task<> storeOwnList(QStringList words);
    QCoro::Task<> clearCloudConfirmed(AccountRequestGuard::Check started);
    void changed();

    std::shared_ptr<EditorConfigLogic> m_config;
    std::function<void()> m_onChanged;
    Persist m_persist;
    AccountRequestGuard m_guard;
    qint64 m_seenGeneration = 0;
    bool m_open = true;
};
