/*
 * Hands an address to the replacement function when one is set, otherwise to QDesktopServices. The
 * singleton reset clears the replacement, so a fake does not outlive it.
 */
#include "platform/external_url_opener.h"

#include "core/singletons.h"

#include <QDesktopServices>

namespace {

ExternalUrlOpener::Opener &opener()
{
    static ExternalUrlOpener::Opener o;
    static const bool registered = core::registerSingletonReset([] { opener() = nullptr; });
    Q_UNUSED(registered);
    return o;
}

} // namespace

bool ExternalUrlOpener::open(const QUrl &url)
{
    const Opener &fake = opener();
    return fake ? fake(url) : QDesktopServices::openUrl(url);
}

void ExternalUrlOpener::setOpener(Opener o)
{
    opener() = std::move(o);
}
