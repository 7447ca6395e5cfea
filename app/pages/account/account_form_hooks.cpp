/*
 * Keeps the process-wide table of account callbacks and reads the agreement addresses and the
 * consent flag from the settings store. Each read copes with a store that is not open, a missing
 * key or a value of another type by returning a fallback.
 */
#include "pages/account/account_form_hooks.h"

#include "core/singletons.h"
#include "utils/hive_util.h"

namespace {

AccountFormHooks &accountFormHooksSlot()
{
    static AccountFormHooks hooks;
    return hooks;
}

// Exists for its side effect during static initialisation. A reset assigns a fresh table into the
// same object, so references from instance() stay valid while their callbacks become empty.
const bool kAccountFormHooksReset = core::registerSingletonReset([] { accountFormHooksSlot() = AccountFormHooks{}; });

// The built-in addresses, used while the settings hold none.
const QString kDefaultUserAgreementUrl = QStringLiteral("https://www.sorvantine.com/legal/user-agreement.html");
const QString kDefaultPrivacyPolicyUrl = QStringLiteral("https://www.sorvantine.com/legal/privacy-policy.html");

QString accountFormSetting(const char *key, const QString &fallback)
{
    if (!HiveUtil::isOpen()) return fallback;
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    // A wrong type is ruled out here, because std::get would throw on it. A stored "  " trims to
    // empty and also yields the fallback.
    if (!value || value->type() != HiveValue::Type::String) return fallback;
    const QString text = std::get<QString>(value->storage()).trimmed();
    return text.isEmpty() ? fallback : text;
}

} // namespace

AccountFormHooks &AccountFormHooks::instance()
{
    return accountFormHooksSlot();
}

QString AccountFormSettings::userAgreementUrl()
{
    return accountFormSetting(kUserAgreementUrlKey, kDefaultUserAgreementUrl);
}

QString AccountFormSettings::privacyPolicyUrl()
{
    return accountFormSetting(kPrivacyPolicyUrlKey, kDefaultPrivacyPolicyUrl);
}

bool AccountFormSettings::isAgreementConfirmed()
{
    // A store that is not open counts as no consent, so the user is never taken to have agreed by
    // default.
    if (!HiveUtil::isOpen()) return false;
    const auto value = HiveUtil().value(QString::fromLatin1(kConfirmAgreementKey));
    // Anything but a stored flag (absent, or another type) counts as no consent.
    return value && value->type() == HiveValue::Type::Bool && std::get<bool>(value->storage());
}
