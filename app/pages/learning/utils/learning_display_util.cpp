/*
 * Checks the login before a learning action and opens the login dialog for guests; the refused
 * action isn't kept for later.
 */
#include "pages/learning/utils/learning_display_util.h"

#include "data/account/account.h"
#include "pages/account/login_dialog.h"
#include "pages/learning/utils/learning_requests.h"

bool ensureLearningLogin()
{
    if (Account::instance().isLogin()) return true;
    LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
    return false;
}

void requireLearningLogin(const std::function<void()> &action)
{
    if (ensureLearningLogin() && action) action();
}

core::Json learningFavoriteTogglePayload(qint64 targetId, const QString &targetType)
{
    // The arguments swap places: id first here, type first there.
    return learning_requests::toggleFavoriteBody(targetType, targetId);
}
