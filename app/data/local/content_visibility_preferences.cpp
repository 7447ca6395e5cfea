/*
 * Reads and writes the visibility switches in the settings store and announces changes on the
 * event bus. The key is built anew from the current account on each access, so after an account
 * change the other user's switch applies.
 */
#include "data/local/content_visibility_preferences.h"

#include "data/local/account_session_source.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

QString ContentVisibilityPreferences::key(bool memo)
{
    const AccountSessionSource &account = AccountSessionSource::current();
    // A login without a user id also counts as user 0.
    const qint64 userId = account.isLogin() ? account.userId().value_or(0) : 0;
    return QStringLiteral("contentVisibility.%1.%2").arg(userId).arg(memo ? QStringLiteral("memo") : QStringLiteral("books"));
}

bool ContentVisibilityPreferences::showHidden(bool memo)
{
    if (!HiveUtil::isOpen()) return false;
    const QString name = key(memo);
    const std::optional<HiveValue> value = HiveUtil().value(name);
    if (!value) return false;
    if (value->type() != HiveValue::Type::Bool) {
        LogUtil::w(QStringLiteral("显隐设置类型不符，按不显示隐藏内容处理：key=") + name);
        return false;
    }
    return std::get<bool>(value->storage());
}

QCoro::Task<> ContentVisibilityPreferences::setShowHidden(bool value, bool memo)
{
    const QString name = key(memo);
    QCoro::Task<> storing = HiveUtil().setBool(name, value);
    // Awaited before the announcement, so lists that reload on the event find the new value.
    co_await storing;
    notify(true);
}

void ContentVisibilityPreferences::notify(bool displayChanged)
{
    eventBus.fire(ContentVisibilityChangedEvent(displayChanged));
}
