#pragma once

// The pet's short reply to a care action: a line of its voice for the action (seeded by
// the request id, so one request always says the same), then what it gained.

#include <QString>

struct PetActionFeedbackEntity;

QString petCareMessage(const PetActionFeedbackEntity &feedback);
