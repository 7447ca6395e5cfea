#pragma once

// The outcome of creating a character from selected text: stored; a live character
// already answers to that name; the selection gives no usable name (or there is no
// book); the database transaction failed.
enum class CharacterQuickCreateStatus { created, alreadyExists, invalidSelection, failed };
