#include "store/Xlsx.h"

#include "db/Names.h"
#include "store/Schema.h"
#include "sys/Fd.h"

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

// The workbook is one fixed shape (one sheet of inline text cells, three formats), so it is written
// here directly: a general spreadsheet library formats each cell through printf and deflates the
// sheet at zlib's default level, which made the export of 100 000 students cost eight times the
// CSV export. The sheet's XML is made by appends and deflated at level 2, one of zlib's fast
// levels: as fast as level 1 on these sheets, the file 6 % smaller (bench/README.md).
constexpr int deflateLevel = 2;

// An ID a spreadsheet holds exactly as a number: up to fifteen digits, no leading zero.
bool exactNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 15 && text.front() != '0' &&
        text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool hexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A character XML 1.0 cannot hold, as a spreadsheet writes and reads it: _x000D_, _xFFFE_.
void appendCode(std::string& xml, unsigned code)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const char written[] = {
        '_', 'x', hex[(code >> 12) & 0xF], hex[(code >> 8) & 0xF], hex[(code >> 4) & 0xF], hex[code & 0xF], '_'};
    xml.append(written, sizeof written);
}

// What each byte of a value asks for in the sheet's XML.
enum class Byte : std::uint8_t { plain, amp, lt, gt, control, underscore, lead2, lead3, lead4, invalid };

constexpr std::array<Byte, 256> byteKinds = [] {
    std::array<Byte, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        Byte kind = Byte::plain;
        if (c < 0x20 && c != '\t' && c != '\n')
            kind = Byte::control;
        else if (c == '&')
            kind = Byte::amp;
        else if (c == '<')
            kind = Byte::lt;
        else if (c == '>')
            kind = Byte::gt;
        else if (c == '_')
            kind = Byte::underscore;
        else if (c >= 0xC2 && c < 0xE0)
            kind = Byte::lead2;
        else if (c >= 0xE0 && c < 0xF0)
            kind = Byte::lead3;
        else if (c >= 0xF0 && c < 0xF5)
            kind = Byte::lead4;
        else if (c >= 0x80)
            kind = Byte::invalid; // a continuation byte alone, an overlong form's start, past U+10FFFF
        kinds[c] = kind;
    }
    return kinds;
}();

enum class Refused { nothing, nul, notUtf8 };

// The value as the text of an XML element, in one pass that also checks it and counts its
// characters. & < > are escaped; a control character, and U+FFFE and U+FFFF, which XML 1.0 cannot
// hold, are written as _xHHHH_, which Excel and Calc read back as the character; an underscore
// that would start such a code in the text itself is written as _x005F_, so that "_x0041_" stays
// as typed rather than becoming "A".
Refused appendText(std::string& xml, std::string_view text, std::size_t& count)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto* run = p;
    std::size_t continuations = 0;
    const auto flush = [&](const unsigned char* upTo) {
        xml.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upTo - run));
    };
    while (p < end) {
        const Byte kind = byteKinds[*p];
        if (kind == Byte::plain) {
            ++p;
            continue;
        }
        const auto* const at = p;
        switch (kind) {
        case Byte::amp:
        case Byte::lt:
        case Byte::gt:
            flush(at);
            xml += kind == Byte::amp ? "&amp;" : kind == Byte::lt ? "&lt;" : "&gt;";
            run = ++p;
            break;
        case Byte::control:
            if (*p == 0)
                return Refused::nul;
            flush(at);
            appendCode(xml, *p);
            run = ++p;
            break;
        case Byte::underscore:
            if (end - p >= 7 && p[1] == 'x' && hexDigit(static_cast<char>(p[2])) && hexDigit(static_cast<char>(p[3])) &&
                hexDigit(static_cast<char>(p[4])) && hexDigit(static_cast<char>(p[5])) && p[6] == '_') {
                flush(at);
                appendCode(xml, '_');
                run = ++p;
            } else {
                ++p;
            }
            break;
        case Byte::lead2:
        case Byte::lead3:
        case Byte::lead4: {
            const std::size_t length = kind == Byte::lead2 ? 2 : kind == Byte::lead3 ? 3 : 4;
            if (static_cast<std::size_t>(end - p) < length)
                return Refused::notUtf8;
            unsigned code = *p & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
            for (std::size_t i = 1; i < length; ++i) {
                if ((p[i] & 0xC0) != 0x80)
                    return Refused::notUtf8;
                code = (code << 6) | (p[i] & 0x3Fu);
            }
            // Overlong forms, UTF-16's surrogates and what lies past U+10FFFF are not UTF-8.
            if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
                return Refused::notUtf8;
            continuations += length - 1;
            if (code == 0xFFFE || code == 0xFFFF) {
                flush(at);
                appendCode(xml, code);
                run = p + length;
            }
            p += length;
            break;
        }
        case Byte::invalid:
            return Refused::notUtf8;
        case Byte::plain:
            break;
        }
    }
    flush(end);
    count = text.size() - continuations;
    return Refused::nothing;
}

std::string columnName(std::size_t column)
{
    std::string name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

void appendNumber(std::string& xml, std::uint64_t number)
{
    char digits[20];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    xml.append(digits, written.ptr);
}

// A column's width as Excel stores it: the characters' width in Calibri 11's digits of 7 pixels
// with the 5 pixels of a cell's margins, in whole 1/256ths of a character.
std::string storedWidth(std::size_t characters)
{
    const std::size_t units = (characters * 7 + 5) * 256 / 7;
    const double width = static_cast<double>(units) / 256.0;
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), width);
    return {text, written.ptr};
}

// A private folder beside the target for the sheet in the making: on the target's disk, which has
// room for the export, and where no other account can look in or plant a link. Removed with all
// it holds when the writer goes.
struct PrivateFolder {
    fs::path path;

    explicit PrivateFolder(const fs::path& target)
    {
        const fs::path folder = fs::absolute(target).parent_path();
        std::string name = (folder / ".kestran-xlsx-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            throw std::runtime_error(target.string() + ": cannot be written: no room for the workbook in " +
                                     folder.string() + ": " + std::generic_category().message(errno));
        path = name;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
};

// The workbook's parts besides the sheet, as Excel 2007 writes them for a new workbook of one
// sheet: the theme is its default Office theme, which the styles' font and colour refer to.
constexpr std::string_view xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

constexpr std::string_view contentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/theme/theme1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>";

constexpr std::string_view packageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/></Relationships>";

constexpr std::string_view workbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
    "Target=\"theme/theme1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

constexpr std::string_view workbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
    "<workbookPr defaultThemeVersion=\"124226\"/>"
    "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

// Three cell formats: 0 the default (the ID), 1 bold (the headings), 2 text (every other value,
// and the text columns' own format).
constexpr std::string_view styles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"@\"/></numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
    "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

constexpr std::string_view appProperties =
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
    "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
    "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
    "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>Sheet1</vt:lpstr></vt:vector></TitlesOfParts>"
    "<Company></Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
    "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";

constexpr std::string_view theme =
#include "store/XlsxTheme.inc"
    ;

std::string coreProperties()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(xmlDeclaration) +
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
        stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp +
        "</dcterms:modified></cp:coreProperties>";
}

constexpr std::string_view sheetEnd = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";

// minizip writes the zip through these into the NewFile's descriptor, which stays the NewFile's.
struct ZipOutput {
    int fd = -1;
    int error = 0;
};

voidpf zipOpenOutput(voidpf opaque, const void* /*name*/, int /*mode*/)
{
    return opaque;
}

uLong zipRead(voidpf /*opaque*/, voidpf /*stream*/, void* /*buffer*/, uLong /*size*/)
{
    return 0;
}

uLong zipWrite(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size)
{
    auto* out = static_cast<ZipOutput*>(stream);
    const auto* bytes = static_cast<const char*>(buffer);
    uLong left = size;
    while (left > 0) {
        const ssize_t written = ::write(out->fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            out->error = written < 0 ? errno : ENOSPC;
            return size - left;
        }
        bytes += written;
        left -= static_cast<uLong>(written);
    }
    return size;
}

ZPOS64_T zipTell(voidpf /*opaque*/, voidpf stream)
{
    const off_t at = ::lseek(static_cast<ZipOutput*>(stream)->fd, 0, SEEK_CUR);
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long zipSeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET
        : origin == ZLIB_FILEFUNC_SEEK_END              ? SEEK_END
                                                        : SEEK_CUR;
    return ::lseek(static_cast<ZipOutput*>(stream)->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

int zipCloseOutput(voidpf /*opaque*/, voidpf /*stream*/)
{
    return 0;
}

int zipError(voidpf /*opaque*/, voidpf stream)
{
    return static_cast<ZipOutput*>(stream)->error;
}

// A zip entry's date: 1980-01-01, as libraries that write workbooks give every part.
zip_fileinfo entryInfo()
{
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

} // namespace

struct XlsxWriter::Book {
    NewFile out;
    PrivateFolder privateFolder;
    const fs::path& folder = privateFolder.path;
    sys::Fd sheet; // the sheet's rows as they are deflated
    z_stream deflater{};
    bool deflating = false;
    std::string xml; // the rows not yet deflated
    std::string deflated; // what the deflater gave, not yet written
    std::uint64_t xmlSize = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<std::string> fields;
    std::vector<std::string> columns; // "A", "B", ...
    std::vector<std::size_t> widths;
    std::optional<std::size_t> idColumn;
    std::size_t row = 0;

    Book(fs::path target, const fs::path& records)
        : out(std::move(target), records),
          privateFolder(out.target()),
          sheet(::open((folder / "sheet").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (!sheet)
            failSystem("the sheet could not be made in " + folder.string(), errno);
    }
    ~Book()
    {
        if (deflating)
            deflateEnd(&deflater);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error(out.target().string() + ": cannot be written: " + why);
    }
    [[noreturn]] void failSystem(const std::string& what, int error) const
    {
        fail(what + ": " + std::generic_category().message(error));
    }

    void writeSheet(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(sheet.get(), bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                failSystem("the sheet could not be written in " + folder.string(), written < 0 ? errno : ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // The rows made so far go through the deflater to the sheet's file; with finish, the sheet's end.
    void deflateRows(bool finish)
    {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size()));
        xmlSize += xml.size();
        deflater.next_in = reinterpret_cast<Bytef*>(xml.data());
        deflater.avail_in = static_cast<uInt>(xml.size());
        const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            deflater.next_out = reinterpret_cast<Bytef*>(deflated.data());
            deflater.avail_out = static_cast<uInt>(deflated.size());
            result = deflate(&deflater, flush);
            if (result == Z_STREAM_ERROR)
                fail("the sheet could not be compressed");
            writeSheet(std::string_view(deflated.data(), deflated.size() - deflater.avail_out));
        } while (deflater.avail_out == 0 || (finish && result != Z_STREAM_END));
        xml.clear();
    }

    // A value as a cell of the row; refused values as NotForSpreadsheet, naming the field.
    void appendCell(std::size_t column, std::string_view value, const char* style)
    {
        xml += "<c r=\"";
        xml += columns[column];
        appendNumber(xml, row + 1);
        xml += style;
        const bool spaced = std::string_view(" \t\n\r").find(value.front()) != std::string_view::npos ||
            std::string_view(" \t\n\r").find(value.back()) != std::string_view::npos;
        // Spaces at either end are part of the value, which an XML reader would otherwise drop.
        xml += spaced ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
        std::size_t count = 0;
        switch (appendText(xml, value, count)) {
        case Refused::nul:
            throw NotForSpreadsheet("the field " + fields[column] +
                                    " holds a NUL character, which a spreadsheet cannot hold");
        case Refused::notUtf8:
            throw NotForSpreadsheet("the field " + fields[column] +
                                    " holds bytes that are not UTF-8 text, which a spreadsheet cannot hold");
        case Refused::nothing:
            break;
        }
        if (count > 32767)
            throw NotForSpreadsheet("the field " + fields[column] + " holds " + std::to_string(count) +
                                    " characters, more than the 32767 a spreadsheet's cell holds");
        xml += "</t></is></c>";
        widths[column] = std::max(widths[column], row == 0 ? count + count / 10 + 1 : count + 1);
    }

    // Everything before the rows, known only once they are all written: the sheet's extent and its
    // columns' widths.
    std::string sheetStart() const
    {
        std::string head(xmlDeclaration);
        head += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1";
        if (columns.size() > 1 || row > 0) {
            head += ':' + columns.back();
            appendNumber(head, row + 1);
        }
        head += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" "
                "topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>"
                "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        // Wide enough for the longest value, but an address of several lines does not push the rest
        // of the row out of sight.
        constexpr std::size_t widest = 60;
        if (!widths.empty()) {
            head += "<cols>";
            for (std::size_t i = 0; i < widths.size(); ++i) {
                const std::string column = std::to_string(i + 1);
                head += "<col min=\"" + column + "\" max=\"" + column + "\" width=\"" +
                    storedWidth(std::min(widths[i], widest)) + "\"" + (i == idColumn ? "" : " style=\"2\"") +
                    " customWidth=\"1\"/>";
            }
            head += "</cols>";
        }
        return head + "<sheetData>";
    }
};

XlsxWriter::XlsxWriter(fs::path target, const std::vector<std::string>& fields, const fs::path& records)
    : book_(std::make_unique<Book>(std::move(target), records))
{
    Book& b = *book_;
    if (deflateInit2(&b.deflater, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        b.fail("the sheet could not be compressed");
    b.deflating = true;
    b.deflated.resize(1 << 18);
    b.xml.reserve(1 << 19);

    b.fields = fields;
    b.widths.assign(fields.size(), 0);
    b.xml += "<row r=\"1\">";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        b.columns.push_back(columnName(i));
        if (db::sameName(fields[i], schema::idField))
            b.idColumn = i;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) {
            b.widths[i] = 1;
            continue;
        }
        try {
            b.appendCell(i, fields[i], "\" s=\"1");
        } catch (const NotForSpreadsheet&) {
            b.fail("the heading " + fields[i] + " could not be written");
        }
    }
    b.xml += "</row>";
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::writeRow(const std::vector<std::string>& values)
{
    Book& b = *book_;
    if (b.row == mostRows)
        throw NotForSpreadsheet("a spreadsheet holds at most " + std::to_string(mostRows) +
                                " rows besides its headings: export to CSV instead");
    ++b.row;
    // A refused value takes its row back out, so that a writer that goes on writes no half row.
    const std::size_t rowStart = b.xml.size();
    bool started = false;
    try {
        for (std::size_t i = 0; i < values.size() && i < b.fields.size(); ++i) {
            const std::string& value = values[i];
            if (value.empty())
                continue;
            if (!started) {
                b.xml += "<row r=\"";
                appendNumber(b.xml, b.row + 1);
                b.xml += "\">";
                started = true;
            }
            if (i == b.idColumn && exactNumber(value)) {
                // A number cell keeps the ID's digits as they are: fifteen at most, which a
                // spreadsheet's double holds exactly.
                b.xml += "<c r=\"";
                b.xml += b.columns[i];
                appendNumber(b.xml, b.row + 1);
                b.xml += "\"><v>";
                b.xml += value;
                b.xml += "</v></c>";
                b.widths[i] = std::max(b.widths[i], value.size() + 1);
            } else {
                // A string cell is text whatever it holds, and its text format keeps it so when the
                // user edits it.
                b.appendCell(i, value, "\" s=\"2");
            }
        }
    } catch (...) {
        b.xml.resize(rowStart);
        --b.row;
        throw;
    }
    if (started)
        b.xml += "</row>";
    if (b.xml.size() >= (1 << 18))
        b.deflateRows(false);
}

void XlsxWriter::commit()
{
    Book& b = *book_;
    b.xml += sheetEnd;
    b.deflateRows(true);
    deflateEnd(&b.deflater);
    b.deflating = false;

    // The part before the rows is deflated on its own and put before them: a deflate stream may be
    // made of pieces, each but the last ending on a byte with a sync flush.
    const std::string head = b.sheetStart();
    z_stream headDeflater{};
    if (deflateInit2(&headDeflater, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        b.fail("the sheet could not be compressed");
    std::string headDeflated(deflateBound(&headDeflater, head.size()) + 64, '\0');
    headDeflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    headDeflater.avail_in = static_cast<uInt>(head.size());
    headDeflater.next_out = reinterpret_cast<Bytef*>(headDeflated.data());
    headDeflater.avail_out = static_cast<uInt>(headDeflated.size());
    const int headResult = deflate(&headDeflater, Z_SYNC_FLUSH);
    headDeflated.resize(headDeflated.size() - headDeflater.avail_out);
    deflateEnd(&headDeflater);
    if (headResult != Z_OK || headDeflater.avail_in != 0)
        b.fail("the sheet could not be compressed");
    const std::uint64_t sheetSize = head.size() + b.xmlSize;
    const uLong sheetCrc =
        crc32_combine64(crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size())), b.crc,
                        static_cast<z_off64_t>(b.xmlSize));

    ZipOutput output{b.out.descriptor(), 0};
    zlib_filefunc64_def io{};
    io.zopen64_file = zipOpenOutput;
    io.zread_file = zipRead;
    io.zwrite_file = zipWrite;
    io.ztell64_file = zipTell;
    io.zseek64_file = zipSeek;
    io.zclose_file = zipCloseOutput;
    io.zerror_file = zipError;
    io.opaque = &output;
    // Closed on every path; what a failure leaves in the partial file goes with it.
    std::unique_ptr<void, int (*)(zipFile)> opened(
        zipOpen2_64(b.out.target().c_str(), APPEND_STATUS_CREATE, nullptr, &io),
        [](zipFile zip) { return zipClose(zip, nullptr); });
    zipFile zip = opened.get();
    if (!zip)
        b.out.cannotWrite();
    const zip_fileinfo info = entryInfo();
    bool written = true;
    const auto part = [&](const char* name, std::string_view text, bool declared) {
        const std::string whole = declared ? std::string(xmlDeclaration) + std::string(text) : std::string(text);
        written = written &&
            zipOpenNewFileInZip4_64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    0, 0, 0) == ZIP_OK &&
            zipWriteInFileInZip(zip, whole.data(), static_cast<unsigned>(whole.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
    };
    part("[Content_Types].xml", contentTypes, true);
    part("_rels/.rels", packageRelationships, true);
    part("xl/_rels/workbook.xml.rels", workbookRelationships, true);

    // The sheet, deflated already: its pieces as they are, then its size and checksum.
    const bool large = sheetSize >= 0xFFFFFFFFu;
    written = written &&
        zipOpenNewFileInZip4_64(zip, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                deflateLevel, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0,
                                large ? 1 : 0) == ZIP_OK &&
        zipWriteInFileInZip(zip, headDeflated.data(), static_cast<unsigned>(headDeflated.size())) == ZIP_OK;
    if (written) {
        if (::lseek(b.sheet.get(), 0, SEEK_SET) != 0)
            b.failSystem("the sheet could not be read back from " + b.folder.string(), errno);
        std::string block(1 << 18, '\0');
        for (;;) {
            const ssize_t got = ::read(b.sheet.get(), block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                b.failSystem("the sheet could not be read back from " + b.folder.string(), errno);
            if (got == 0)
                break;
            if (zipWriteInFileInZip(zip, block.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                written = false;
                break;
            }
        }
        written = written && zipCloseFileInZipRaw64(zip, sheetSize, sheetCrc) == ZIP_OK;
    }

    part("xl/workbook.xml", workbook, true);
    part("xl/theme/theme1.xml", theme, true);
    part("xl/styles.xml", styles, true);
    part("docProps/core.xml", coreProperties(), false);
    part("docProps/app.xml", appProperties, true);
    if (!written || zipClose(opened.release(), nullptr) != ZIP_OK || output.error != 0)
        b.out.cannotWrite();
    b.out.commit();
}

} // namespace store
