/*
 * Keeps condition texts and their bound values in matching order, so the joined clause and the
 * argument list fit one statement; addBool and addIn both go through add and its placeholder
 * check.
 */
#include "data/local/query_condition_builder.h"

#include <stdexcept>

QueryConditionBuilder &QueryConditionBuilder::add(const QString &condition, core::SqlArgs values)
{
    const auto placeholders = condition.count(QLatin1Char('?'));
    // Checked before either list changes, so a throw leaves the builder as it was. The count is
    // purely textual: a ? inside a quoted literal counts too.
    if (placeholders != qsizetype(values.size())) {
        throw std::invalid_argument(QStringLiteral("查询条件的占位符数量(%1)与参数数量(%2)不一致: %3")
                                        .arg(placeholders)
                                        .arg(values.size())
                                        .arg(condition)
                                        .toStdString());
    }
    conditions.append(condition);
    for (auto &v : values) arguments.push_back(std::move(v));
    return *this;
}

QueryConditionBuilder &QueryConditionBuilder::addBool(const QString &column, bool value)
{
    return add(column + QStringLiteral(" = ?"), {value ? 1 : 0});
}

QueryConditionBuilder &QueryConditionBuilder::addIn(const QString &column, const core::SqlArgs &values)
{
    if (values.empty()) return add(QStringLiteral("0"));
    QStringList marks;
    for (size_t i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    return add(column + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), values);
}

QString QueryConditionBuilder::joinConditions() const
{
    if (conditions.isEmpty()) return QStringLiteral("1=1");
    // No parentheses are added: a condition containing OR must bring its own, since AND binds
    // tighter.
    return conditions.join(QStringLiteral(" AND "));
}
