#include "gui/Entries.h"

#include "store/Ids.h"

#include <QComboBox>
#include <QLineEdit>

namespace gui {

QString withoutOuterSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text[first] == u' ')
        ++first;
    while (end > first && text[end - 1] == u' ')
        --end;
    return text.sliced(first, end - first);
}

std::optional<std::int64_t> idEntry(const QString& text)
{
    return store::parseId(text.toStdString());
}

void fillGenders(QComboBox* gender)
{
    gender->addItem("Male");
    gender->addItem("Female");
    // Qt chooses the first item that goes into an empty list; the gender starts unchosen.
    gender->setCurrentIndex(-1);
}

void clearEntries(std::initializer_list<QLineEdit*> entries)
{
    for (QLineEdit* entry : entries)
        entry->clear();
}

} // namespace gui
