/*
 * Reads an xlsx file back from three of its XML parts, each fetched with unzip: the styles, the
 * shared strings and the first sheet. The styles are read first because a cell only carries an
 * index into cellXfs, and that format in turn only carries an index into the fonts. The shared
 * strings come next, because a cell of kind "s" holds only a position in that table. checkParts
 * runs before any reading, so a broken zip or a malformed part becomes a test failure while the
 * reading still goes on and returns whatever it found.
 */
#include "Workbook.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <vector>

namespace test {

namespace {

// Runs unzip -p, which writes the named part to standard output. If unzip runs past 60 seconds or
// exits nonzero, this returns an empty array, so a reader built on it finds no elements to
// collect.
QByteArray member(const std::filesystem::path& file, const char* name, bool required = true)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", QString::fromStdString(file.string()), name});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0) {
        // Only a required part counts as a failure; the shared strings are optional because a
        // workbook whose text is all inline needs none.
        if (required)
            ADD_FAILURE() << file << " has no " << name << ": " << unzip.readAllStandardError().toStdString();
        return {};
    }
    return unzip.readAllStandardOutput();
}

// A text as a spreadsheet reads it: _xHHHH_ is the character of that code (how a file holds one
// XML cannot, and _x005F_ an underscore), and without xml:space="preserve" the spaces, tabs and
// line breaks at either end are dropped.
std::string spreadsheetText(QString text, bool preserve)
{
    // Only XML's four whitespace characters are trimmed; any other space character at either end
    // stays.
    const auto xmlSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!preserve && !text.isEmpty() && xmlSpace(text.front()))
        text.remove(0, 1);
    while (!preserve && !text.isEmpty() && xmlSpace(text.back()))
        text.chop(1);
    // Matching resumes after each whole code, so "a_x000A_b" becomes a, a line feed and b, and
    // "_x005F_x0041_" becomes the literal "_x0041_" rather than "A".
    static const QRegularExpression code("_x([0-9A-Fa-f]{4})_");
    QString decoded;
    qsizetype from = 0;
    for (auto match = code.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        decoded += text.mid(from, found.capturedStart() - from);
        decoded += QChar(static_cast<char16_t>(found.captured(1).toUShort(nullptr, 16)));
        from = found.capturedEnd();
    }
    decoded += text.mid(from);
    // The decoded text is returned as UTF-8.
    return decoded.toStdString();
}

// The text of the element the reader is at, its runs (<r><t>) joined.
std::string textOf(QXmlStreamReader& xml, QStringView end)
{
    // Reads forward to the end tag named end, so the caller's reader is left past the element.
    // Every t found below it, at any depth, is appended in document order.
    std::string text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == end)
            break;
        if (xml.isStartElement() && xml.name() == u"t") {
            const bool preserve = xml.attributes().value("xml:space") == u"preserve";
            // readElementText stops at the t's own end tag, so the loop carries on with the next
            // run.
            text += spreadsheetText(xml.readElementText(), preserve);
        }
    }
    return text;
}

// Every part of the zip whole (its checksums right) and well-formed XML, as xmllint finds it.
void checkParts(const std::filesystem::path& file)
{
    // unzip -t checks each member's checksum, and -q limits its output to the problems it finds. A
    // failure here is recorded and the parts are still checked.
    QProcess test;
    test.start("unzip", {"-tq", QString::fromStdString(file.string())});
    if (!test.waitForFinished(60000) || test.exitCode() != 0)
        ADD_FAILURE() << file << " is not a whole zip: " << test.readAllStandardOutput().toStdString();
    QProcess list;
    // zipinfo mode lists one name per line; the empty piece after the last newline is skipped
    // below.
    list.start("unzip", {"-Z1", QString::fromStdString(file.string())});
    list.waitForFinished(60000);
    for (const QByteArray& name : list.readAllStandardOutput().split('\n')) {
        if (name.isEmpty())
            continue;
        QProcess lint;
        // xmllint reads the document from its standard input ("-"). --noout keeps it silent when
        // the part is well-formed, and --huge lifts its size limits for large sheets.
        lint.start("xmllint", {"--noout", "--huge", "-"});
        // The process must be running before the part is written to it.
        lint.waitForStarted();
        // unzip takes a name as a pattern, in which [ starts a set.
        lint.write(member(file, QByteArray(name).replace("[", "[[]").constData()));
        lint.closeWriteChannel();
        // The exit status is checked as well as the exit code, so an xmllint that crashed counts
        // as a failure too.
        if (!lint.waitForFinished(60000) || lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
            ADD_FAILURE() << file << ": " << name.toStdString()
                          << " is not well-formed XML: " << lint.readAllStandardError().toStdString();
    }
}

} // namespace

Workbook readWorkbook(const std::filesystem::path& file)
{
    Workbook book;
    checkParts(file);

    // Which cell formats are bold: cellXfs' fonts, by position.
    std::vector<bool> boldFonts;
    std::vector<bool> boldFormats;
    QXmlStreamReader styles(member(file, "xl/styles.xml"));
    bool inCellFormats = false;
    while (!styles.atEnd()) {
        styles.readNext();
        // The inner loop consumes everything up to this font's end tag; the font counts as bold
        // when a b element appears anywhere inside it.
        if (styles.isStartElement() && styles.name() == u"font") {
            bool bold = false;
            // The atEnd check stops the loop on a truncated part that never closes the font.
            while (!(styles.readNext() == QXmlStreamReader::EndElement && styles.name() == u"font") && !styles.atEnd())
                bold = bold || (styles.isStartElement() && styles.name() == u"b");
            boldFonts.push_back(bold);
        } else if (styles.isStartElement() && styles.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (styles.isEndElement() && styles.name() == u"cellXfs") {
            inCellFormats = false;
        } else if (inCellFormats && styles.isStartElement() && styles.name() == u"xf") {
            // A missing fontId reads as 0, and a fontId past the fonts that were read counts as
            // not bold.
            const auto font = styles.attributes().value("fontId").toULongLong();
            boldFormats.push_back(font < boldFonts.size() && boldFonts[font]);
        }
    }

    std::vector<std::string> shared;
    QXmlStreamReader strings(member(file, "xl/sharedStrings.xml", false));
    while (!strings.atEnd()) {
        // Each si is kept at its position, which is the index that a cell of kind "s" holds in its
        // v.
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"si")
            shared.push_back(textOf(strings, u"si"));
    }

    QXmlStreamReader sheet(member(file, "xl/worksheets/sheet1.xml"));
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes at = sheet.attributes();
        // Each pane overwrites the flag, and only a split of exactly one frozen row counts, with
        // scrolling starting at A2.
        if (sheet.name() == u"pane") {
            book.headingFrozen =
                at.value("state") == u"frozen" && at.value("ySplit") == u"1" && at.value("topLeftCell") == u"A2";
        } else if (sheet.name() == u"col") {
            // The range is inclusive: min 2, max 4, width 15 sets columns 2, 3 and 4 to a width of
            // 15.
            for (int column = at.value("min").toInt(); column <= at.value("max").toInt(); ++column)
                book.widths[column] = at.value("width").toDouble();
        } else if (sheet.name() == u"c") {
            Cell cell;
            // A cell without a t attribute is a number, which is the spreadsheet default.
            cell.kind = at.hasAttribute("t") ? at.value("t").toString().toStdString() : "n";
            // A missing s reads as format 0, so such a cell is bold only when the default format's
            // font is bold.
            const auto format = at.value("s").toULongLong();
            cell.bold = format < boldFormats.size() && boldFormats[format];
            const std::string reference = at.value("r").toString().toStdString();
            if (cell.kind == "inlineStr") {
                cell.text = textOf(sheet, u"c");
            } else {
                // Walks only the children of the c element: the value is taken from v, and any
                // other child, such as a formula, is skipped. The walk returns false at the c's
                // end tag.
                while (sheet.readNextStartElement()) {
                    if (sheet.name() == u"v")
                        cell.text = sheet.readElementText().toStdString();
                    else
                        sheet.skipCurrentElement();
                }
                if (cell.kind == "s") {
                    // stoull would throw on empty text, so an empty v is read as index 0; an index
                    // past the table gives "?".
                    const auto index = std::stoull(cell.text.empty() ? "0" : cell.text);
                    cell.text = index < shared.size() ? shared[index] : "?";
                }
            }
            // A second cell with the same reference replaces the first.
            book.cells[reference] = cell;
        }
    }
    // Any malformed part was already reported by checkParts; this check adds the sheet reader's
    // own error, such as a sheet cut short.
    EXPECT_FALSE(sheet.hasError()) << file << ": " << sheet.errorString().toStdString();
    return book;
}

} // namespace test
