/*
 * Turns single-field profile edits into server requests and keeps the cached user record in step.
 * An edit goes through _updateUserInfo, which sends a one-key body, has Account fetch the record
 * again and then tells the dialog through m_onChanged. An avatar takes a longer path: a file is
 * picked, its bytes go to the crop callback, and the cropped JPEG is uploaded before its storage
 * key is sent as an ordinary edit. The session generation ties this work to the login that started
 * it, and m_closed keeps late results away from a dialog that has gone.
 */
#include "pages/account/profile/edit_user_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/qny_resource.h"
#include "data/local/writer_session.h"
#include "pages/account/logics/account_form_requests.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QFile>

// The constructor is private, so every instance has a shared_ptr owner from the start; without
// one, shared_from_this() in the coroutines would throw.
std::shared_ptr<EditUserLogic> EditUserLogic::create()
{
    return std::shared_ptr<EditUserLogic>(new EditUserLogic());
}

// A missing user and a user without an id both read as "0".
QString EditUserLogic::idText(const std::optional<UserEntity> &user)
{
    return QString::number(user ? user->userId.value_or(0) : 0);
}

QString EditUserLogic::bioText(const std::optional<UserEntity> &user)
{
    // Trimming comes before the empty test, so a bio of spaces alone counts as not filled in, and
    // " hi " is shown as "hi".
    const QString bio = user ? user->bio.value_or(QString()).trimmed() : QString();
    return bio.isEmpty() ? QStringLiteral("未填写") : bio;
}

QString EditUserLogic::genderText(const std::optional<UserEntity> &user)
{
    return user && user->gender.value_or(QString()) == QLatin1String("1") ? QStringLiteral("男") : QStringLiteral("女");
}

int EditUserLogic::genderIndex(const std::optional<UserEntity> &user)
{
    const QString gender = user ? user->gender.value_or(QStringLiteral("1")) : QStringLiteral("1");
    // Any value other than "2" lands on 0, so an unexpected one still gives a valid position.
    return gender == QLatin1String("2") ? 1 : 0;
}

QDateTime EditUserLogic::birthday(const std::optional<UserEntity> &user)
{
    // An absent birthday is 0 ms, which is 1970-01-01 00:00 UTC and reads as 08:00 that day at
    // UTC+8.
    return QDateTime::fromMSecsSinceEpoch(user ? user->birthday.value_or(0) : 0);
}

void EditUserLogic::updateField(const char *key, nlohmann::ordered_json value)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body[key] = std::move(value);
    core::spawnDetached(_updateUserInfo(std::move(body)), QStringLiteral("EditUserDialog.update"));
}

QCoro::Task<> EditUserLogic::_updateUserInfo(nlohmann::ordered_json body)
{
    // Holds the logic across the awaits below, since the dialog may drop its own reference while
    // the request is running.
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    // Compares with the generation noted before sending, so a logout or account switch in the
    // meantime makes it false.
    const auto current = [generation] { return Account::instance().sessionGeneration() == generation; };
    const auto showing = [] { return true; };
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(API::updateUserInfo(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    // The rows are drawn from the cached record, so it has to be fetched again before m_onChanged
    // runs.
    QCoro::Task<std::optional<QString>> refreshing = account.updateUserInfo();
    const std::optional<QString> error = co_await refreshing;
    if (error) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<> closing = AccountFormRequests::dismissLoading();
    co_await closing;
    // The dialog may have closed during any of the awaits; the edit itself stands, but there is no
    // panel left to rebuild.
    if (!self->m_closed && self->m_onChanged) self->m_onChanged();
}

QCoro::Task<> EditUserLogic::_showSelectPhotoOriginal()
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<QString>> picking = FileDialogService::instance().openFile(
        {FileTypeGroup{.label = QStringLiteral("image"), .extensions = {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")}}});
    const std::optional<QString> path = co_await picking;
    // No path means nothing was picked; m_closed is read after the await because the dialog can
    // close while the picker is open.
    if (!path || self->m_closed) co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        AccountFormRequests::toast(QStringLiteral("图片读取失败"));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    if (self->m_crop) self->m_crop(bytes);
}

QCoro::Task<> EditUserLogic::uploadAvatar(QByteArray jpeg)
{
    // The upload does not look at m_closed: closing the dialog lets it run on, while a change of
    // login stops the profile update.
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    QString absolute;
    try {
        // The upload request takes a file path rather than bytes, so the JPEG is first written to
        // the temporary sandbox under a name with a fresh id.
        const QString name = QStringLiteral("avatar_%1.jpg").arg(IDUtil::getId());
        QCoro::Task<QString> saving =
            FileUtil::saveFileToSandBox(jpeg, name, QString::fromLatin1(kAvatarFolder), DirectoryType::temporary);
        const QString relative = co_await saving;
        QCoro::Task<QString> resolving = FileUtil::getAbsolutePathFromSandBox(relative, DirectoryType::temporary);
        absolute = co_await resolving;
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("头像保存失败：") + QString::fromUtf8(error.what()));
        AccountFormRequests::toast(QStringLiteral("上传失败，请联系客服"));
        co_return;
    }
    std::optional<QString> key;
    try {
        QCoro::Task<> loading = AccountFormRequests::showLoading();
        co_await loading;
        QnyUploadRequest request{.session = WriterSession::capture(),
                                 .resourceType = QnyResourceType::avatar,
                                 .businessId = QString(),
                                 .resourceId = IDUtil::getId(),
                                 .ext = QString::fromLatin1(QnyResource::kJpegExtension),
                                 .filePath = absolute,
                                 .sizeBytes = std::nullopt,
                                 .mimeType = QString::fromLatin1(QnyResource::kJpegMimeType),
                                 .sha256 = QString(),
                                 .putController = nullptr,
                                 .uploadStep = {},
                                 .request = {}};
        QCoro::Task<QnyUploadOutcome> uploading = QnyResource::upload(std::move(request));
        const QnyUploadOutcome outcome = co_await uploading;
        key = outcome.key;
    } catch (const QnyUploadException &error) {
        if (account.sessionGeneration() == generation) AccountFormRequests::toast(error.message());
    } catch (const std::exception &) {
        // The session ended under the upload: nothing to tell the next account.
    }
    // Both handlers above fall through to here, so the temporary file is removed after a failed
    // upload as well as a good one.
    QFile::remove(absolute);
    if (!key || account.sessionGeneration() != generation) {
        if (!key && account.sessionGeneration() != generation) {
            QCoro::Task<> closing = AccountFormRequests::dismissLoading();
            co_await closing;
        }
        co_return;
    }
    // Sends {"avatar": key} down the same path as the other fields, which also refreshes the
    // record and notifies the dialog.
    QCoro::Task<> updating = self->_updateUserInfo(nlohmann::ordered_json{{"avatar", key->toStdString()}});
    co_await updating;
}
