#pragma once

// At most one login request is outstanding on a connection.
class SocketLoginRequestGate {
public:
    // False while a request is in flight; otherwise marks one as in flight.
    bool tryBegin()
    {
        if (m_inFlight) return false;
        m_inFlight = true;
        return true;
    }
    void reset() { m_inFlight = false; }
    bool inFlight() const { return m_inFlight; }

private:
    bool m_inFlight = false;
};
