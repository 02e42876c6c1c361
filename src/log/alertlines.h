#pragma once

#include "log/logstore.h"

#include <vector>

// Where the alert lines of the log are, told by the look each line wears in the store. Nothing
// is kept between calls: each reads the lines as they stand at that moment, so lines that came
// meanwhile and a clear are always taken into account. A call reads one look per line it passes,
// a few milliseconds for a million lines.
class AlertLines
{
public:
    // alertLooks[look] is true for the looks alert lines wear; looks past its end are not alerts.
    AlertLines(const LogLines &lines, std::vector<bool> alertLooks);

    // The first alert line after the given one, wrapping to the start of the log, the given line
    // itself last of all; -1 for none. -1 starts at the first line.
    qsizetype after(qsizetype line) const;
    // The last alert line before the given one, wrapping to the end of the log, the given line
    // itself last of all; -1 for none. lineCount() starts at the newest line.
    qsizetype before(qsizetype line) const;
    qsizetype newest() const { return before(m_lines.lineCount()); }

private:
    bool isAlert(qsizetype line) const;

    const LogLines &m_lines;
    std::vector<bool> m_alertLooks;
};
