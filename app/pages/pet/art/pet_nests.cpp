/*
 * Looks nest codes up in a constant table and builds picture paths from them. asset() is strict
 * and returns nothing for an unknown code, while resolve() builds on it to fall back to the
 * default, and image() resolves before naming the file.
 */
#include "pages/pet/art/pet_nests.h"

#include "pages/pet/art/pet_code_table.h"

namespace {

struct NestRow {
    const char *code;
    PetNestAsset asset;
};

// The numbers follow the field order of PetNestAsset, and row order is the order codes() reports.
constexpr NestRow kNests[] = {
    {"paper-nest", {275, 140, 0.94, 0.82}},     {"bamboo-basket", {260, 153, 0.9, 0.78}},
    {"lamplit-book", {353, 133, 0.87, 0.72}},   {"star-letter", {281, 139, 0.9, 0.78}},
    {"scroll-cushion", {283, 136, 0.92, 0.8}},  {"lotus-basket", {323, 156, 0.92, 0.780379}},
    {"rain-teacup", {283, 148, 0.92, 0.8}},     {"cloud-pillow", {332, 151, 0.92, 0.8}},
    {"moon-boat", {280, 147, 0.92, 0.8}},       {"maple-envelope", {282, 138, 0.92, 0.8}},
    {"lantern-cradle", {308, 149, 0.92, 0.8}},  {"snow-book", {297, 142, 0.92, 0.8}},
};

} // namespace

const QStringList &PetNests::codes()
{
    static const QStringList list = petTableCodes(kNests);
    return list;
}

std::optional<PetNestAsset> PetNests::asset(const QString &code)
{
    for (const NestRow &row : kNests) {
        if (code == QLatin1String(row.code)) return row.asset;
    }
    return std::nullopt;
}

QString PetNests::resolve(const QString &code)
{
    if (code.isEmpty()) return {};
    return asset(code) ? code : QString::fromLatin1(kDefault);
}

QString PetNests::image(const QString &code, bool front)
{
    // "moon-boat" with front set ends in "moon-boat-front.webp"; an unknown code without it ends
    // in "paper-nest-back.webp".
    return QString::fromLatin1(kFolder) + resolve(code) + (front ? QStringLiteral("-front") : QStringLiteral("-back")) +
           QStringLiteral(".webp");
}
