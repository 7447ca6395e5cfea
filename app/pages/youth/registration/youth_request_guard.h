#pragma once

// Lets a screen run one load at a time and recognise a reply that arrives after the
// screen has moved on. A holder takes its request as the current one only while the
// guard is in flight with its token; it calls complete(token) once at the end of the
// request, on every path, and updates its busy state only when that returns true.

#include <optional>

class YouthRequestGuard {
public:
    // A new token, or none while a request is in flight.
    std::optional<int> tryBegin()
    {
        if (m_inFlight) return std::nullopt;
        m_inFlight = true;
        return ++m_sequence;
    }
    // Ends the request of `token`: false (and nothing changes) when it is not current.
    bool complete(int token)
    {
        if (!isCurrent(token)) return false;
        m_inFlight = false;
        return true;
    }
    // Makes every token handed out so far stale; the next tryBegin succeeds.
    void cancel()
    {
        ++m_sequence;
        m_inFlight = false;
    }

    bool inFlight() const { return m_inFlight; }
    bool isCurrent(int token) const { return m_inFlight && token == m_sequence; }

private:
    int m_sequence = 0;
    bool m_inFlight = false;
};
