#pragma once

// The two refusals of the writer databases. Neither carries fields; callers drop
// their work on the session-changed error without a message.

#include <exception>

// A gate that is closing (or held exclusively) refuses new operations.
class DatabaseOperationGateClosingException : public std::exception {
public:
    const char *what() const noexcept override
    {
        return "DatabaseOperationGateClosingException: 数据库正在关闭";
    }
};

// The account the work was started for is no longer the current one.
class WriterDatabaseSessionChangedException : public std::exception {
public:
    const char *what() const noexcept override
    {
        return "WriterDatabaseSessionChangedException: 写作数据库所属账号已经变更";
    }
    // The one shared instance, for code that keeps exception pointers.
    static std::exception_ptr shared();
};
