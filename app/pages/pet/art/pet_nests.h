#pragma once

// The built-in nests: the art of each nest code and how it sits on the stage. The
// paper nest is the default and stands in for any code the table does not know.

#include <QString>
#include <QStringList>

#include <optional>

struct PetNestAsset {
    double backHeight = 0;       // back art height per 768 units of stage width
    double frontHeight = 0;      // front art height per 768 units of the front's width
    double frontWidthScale = 0;  // front width as a share of the stage width
    double frontHeightScale = 0; // factor on the front's height
};

class PetNests {
public:
    static constexpr const char *kDefault = "paper-nest";
    static constexpr const char *kFolder = "assets/pet/quillo-nests-v01/";

    static const QStringList &codes();
    static std::optional<PetNestAsset> asset(const QString &code);
    // "" for "", the code when known, else the paper nest.
    static QString resolve(const QString &code);
    // The back (or front) art of the resolved code.
    static QString image(const QString &code, bool front = false);
};
