#pragma once

// The home snapshot read from the text the cache stores, straight into the records
// without building the JSON document first (a catalogue-size home is some hundred
// kilobytes of text, and the document took most of its read).
//
// The outcome is the document reader's, PetHomeEntity::fromJson(Json::parse(text)):
// the same record, or the same exception. A record with a value the direct reader does
// not take as it stands (a number sent as text, a list that is not a list, a key given
// twice, ...) is read from its own parsed value by the record readers themselves, and a
// text the direct reader cannot vouch for goes to the document reader whole.

#include "entity/pet/pet_home_entity.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <string_view>

// The home of a cached text. Throws what the document reader throws (a parse error, a
// core::JsonRecordError), and core::JsonRecordError for a text nested deeper than
// core::JsonConvert::kMaxNesting.
PetHomeEntity petHomeFromText(std::string_view text);

// The direct reader alone: none for a text it hands to the document reader (one it
// cannot vouch for, or whose home record does not read as it stands).
std::optional<PetHomeEntity> petHomeFromTextDirect(std::string_view text);

// The keys the direct reader knows for each record type, by type name, in the order of
// its table (the record's own descriptor has the same).
QHash<QString, QStringList> petHomeTextReaderKeys();
