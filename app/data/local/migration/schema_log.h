#pragma once

// Lines that the schema steps want logged. The steps run on the database thread;
// their lines are collected here and written by the thread that opened the file.

#include <QString>

#include <utility>
#include <vector>

class SchemaLog {
public:
    enum class Level { Debug, Info, Warning };

    void d(const QString &line) { m_lines.emplace_back(Level::Debug, line); }
    void i(const QString &line) { m_lines.emplace_back(Level::Info, line); }
    void w(const QString &line) { m_lines.emplace_back(Level::Warning, line); }

    const std::vector<std::pair<Level, QString>> &lines() const { return m_lines; }
    // Writes the collected lines through LogUtil (on the calling thread).
    void replay() const;

private:
    std::vector<std::pair<Level, QString>> m_lines;
};
