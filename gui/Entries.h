// How the screens that trim an entry read it: without the spaces typed before or after the
// text. Only spaces go; a tab or any other character is part of what was typed.
#pragma once

#include <QString>

namespace gui {

inline QString withoutOuterSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text[first] == u' ')
        ++first;
    while (end > first && text[end - 1] == u' ')
        --end;
    return text.sliced(first, end - first);
}

} // namespace gui
