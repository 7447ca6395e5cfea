#pragma once

// The login gate of the youth screens that need an account, and the account's refresh
// after they spent or returned points.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QObject;

namespace youth_login_tags {
inline constexpr const char *kContent = "youth_home_content_login_dialog";
inline constexpr const char *kClaim = "youth_home_claim_login_dialog";
inline constexpr const char *kRegistration = "youth_home_registration_login_dialog";
inline constexpr const char *kRegistrationResult = "youth_home_registration_result_login_dialog";
inline constexpr const char *kRights = "youth_home_rights_login_dialog";
inline constexpr const char *kRight = "youth_home_right_login_dialog";
inline constexpr const char *kCredential = "youth_home_credential_login_dialog";
inline constexpr const char *kNotification = "youth_home_notification_login_dialog";
inline constexpr const char *kFollow = "youth_home_follow_login_dialog";
inline constexpr const char *kVenueFollow = "youth_home_venue_follow_login_dialog";
} // namespace youth_login_tags

// True at once when logged in; otherwise shows the login dialog under `tag` (nothing is
// shown when one with that tag is already open or a local-data progress is showing),
// waits until it closes and answers whether a login now holds. Never throws for a
// declined login.
QCoro::Task<bool> requireYouthLogin(QString tag);

// A dialog's first load. Logged out, that load opens the login dialog, so it waits for a
// later turn, when the dialog that asks is on the layer: the login then opens above it
// rather than beneath. Nothing runs once `context` is gone.
void runYouthFirstLoad(const QObject *context, std::function<void()> load);

// Reads the signed-in user's info again (their points balance changed).
QCoro::Task<> refreshYouthUserInfo();
