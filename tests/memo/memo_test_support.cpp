/*
 * Builds a JSON delta body with one insert operation, its text closed by a line feed.
 */
#include "memo_test_support.h"

#include "core/json/json.h"

namespace memotest {

QString textDelta(const QString &text)
{
    core::Json delta = core::Json::array();
    delta.push_back(core::Json{{"insert", (text + QLatin1Char('\n')).toStdString()}});
    return QString::fromStdString(delta.dump());
}

} // namespace memotest
