#include "gui/RowDeletion.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"

#include <QLineEdit>

namespace gui {

QString notFoundText(const char* whose, std::int64_t id)
{
    return QString("No %1 has ID %2.").arg(whose).arg(id);
}

void deleteNamedRow(QLineEdit* entry, const QString& noId, const char* whose, bool (*remove)(std::int64_t id))
{
    // Letters, fractions and numbers out of range name no row, so they are refused like an
    // empty entry rather than turned into some other ID.
    const std::optional<std::int64_t> id = idEntry(entry->text());
    if (!id) {
        msgBox(noId, BoxKind::Warning, "Input Required");
        return;
    }
    bool deleted = false;
    try {
        deleted = remove(*id);
    } catch (const db::Error& error) {
        reportStoreFailure(error);
        return;
    }
    if (!deleted) {
        // The entry stays, so that a mistyped ID can be mended.
        msgBox(notFoundText(whose, *id), BoxKind::Warning, "Not Found");
        return;
    }
    msgBox("success", BoxKind::None);
    entry->clear();
}

} // namespace gui
