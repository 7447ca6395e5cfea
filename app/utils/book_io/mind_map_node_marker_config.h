#pragma once

// A book's mind-map marker configuration as its JSON text: {"version":1,"items":[…],
// "deletedIds":[…]}. Until the mind-map markers have their own model this keeps the
// text of a version 1 configuration exactly as it came, so that an import never drops
// an author's markers; any other text becomes the default configuration.

#include <QString>

class MindMapNodeMarkerConfig {
public:
    static constexpr const char *kDefaultJson = R"({"version":1,"items":[],"deletedIds":[]})";

    // A blank or unreadable text, or one whose "version" is not 1: the default.
    static MindMapNodeMarkerConfig decode(const QString &text);
    static QString encode(const MindMapNodeMarkerConfig &config);

    bool isDefault() const { return m_json.isEmpty(); }

private:
    QString m_json; // a version 1 configuration as it was read; empty for the default
};
