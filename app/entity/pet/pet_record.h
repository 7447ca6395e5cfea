#pragma once

// What every writing pet record shares: the type name it is registered under, its
// field descriptor (the order of its JSON keys), a strict reader and a writer.
//
// The reader of a pet record fails as a whole (core::JsonRecordError) when a list
// is not a list or holds an element that does not convert, when a required object
// is missing, or when it is given something other than an object; every other value
// that does not convert leaves its field at the default, and a nested record that
// fails leaves the default record. A failed read never hands out a partly filled
// record: the caller keeps what it had.

#include "core/json/json_fields.h"

#define SORV_PET_RECORD(Type)                                                                              \
    static constexpr const char *jsonTypeName = #Type;                                                     \
    static const core::JsonFields<Type> &jsonFields();                                                     \
    /* Throws core::JsonRecordError for a value it must not take. */                                       \
    static Type fromJson(const core::Json &map);                                                           \
    core::Json toJson() const;                                                                             \
    bool operator==(const Type &) const = default;

// A pet record nested in another, or an element of a list, is read straight from the
// holder's value: the general converter would copy the value key by key and look the
// reader up by name for every element, which for a catalogue-size home is most of the
// read. The outcome is the converter's: none (with its console line) for a value that
// is not an object or whose reader fails.
struct PetMemoryEntity;
struct PetDiaryDayEntity;
struct PetActionFeedbackEntity;
struct PetSocialSummaryEntity;
struct PetFriendEntity;
struct PetVisitEntity;
struct PetSocialRecordEntity;
struct PetStateEntity;
struct PetRulesEntity;
struct PetProgressEntity;
struct PetWeeklyWritingEntity;
struct PetBoardingEntity;
struct PetBoardingPlanEntity;
struct PetStoryChoiceEntity;
struct PetStoryEntity;
struct PetHomeEntity;
struct PetItemEntity;
struct PetOutfitEntity;
struct PetEquipmentEntity;
struct PetNestEntity;
struct PetNestSelectionEntity;
struct PetKeepsakeRewardEntity;
struct PetStoryChapterEntity;
struct PetRecordEntity;

namespace core {
template<> std::optional<::PetMemoryEntity> JsonConvert::convert<::PetMemoryEntity>(const Json &value);
template<> std::optional<::PetDiaryDayEntity> JsonConvert::convert<::PetDiaryDayEntity>(const Json &value);
template<> std::optional<::PetActionFeedbackEntity> JsonConvert::convert<::PetActionFeedbackEntity>(const Json &value);
template<> std::optional<::PetSocialSummaryEntity> JsonConvert::convert<::PetSocialSummaryEntity>(const Json &value);
template<> std::optional<::PetFriendEntity> JsonConvert::convert<::PetFriendEntity>(const Json &value);
template<> std::optional<::PetVisitEntity> JsonConvert::convert<::PetVisitEntity>(const Json &value);
template<> std::optional<::PetSocialRecordEntity> JsonConvert::convert<::PetSocialRecordEntity>(const Json &value);
template<> std::optional<::PetStateEntity> JsonConvert::convert<::PetStateEntity>(const Json &value);
template<> std::optional<::PetRulesEntity> JsonConvert::convert<::PetRulesEntity>(const Json &value);
template<> std::optional<::PetProgressEntity> JsonConvert::convert<::PetProgressEntity>(const Json &value);
template<> std::optional<::PetWeeklyWritingEntity> JsonConvert::convert<::PetWeeklyWritingEntity>(const Json &value);
template<> std::optional<::PetBoardingEntity> JsonConvert::convert<::PetBoardingEntity>(const Json &value);
template<> std::optional<::PetBoardingPlanEntity> JsonConvert::convert<::PetBoardingPlanEntity>(const Json &value);
template<> std::optional<::PetStoryChoiceEntity> JsonConvert::convert<::PetStoryChoiceEntity>(const Json &value);
template<> std::optional<::PetStoryEntity> JsonConvert::convert<::PetStoryEntity>(const Json &value);
template<> std::optional<::PetHomeEntity> JsonConvert::convert<::PetHomeEntity>(const Json &value);
template<> std::optional<::PetItemEntity> JsonConvert::convert<::PetItemEntity>(const Json &value);
template<> std::optional<::PetOutfitEntity> JsonConvert::convert<::PetOutfitEntity>(const Json &value);
template<> std::optional<::PetEquipmentEntity> JsonConvert::convert<::PetEquipmentEntity>(const Json &value);
template<> std::optional<::PetNestEntity> JsonConvert::convert<::PetNestEntity>(const Json &value);
template<> std::optional<::PetNestSelectionEntity> JsonConvert::convert<::PetNestSelectionEntity>(const Json &value);
template<> std::optional<::PetKeepsakeRewardEntity> JsonConvert::convert<::PetKeepsakeRewardEntity>(const Json &value);
template<> std::optional<::PetStoryChapterEntity> JsonConvert::convert<::PetStoryChapterEntity>(const Json &value);
template<> std::optional<::PetRecordEntity> JsonConvert::convert<::PetRecordEntity>(const Json &value);
} // namespace core

namespace petrecord {

template<typename T>
T read(const core::Json &map)
{
    if (!map.is_object()) throw core::JsonRecordError(std::string(T::jsonTypeName) + " 不是对象");
    T record;
    T::jsonFields().read(record, map);
    return record;
}

template<typename T>
std::optional<T> convert(const core::Json &value)
{
    if (value.is_null() || value.is_discarded()) return std::nullopt;
    try {
        if (!value.is_object()) {
            core::JsonConvert::reportFailure(QString::fromUtf8(T::jsonTypeName), QStringLiteral("不是映射: %1").arg(core::JsonConvert::textForm(value)));
            return std::nullopt;
        }
        return T::fromJson(value);
    } catch (const std::exception &e) {
        core::JsonConvert::reportFailure(QString::fromUtf8(T::jsonTypeName), QString::fromUtf8(e.what()));
    } catch (...) {
        core::JsonConvert::reportFailure(QString::fromUtf8(T::jsonTypeName), QStringLiteral("未知错误"));
    }
    return std::nullopt;
}

} // namespace petrecord

// The reader and writer of a record whose descriptor says everything; registered with
// the converter under its type name.
#define SORV_PET_RECORD_DEFINE(Type)                                                                       \
    Type Type::fromJson(const core::Json &map) { return petrecord::read<Type>(map); }                      \
    core::Json Type::toJson() const { return jsonFields().write(*this); }                                  \
    template<>                                                                                             \
    std::optional<Type> core::JsonConvert::convert<Type>(const core::Json &value)                          \
    {                                                                                                      \
        return petrecord::convert<Type>(value);                                                            \
    }                                                                                                      \
    SORV_REGISTER_JSON_RECORD(Type)
