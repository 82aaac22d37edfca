#include "Workbook.h"

#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <vector>

namespace test {

namespace {

QByteArray member(const std::filesystem::path& file, const char* name, bool required = true)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", QString::fromStdString(file.string()), name});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0) {
        if (required)
            ADD_FAILURE() << file << " has no " << name << ": " << unzip.readAllStandardError().toStdString();
        return {};
    }
    return unzip.readAllStandardOutput();
}

// The text of the element the reader is at, its runs (<r><t>) joined.
std::string textOf(QXmlStreamReader& xml, QStringView end)
{
    std::string text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == end)
            break;
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText().toStdString();
    }
    return text;
}

} // namespace

Workbook readWorkbook(const std::filesystem::path& file)
{
    Workbook book;

    // Which cell formats are bold: cellXfs' fonts, by position.
    std::vector<bool> boldFonts;
    std::vector<bool> boldFormats;
    QXmlStreamReader styles(member(file, "xl/styles.xml"));
    bool inCellFormats = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == u"font") {
            bool bold = false;
            while (!(styles.readNext() == QXmlStreamReader::EndElement && styles.name() == u"font") && !styles.atEnd())
                bold = bold || (styles.isStartElement() && styles.name() == u"b");
            boldFonts.push_back(bold);
        } else if (styles.isStartElement() && styles.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (styles.isEndElement() && styles.name() == u"cellXfs") {
            inCellFormats = false;
        } else if (inCellFormats && styles.isStartElement() && styles.name() == u"xf") {
            const auto font = styles.attributes().value("fontId").toULongLong();
            boldFormats.push_back(font < boldFonts.size() && boldFonts[font]);
        }
    }

    std::vector<std::string> shared;
    QXmlStreamReader strings(member(file, "xl/sharedStrings.xml", false));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"si")
            shared.push_back(textOf(strings, u"si"));
    }

    QXmlStreamReader sheet(member(file, "xl/worksheets/sheet1.xml"));
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes at = sheet.attributes();
        if (sheet.name() == u"pane") {
            book.headingFrozen =
                at.value("state") == u"frozen" && at.value("ySplit") == u"1" && at.value("topLeftCell") == u"A2";
        } else if (sheet.name() == u"col") {
            for (int column = at.value("min").toInt(); column <= at.value("max").toInt(); ++column)
                book.widths[column] = at.value("width").toDouble();
        } else if (sheet.name() == u"c") {
            Cell cell;
            cell.kind = at.hasAttribute("t") ? at.value("t").toString().toStdString() : "n";
            const auto format = at.value("s").toULongLong();
            cell.bold = format < boldFormats.size() && boldFormats[format];
            const std::string reference = at.value("r").toString().toStdString();
            if (cell.kind == "inlineStr") {
                cell.text = textOf(sheet, u"c");
            } else {
                while (sheet.readNextStartElement()) {
                    if (sheet.name() == u"v")
                        cell.text = sheet.readElementText().toStdString();
                    else
                        sheet.skipCurrentElement();
                }
                if (cell.kind == "s") {
                    const auto index = std::stoull(cell.text.empty() ? "0" : cell.text);
                    cell.text = index < shared.size() ? shared[index] : "?";
                }
            }
            book.cells[reference] = cell;
        }
    }
    EXPECT_FALSE(sheet.hasError()) << file << ": " << sheet.errorString().toStdString();
    return book;
}

} // namespace test
