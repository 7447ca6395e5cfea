/*
 * Hands out tokens from a counter that cancel() also advances: after token 1 and a cancel, the
 * next is 3.
 */
#include "pages/youth/registration/youth_request_guard.h"

std::optional<int> YouthRequestGuard::tryBegin()
{
    if (m_inFlight) return std::nullopt;
    m_inFlight = true;
    return ++m_sequence;
}

bool YouthRequestGuard::complete(int token)
{
    if (!isCurrent(token)) return false;
    m_inFlight = false;
    return true;
}

void YouthRequestGuard::cancel()
{
    ++m_sequence;
    m_inFlight = false;
}
