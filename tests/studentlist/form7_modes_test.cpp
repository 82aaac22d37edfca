// What the list writes for the user holds what the records hold: each file it makes (an export to
// CSV or PDF, a printout sent to a file) is as readable as the records file and no more, from the
// moment it is made, whatever the user's umask would give a file of theirs.
#include "StudentListScreen.h"

#include "gui/Dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>

namespace {

class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ListFiles : public test::StudentListScreen {
protected:
    ~ListFiles() override
    {
        gui::setSaveFileAnswer({});
        gui::setPrinterAnswer({});
    }
    QTemporaryDir folder;
};

TEST_F(ListFiles, EveryFileTheListWritesTakesTheRecordsFilesMode)
{
    admit({"Asha", "Ravi"});
    // A umask that lets every account read a new file of the user's.
    const Umask usual(022);
    Form7* form = open();
    QString into;
    gui::setSaveFileAnswer([&](const QString&, const QString&) { return into; });
    gui::setPrinterAnswer([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(into);
        return true;
    });
    for (const unsigned mode : {0660u, 0600u}) {
        SCOPED_TRACE(mode);
        std::filesystem::permissions(records.file(), static_cast<std::filesystem::perms>(mode));
        for (const char* action : {"ExportCsv", "ExportPdf", "Print"}) {
            SCOPED_TRACE(action);
            into = folder.filePath(QStringLiteral("%1-%2").arg(action).arg(mode, 0, 8));
            test::control<QAction>(form, action)->trigger();
            ASSERT_TRUE(QFile::exists(into)) << testing::PrintToString(boxes.boxes());
            EXPECT_EQ(modeOf(into), mode) << std::oct << modeOf(into);
            EXPECT_GT(QFileInfo(into).size(), 100);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

} // namespace
