/*
 * Translates features and actions to their wire names and back, and turns records into JSON and
 * stored JSON into records. The same toWire output fills both the queue file and the upload body,
 * while fromStored filters what is read back from the file. Records hold names as text, so
 * fromStored has BehaviorActions::accepts check each pair, which in turn looks the feature up
 * through fromName.
 */
#include "data/analytics/behavior_record.h"

#include "data/analytics/analytics_json.h"

#include <QList>
#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

bool isBehaviorAppVersion(const QString &text)
{
    // Built once and reused. An empty version, one of 41 characters or one with a space does not
    // match, and fromStored then drops the record.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9.+_\\-]{1,40}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

const QList<BehaviorFeature> &BehaviorFeatures::all()
{
    // fromName searches this list, so a feature left out of it could be written but its records
    // would be refused when read back.
    static const QList<BehaviorFeature> features{BehaviorFeature::app,      BehaviorFeature::writing,
                                                 BehaviorFeature::memo,     BehaviorFeature::reading,
                                                 BehaviorFeature::spelling, BehaviorFeature::circle,
                                                 BehaviorFeature::learning, BehaviorFeature::youth,
                                                 BehaviorFeature::pet};
    return features;
}

QString BehaviorFeatures::name(BehaviorFeature feature)
{
    switch (feature) {
    case BehaviorFeature::app: return QStringLiteral("app");
    case BehaviorFeature::writing: return QStringLiteral("writing");
    case BehaviorFeature::memo: return QStringLiteral("memo");
    case BehaviorFeature::reading: return QStringLiteral("reading");
    case BehaviorFeature::spelling: return QStringLiteral("spelling");
    case BehaviorFeature::circle: return QStringLiteral("circle");
    case BehaviorFeature::learning: return QStringLiteral("learning");
    case BehaviorFeature::youth: return QStringLiteral("youth");
    case BehaviorFeature::pet: return QStringLiteral("pet");
    }
    // Reached only by a value outside the enumeration. With no default in the switch, a compiler
    // can warn about a missing case.
    return QStringLiteral("app");
}

std::optional<BehaviorFeature> BehaviorFeatures::fromName(const QString &name)
{
    for (BehaviorFeature feature : all())
        if (BehaviorFeatures::name(feature) == name) return feature;
    return std::nullopt;
}

QString BehaviorActions::code(BehaviorAction action)
{
    // These codes are stored in the queue file; accepts compares against the same texts, so both
    // must change together.
    switch (action) {
    case BehaviorAction::active: return QStringLiteral("active");
    case BehaviorAction::visit: return QStringLiteral("visit");
    case BehaviorAction::stayMs: return QStringLiteral("stay_ms");
    }
    return QStringLiteral("visit");
}

bool BehaviorActions::accepts(const QString &feature, const QString &action)
{
    const std::optional<BehaviorFeature> known = BehaviorFeatures::fromName(feature);
    if (!known) return false;
    // So app with "visit" and memo with "active" are both refused.
    if (action == QLatin1String("active")) return *known == BehaviorFeature::app;
    if (action == QLatin1String("visit")) return *known != BehaviorFeature::app;
    if (action == QLatin1String("stay_ms")) return *known == BehaviorFeature::writing;
    return false;
}

Json BehaviorRecord::toWire() const
{
    // The ordered JSON type keeps this order of keys, so equal records give equal bytes.
    // fromStored reads the same keys.
    Json json;
    json["id"] = id.toStdString();
    json["feature"] = feature.toStdString();
    json["action"] = action.toStdString();
    json["appVersion"] = appVersion.toStdString();
    json["startedAt"] = startedAt;
    json["endedAt"] = endedAt;
    json["loginState"] = loginState;
    json["value"] = value;
    return json;
}

std::optional<BehaviorRecord> BehaviorRecord::fromStored(const Json &value)
{
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char *key) { return analytics_json::text(value, key); };
    auto integer = [&](const char *key) { return analytics_json::integer(value, key); };
    const auto id = text("id"), feature = text("feature"), action = text("action"), version = text("appVersion");
    const auto started = integer("startedAt"), ended = integer("endedAt"), login = integer("loginState"),
               amount = integer("value");
    // One field that cannot be read drops the whole record; no default is filled in.
    if (!id || !feature || !action || !version || !started || !ended || !login || !amount) return std::nullopt;
    if (!analytics_json::isLowerHex(*id, 32) || !BehaviorActions::accepts(*feature, *action) || !isBehaviorAppVersion(*version)) return std::nullopt;
    if (*login != 0 && *login != 1) return std::nullopt;
    if (*amount <= 0) return std::nullopt;
    if (*action == QLatin1String("stay_ms")) {
        // The measured time may exceed the span by up to a second: from 10000 to 40000 a value of
        // 31000 passes and 31001 does not.
        if (*amount > *ended - *started + 1000) return std::nullopt;
    } else if (*amount != 1 || *started != *ended) {
        return std::nullopt;
    }
    // Also needed for writing time: with an end 500 ms before the start, a value of 400 passes the
    // check above and is stopped here.
    if (*started > *ended || *ended - *started > 60000) return std::nullopt;
    return BehaviorRecord{*id, *feature, *action, *version, *started, *ended, int(*login), *amount};
}
