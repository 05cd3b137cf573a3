#pragma once

#include <QList>
#include <QString>

namespace ov {

// One readout of a tile group: a label, its value and a detail line. A detail
// of "—" is shown as an empty line.
struct DiagnosticTile {
    QString label;
    QString value;
    QString detail;

    bool operator==(const DiagnosticTile&) const = default;
};

// A titled group of tiles as the page layouts build it.
struct DiagnosticTileGroup {
    QString title;
    QList<DiagnosticTile> values;
    bool wrapsValues = false;

    bool operator==(const DiagnosticTileGroup&) const = default;
};

} // namespace ov
