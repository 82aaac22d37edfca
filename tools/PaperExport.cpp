// The students or teachers on paper: `kestran-admin export students FILE.pdf` draws the list as
// the screens' Export to PDF… does (gui/TablePrint), every row in the order of their IDs.
#include "Commands.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Statement.h"
#include "gui/TablePrint.h"
#include "store/Schema.h"
#include "upkeep/Records.h"

#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace admin {

std::int64_t exportPdf(const std::filesystem::path& file, upkeep::Records records, const std::filesystem::path& pdf)
{
    const std::string_view table = upkeep::tableOf(records).table;
    db::Connection connection;
    upkeep::openExisting(connection, file);
    const std::vector<std::string> fields = connection.fields(table);
    if (fields.empty())
        throw db::Error(db::ErrorKind::MissingTable, "no such table: " + std::string(table));
    std::string columns;
    for (const std::string& field : fields)
        columns += (columns.empty() ? "" : ", ") + db::quoteIdentifier(field);
    db::Statement reader(connection,
                         "SELECT " + columns + " FROM " + db::quoteIdentifier(table) + " ORDER BY " +
                             std::string(store::schema::idField));
    std::vector<QStringList> rows;
    while (reader.step()) {
        QStringList values;
        for (int i = 0; i < reader.columnCount(); ++i) {
            // Binary data is described, as the list on the screen shows it.
            if (reader.view(i).kind == db::Stored::Blob)
                values << QStringLiteral("(binary data, %1 bytes)").arg(reader.view(i).blobSize);
            else
                values << QString::fromStdString(db::toText(reader.column(i)));
        }
        rows.push_back(values);
    }
    connection.Close();

    // Qt draws text only with a GUI application, which here needs no display: the offscreen
    // platform, whatever the environment names, draws into the PDF alone.
    // Its notes about that platform (no runtime folder, say) are nothing the administrator can act
    // on; what went wrong with the file is told as any failure is.
    const struct Quiet {
        QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    std::fprintf(stderr, "kestran-admin: %s\n", qPrintable(text));
            });
        Quiet() = default;
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
        ~Quiet() { qInstallMessageHandler(before); }
    } quiet;
    int argc = 3;
    std::array<char*, 4> argv{const_cast<char*>("kestran-admin"), const_cast<char*>("-platform"),
                              const_cast<char*>("offscreen"), nullptr};
    const QGuiApplication application(argc, argv.data());
    QGuiApplication::setApplicationName(QStringLiteral("kestran-admin"));

    gui::PrintedTable paper;
    paper.title = records == upkeep::Records::Students ? QStringLiteral("Students") : QStringLiteral("Teachers");
    for (const std::string& field : fields)
        paper.headings << gui::headingInWords(field);
    paper.rows = static_cast<int>(rows.size());
    paper.text = [&rows](int row, int column) { return rows[static_cast<std::size_t>(row)].value(column); };
    gui::writePdf(
        pdf, paper, [](int) { return true; }, &file);
    return static_cast<std::int64_t>(rows.size());
}

} // namespace admin
