#pragma once

// The logged-in user's public profile, edited field by field: each edit sends only the
// changed key, then the cached user record is fetched again. The avatar is picked from
// a file, cropped square and uploaded to the object storage first.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct UserEntity;

class EditUserLogic : public std::enable_shared_from_this<EditUserLogic> {
public:
    static constexpr const char *kTag = "editUserDialog";
    static constexpr int kNickMaxLength = 12;
    static constexpr int kBioMaxLength = 120;
    static constexpr const char *kAvatarFolder = "vrek_images";

    static std::shared_ptr<EditUserLogic> create();

    // What the rows show.
    static QString idText(const std::optional<UserEntity> &user);
    static QString bioText(const std::optional<UserEntity> &user);
    static QString genderText(const std::optional<UserEntity> &user);
    // The gender dialog's preselected position: "1" (or none) → 0, "2" → 1.
    static int genderIndex(const std::optional<UserEntity> &user);
    // The birthday in local time; the epoch's first day when absent.
    static QDateTime birthday(const std::optional<UserEntity> &user);

    // Sends exactly `body` (one key), then refreshes the user record.
    QCoro::Task<> _updateUserInfo(nlohmann::ordered_json body);
    void updateField(const char *key, nlohmann::ordered_json value);
    // The cropped picture (JPEG bytes) up to the storage, then as the avatar.
    QCoro::Task<> uploadAvatar(QByteArray jpeg);
    // Picks a picture and hands its bytes to the crop step (set by the dialog).
    QCoro::Task<> _showSelectPhotoOriginal();
    void setCropper(std::function<void(QByteArray bytes)> crop) { m_crop = std::move(crop); }

    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    EditUserLogic() = default;

    bool m_closed = false;
    std::function<void(QByteArray)> m_crop;
    std::function<void()> m_onChanged;
};
