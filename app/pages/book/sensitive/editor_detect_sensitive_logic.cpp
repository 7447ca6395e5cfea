/*
 * Carries out the actions of the sensitive-word dialog: switches and own words go to the local
 * store, cloud words go to the server. Either way the slow step comes first, and the shared
 * configuration and the change callback follow only when it succeeded, so a failed write or
 * request leaves the configuration untouched. Cloud actions also hold a check from m_guard and
 * test it again after each reply, because the account may change or the dialog may close
 * meanwhile. Coroutines keep the object alive through shared_from_this().
 */
#include "pages/book/sensitive/editor_detect_sensitive_logic.h"

#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/sensitive/sensitive_word_list_api.h"
#include "entity/sensitive/editor_sensitive_word_import_result_entity.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/sensitive_word_input_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

#include <functional>
#include <optional>

namespace {

void sensitiveToast(const QString &text)
{
    // Server messages are passed in directly and may be empty; an empty toast is not shown.
    if (text.isEmpty()) return;
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("EditorDetectSensitiveLogic.toast"));
}

// A cloud call for the account session the dialog works in; a switch of account meanwhile
// answers nothing, since the reply belongs to an account that is no longer shown.
QCoro::Task<std::optional<ResponseEntity>> sendInSession(std::function<QCoro::Task<ResponseEntity>()> call)
{
    try {
        // The call is made inside the try block, so a session change thrown while the request is
        // being set up is caught like one thrown while waiting. Other exceptions pass on to the
        // caller.
        QCoro::Task<ResponseEntity> sending = call();
        co_return co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> persistInStore(QString key, HiveValue value)
{
    try {
        // setBool is also given string lists: the own words go through here as a HiveValue just
        // like the switches.
        QCoro::Task<> write = HiveUtil().setBool(key, value);
        co_await std::move(write);
    } catch (...) {
        // Turned into a plain false, so callers need only test the result; the key and the cause
        // are kept in the log.
        LogUtil::w(QStringLiteral("敏感词设置写入失败：key=%1，%2").arg(key, core::describeException(std::current_exception())));
        co_return false;
    }
    co_return true;
}

const char *switchKey(EditorDetectSensitiveLogic::Switch which)
{
    using S = EditorDetectSensitiveLogic::Switch;
    // These strings are the keys in the local store. Renaming one would cut users off from the
    // setting they have already saved.
    switch (which) {
    case S::highlight: return "isSensitiveHighlight";
    case S::local: return "isUseLocalSensitive";
    case S::novelPlatform: return "isUseNovelPlatformSensitive";
    case S::diy: return "isUseDiySensitive";
    case S::cloud: return "isUseCloudSensitive";
    }
    return "";
}

QString countsToast(qint64 added, qint64 duplicates, qint64 invalid)
{
    // Two new words, one duplicate and no invalid entry read "新增2个，重复1个，无效0个".
    return QStringLiteral("新增%1个，重复%2个，无效%3个").arg(added).arg(duplicates).arg(invalid);
}

} // namespace

// Both guard callbacks copy m_config, so it has to be initialised before m_guard. The copies keep
// the configuration alive as long as the guard, and the values are read at each call, not stored
// here.
EditorDetectSensitiveLogic::EditorDetectSensitiveLogic(std::shared_ptr<EditorConfigLogic> config,
                                                       std::function<void()> onChanged, Persist persist)
    : m_config(std::move(config)), m_onChanged(std::move(onChanged)), m_persist(std::move(persist)),
      m_guard([config = m_config] { return config->neighbours().sessionGeneration(); },
              [config = m_config] { return config->neighbours().isLogin() && config->neighbours().isSessionReady(); })
{
    // A caller can supply its own way of saving; without one the local store is used.
    if (!m_persist) m_persist = persistInStore;
    // The starting point for accountChanged(): a notification that comes without a switch of
    // account is then not taken for one.
    m_seenGeneration = m_config->neighbours().sessionGeneration();
}

EditorDetectSensitiveLogic::~EditorDetectSensitiveLogic() = default;

bool EditorDetectSensitiveLogic::hasLoginToken() const
{
    const std::optional<QString> token = AccountSessionSource::current().token();
    return token && !token->isEmpty();
}

void EditorDetectSensitiveLogic::close()
{
    // Nothing in flight is cancelled. Cloud coroutines test m_open after their await and drop the
    // reply, while local writes do not, so a switch flipped just before closing still reaches the
    // configuration.
    m_open = false;
    m_guard.dispose();
}

bool EditorDetectSensitiveLogic::cloudSessionReady() const
{
    const EditorConfigNeighbours &account = m_config->neighbours();
    // Being logged in is not enough: the session must be ready as well. Since m_open is part of
    // the test, no new cloud action starts after close().
    return m_open && account.isLogin() && account.isSessionReady();
}

void EditorDetectSensitiveLogic::changed()
{
    if (m_onChanged) m_onChanged();
}

bool EditorDetectSensitiveLogic::accountChanged()
{
    if (!m_open) return false;
    const qint64 generation = m_config->neighbours().sessionGeneration();
    const bool moved = generation != m_seenGeneration;
    // Remembered at once, so each move is reported a single time. With 4 seen and 5 current the
    // answer is true, and the next call at 5 answers false.
    m_seenGeneration = generation;
    // Reloads even when the generation is unchanged, since the same account may only now have
    // become ready. loadCloudList() makes the login tests itself.
    core::spawnDetached(loadCloudList(), QStringLiteral("EditorDetectSensitiveLogic.load"));
    return moved;
}

QCoro::Task<> EditorDetectSensitiveLogic::loadCloudList()
{
    auto self = shared_from_this();
    if (!cloudSessionReady() || !hasLoginToken()) co_return;
    // Taken before the request is sent, so that it stands for the account that asked. It is tested
    // again once the reply is there.
    const AccountRequestGuard::Check current = m_guard.start();
    QCoro::Task<std::optional<ResponseEntity>> sending = sendInSession([=] { return SensitiveWordListApi::getList(WriterSession::capture()); });
    const std::optional<ResponseEntity> answer = co_await std::move(sending);
    if (!answer) co_return;
    const ResponseEntity &reply = *answer;
    // A failed load is silent: the account's cached list stays in use.
    if (!current() || !self->m_open || reply.status != 200 || !reply.data.is_object()) co_return;
    // Reached only with status 200, an object as data, the dialog open and the same request still
    // current.
    self->m_config->updateCloudSensitiveWordList(EditorSensitiveWordListEntity::fromJson(reply.data));
}

QCoro::Task<bool> EditorDetectSensitiveLogic::store(QString key, HiveValue value)
{
    auto self = shared_from_this();
    QCoro::Task<bool> writing = m_persist(key, value);
    const bool stored = co_await std::move(writing);
    // The one place where a failed local write is reported, so callers return quietly on false.
    if (!stored) sensitiveToast(QString::fromUtf8(kSaveFailedText));
    co_return stored;
}

QCoro::Task<> EditorDetectSensitiveLogic::toggle(Switch which, bool value)
{
    auto self = shared_from_this();
    QCoro::Task<bool> writing = store(QString::fromLatin1(switchKey(which)), HiveValue(value));
    // Saved first, applied second: if the write fails, the running editor keeps the value that a
    // restart would load.
    if (!co_await std::move(writing)) co_return;
    EditorConfigLogic &config = *self->m_config;
    switch (which) {
    case Switch::highlight: config.setIsSensitiveHighlight(value); break;
    case Switch::local: config.setIsUseLocalSensitive(value); break;
    case Switch::novelPlatform: config.setIsUseNovelPlatformSensitive(value); break;
    case Switch::diy: config.setIsUseDiySensitive(value); break;
    case Switch::cloud: config.setIsUseCloudSensitive(value); break;
    }
    self->changed();
}

// Writes the complete list under its single key and then gives the same list to the configuration.
// The parameter is taken by value because it is still needed after the await.
QCoro::Task<> EditorDetectSensitiveLogic::storeOwnList(QStringList words)
{
    auto self = shared_from_this();
    QCoro::Task<bool> writing = store(QStringLiteral("diySensitiveList"), HiveValue(words));
    if (!co_await std::move(writing)) co_return;
    self->m_config->setDiySensitiveList(words);
    self->changed();
}

QCoro::Task<bool> EditorDetectSensitiveLogic::addOwnWords(QString text)
{
    auto self = shared_from_this();
    const QStringList own = *m_config->diySensitiveList();
    // Parsed against the present list, so words that are already there do not count as new.
    const SensitiveWordInputResult parsed = SensitiveWordInputUtil::parse(text, own);
    if (parsed.words.isEmpty()) {
        sensitiveToast(QStringLiteral("没有可添加的新词"));
        co_return false;
    }
    // The store keeps the list as a whole, so old and new words are written together, with the new
    // ones at the end: "a", "b" plus a parsed "c" becomes "a", "b", "c".
    QCoro::Task<bool> writing = store(QStringLiteral("diySensitiveList"), HiveValue(own + parsed.words));
    if (!co_await std::move(writing)) co_return false;
    self->m_config->setDiySensitiveList(own + parsed.words);
    self->changed();
    // True only after the write succeeded; the dialog empties its input field on this answer.
    co_return true;
}

QCoro::Task<> EditorDetectSensitiveLogic::importOwnWords(QString text)
{
    auto self = shared_from_this();
    // The import dialog may hand over its text after the main dialog was closed; nothing is
    // imported then.
    if (!m_open) co_return;
    const QStringList own = *m_config->diySensitiveList();
    const SensitiveWordInputResult parsed = SensitiveWordInputUtil::parse(text, own);
    if (parsed.words.isEmpty()) {
        sensitiveToast(QStringLiteral("没有可导入的新词"));
        co_return;
    }
    QCoro::Task<bool> writing = store(QStringLiteral("diySensitiveList"), HiveValue(own + parsed.words));
    if (!co_await std::move(writing)) co_return;
    self->m_config->setDiySensitiveList(own + parsed.words);
    self->changed();
    // The counts come from the parser but are shown only now, so a failed write does not announce
    // added words.
    sensitiveToast(countsToast(parsed.words.size(), parsed.duplicates, parsed.invalid));
}

QCoro::Task<> EditorDetectSensitiveLogic::deleteOwnWord(int index)
{
    QStringList own = *m_config->diySensitiveList();
    // This method is not a coroutine itself, so an index outside the list has to be answered with
    // a task that is already finished.
    if (index < 0 || index >= own.size()) return []() -> QCoro::Task<> { co_return; }();
    // Works on a copy; the configuration keeps the word until storeOwnList() has saved the shorter
    // list.
    own.removeAt(index);
    return storeOwnList(own);
}

void EditorDetectSensitiveLogic::clearOwnWords()
{
    const QString empty = QStringLiteral("本地自定义词库暂无敏感词");
    // An empty list is answered with a toast, without asking for confirmation. The same test is
    // repeated on confirming, because the list can change while the question is open.
    if (m_config->diySensitiveList()->isEmpty()) {
        sensitiveToast(empty);
        return;
    }
    // Held weakly, so an open question does not keep the logic alive after its dialog has gone.
    std::weak_ptr<EditorDetectSensitiveLogic> weak = shared_from_this();
    CustomAlertDialog{.title = QStringLiteral("清空本地自定义词库"),
                      .content = QStringLiteral("清空后，本地自定义词库内的敏感词将全部删除，是否确认清空？"),
                      .confirmText = QStringLiteral("清空"),
                      .onConfirm =
                          [weak, empty] {
                              auto self = weak.lock();
                              if (!self || !self->m_open) return;
                              if (self->m_config->diySensitiveList()->isEmpty()) {
                                  sensitiveToast(empty);
                                  return;
                              }
                              // The coroutine lambda receives the logic as a parameter, not as a
                              // capture. Parameters are copied into the coroutine's frame, while
                              // captures live in the temporary lambda object, which is gone once
                              // the coroutine has suspended and this statement has ended.
                              core::spawnDetached(
                                  [](std::shared_ptr<EditorDetectSensitiveLogic> logic) -> QCoro::Task<> {
                                      QCoro::Task<bool> writing =
                                          logic->store(QStringLiteral("diySensitiveList"), HiveValue(QStringList()));
                                      if (!co_await std::move(writing)) co_return;
                                      logic->m_config->setDiySensitiveList({});
                                      logic->changed();
                                      sensitiveToast(QStringLiteral("本地自定义词库已清空"));
                                  }(self),
                                  QStringLiteral("EditorDetectSensitiveLogic.clearOwn"));
                          },
                      .clickMaskDismiss = false,
                      .tag = QStringLiteral("editor-sensitive-clear")}
        .show();
}

AccountRequestGuard::Check EditorDetectSensitiveLogic::beginCloudAction()
{
    // Lets the dialog fix the account before it asks the user for text; the check comes back as
    // the started argument of importCloudWords().
    return m_guard.start();
}

QCoro::Task<> EditorDetectSensitiveLogic::importCloudWords(QString text, AccountRequestGuard::Check started)
{
    auto self = shared_from_this();
    // The check is tested for being set before it is called. It may be old by now, because the
    // user can spend any amount of time in the import dialog.
    if (!m_open || !started || !started() || !cloudSessionReady()) co_return;
    QCoro::Task<std::optional<ResponseEntity>> sending = sendInSession([=] { return SensitiveWordListApi::importMerge(WriterSession::capture(), text); });
    const std::optional<ResponseEntity> answer = co_await std::move(sending);
    if (!answer) co_return;
    const ResponseEntity &reply = *answer;
    // Tested a second time, since the account or the dialog may have changed during the await; a
    // late reply must neither alter the list nor show a toast.
    if (!started() || !self->m_open) co_return;
    if (reply.status != 200 || !reply.data.is_object()) {
        sensitiveToast(reply.message);
        co_return;
    }
    const auto result = EditorSensitiveWordImportResultEntity::fromJson(reply.data);
    // The reply carries the resulting list, which replaces the cached one completely; nothing is
    // merged here.
    self->m_config->replaceCloudSensitiveWordList(result.items);
    self->changed();
    // Adds the number of words beyond the limit to the usual counts, as in "新增2个，重复1个，无效0个，超限3个".
    sensitiveToast(countsToast(result.insertedCount, result.duplicateCount, result.invalidLines)
                   + QStringLiteral("，超限%1个").arg(result.overflowCount));
}

QCoro::Task<bool> EditorDetectSensitiveLogic::addCloudWord(QString text)
{
    auto self = shared_from_this();
    if (!cloudSessionReady()) co_return false;
    const AccountRequestGuard::Check started = m_guard.start();
    // Checked against the cached cloud words first, so text without a new word is answered here
    // and causes no request.
    const SensitiveWordInputResult parsed = SensitiveWordInputUtil::parse(text, *m_config->cloudSensitiveWords());
    if (parsed.words.isEmpty()) {
        sensitiveToast(QStringLiteral("没有可添加的新词"));
        co_return false;
    }
    // One word per Enter, as the field's hint says; the rest stays for the next one.
    QCoro::Task<> importing = importCloudWords(parsed.words.first(), started);
    co_await std::move(importing);
    co_return started() && self->m_open;
}

QCoro::Task<> EditorDetectSensitiveLogic::deleteCloudWord(EditorSensitiveWordItemEntity item)
{
    auto self = shared_from_this();
    // An item without a positive id cannot be named to the server, so it is ignored. The item is
    // passed by value because its id is needed again after the reply.
    if (item.id <= 0 || !cloudSessionReady()) co_return;
    const AccountRequestGuard::Check started = m_guard.start();
    QCoro::Task<std::optional<ResponseEntity>> sending = sendInSession([=] { return SensitiveWordListApi::deleteWord(WriterSession::capture(), item.id); });
    const std::optional<ResponseEntity> answer = co_await std::move(sending);
    if (!answer) co_return;
    const ResponseEntity &reply = *answer;
    if (!started() || !self->m_open) co_return;
    if (reply.status != 200) {
        sensitiveToast(reply.message);
        co_return;
    }
    // Removes the one entry by its id after the server accepted the deletion, which saves loading
    // the list again.
    self->m_config->removeCloudSensitiveWord(item.id);
    self->changed();
}

void EditorDetectSensitiveLogic::clearCloudWords()
{
    const QString empty = QStringLiteral("云端自定义词库暂无敏感词");
    if (!cloudSessionReady()) return;
    if (m_config->cloudSensitiveList().isEmpty()) {
        sensitiveToast(empty);
        return;
    }
    // Taken before the question is shown: the confirmation applies to the account whose list the
    // user was looking at, and clearCloudConfirmed() stops if that has changed.
    const AccountRequestGuard::Check started = m_guard.start();
    std::weak_ptr<EditorDetectSensitiveLogic> weak = shared_from_this();
    CustomAlertDialog{.title = QStringLiteral("清空云端自定义词库"),
                      .content = QStringLiteral("清空后，云端自定义词库内的敏感词将全部删除，并同步影响其他设备，是否确认清空？"),
                      .confirmText = QStringLiteral("清空"),
                      .onConfirm =
                          [weak, started] {
                              if (auto self = weak.lock())
                                  core::spawnDetached(self->clearCloudConfirmed(started),
                                                      QStringLiteral("EditorDetectSensitiveLogic.clearCloud"));
                          },
                      .clickMaskDismiss = false,
                      .tag = QStringLiteral("editor-sensitive-clear")}
        .show();
}

QCoro::Task<> EditorDetectSensitiveLogic::clearCloudConfirmed(AccountRequestGuard::Check started)
{
    auto self = shared_from_this();
    // Every condition from before the question is tested again, as login, account and list may all
    // have changed while it was open.
    if (!m_open || !started() || !cloudSessionReady()) co_return;
    if (m_config->cloudSensitiveList().isEmpty()) {
        sensitiveToast(QStringLiteral("云端自定义词库暂无敏感词"));
        co_return;
    }
    QCoro::Task<std::optional<ResponseEntity>> sending = sendInSession([=] { return SensitiveWordListApi::clear(WriterSession::capture()); });
    const std::optional<ResponseEntity> answer = co_await std::move(sending);
    if (!answer) co_return;
    const ResponseEntity &reply = *answer;
    if (!started() || !self->m_open) co_return;
    if (reply.status != 200) {
        sensitiveToast(reply.message);
        co_return;
    }
    // The cached list is emptied only after status 200; on a refusal the words stay visible and
    // the server's message is shown.
    self->m_config->clearCloudSensitiveWordList();
    self->changed();
    sensitiveToast(QStringLiteral("云端自定义词库已清空"));
}
