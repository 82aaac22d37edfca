#include "store/Xlsx.h"

#include "db/Names.h"
#include "store/Schema.h"
#include "sys/Fd.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

// Characters, not bytes: a column of names in Devanagari is as wide as one in Latin letters.
std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An ID a spreadsheet holds exactly as a number: up to fifteen digits, no leading zero.
bool exactNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 15 && text.front() != '0' &&
        text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A private folder beside the target for the workbook as libxlsxwriter writes it (by name, with
// its own temporary files): on the target's disk, which has room for the export, and where no
// other account can look in or plant a link.
fs::path privateFolder(const fs::path& target)
{
    const fs::path folder = fs::absolute(target).parent_path();
    std::string name = (folder / ".kestran-xlsx-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error(target.string() + ": cannot be written: no room for the workbook in " +
                                 folder.string() + ": " + std::generic_category().message(errno));
    return name;
}

} // namespace

struct XlsxWriter::Book {
    NewFile out;
    fs::path folder;
    std::string folderName; // libxlsxwriter's options take a char*
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    std::vector<std::string> fields;
    std::vector<std::size_t> widths;
    std::optional<std::size_t> idColumn;
    lxw_row_t row = 0;

    Book(fs::path target, const fs::path& records)
        : out(std::move(target), records), folder(privateFolder(out.target()))
    {
    }
    ~Book()
    {
        // A workbook never closed is let go of without being written.
        if (workbook)
            lxw_workbook_free(workbook);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error(out.target().string() + ": cannot be written: " + why);
    }
};

XlsxWriter::XlsxWriter(fs::path target, const std::vector<std::string>& fields, const fs::path& records)
    : book_(std::make_unique<Book>(std::move(target), records))
{
    Book& b = *book_;
    b.folderName = b.folder.string();
    lxw_workbook_options options{};
    // Each row goes to the sheet's file as it is written: memory stays flat whatever the rows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = b.folderName.data();
    // A sheet of a million long rows is past the 4 GB a zip holds without it.
    options.use_zip64 = LXW_TRUE;
    b.workbook = workbook_new_opt((b.folder / "book.xlsx").c_str(), &options);
    if (!b.workbook || !(b.sheet = workbook_add_worksheet(b.workbook, nullptr)))
        b.fail("the workbook could not be started");
    b.text = workbook_add_format(b.workbook);
    format_set_num_format(b.text, "@");
    lxw_format* bold = workbook_add_format(b.workbook);
    format_set_bold(bold);

    b.fields = fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (db::sameName(fields[i], schema::idField))
            b.idColumn = i;
        // A bold heading is about a tenth wider than its characters.
        b.widths.push_back(characters(fields[i]) + characters(fields[i]) / 10 + 1);
        if (worksheet_write_string(b.sheet, 0, static_cast<lxw_col_t>(i), fields[i].c_str(), bold) != LXW_NO_ERROR)
            b.fail("the heading " + fields[i] + " could not be written");
    }
    worksheet_freeze_panes(b.sheet, 1, 0);
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::writeRow(const std::vector<std::string>& values)
{
    Book& b = *book_;
    if (b.row == mostRows)
        throw NotForSpreadsheet("a spreadsheet holds at most " + std::to_string(mostRows) +
                                " rows besides its headings: export to CSV instead");
    ++b.row;
    for (std::size_t i = 0; i < values.size() && i < b.fields.size(); ++i) {
        const std::string& value = values[i];
        if (value.empty())
            continue;
        const auto column = static_cast<lxw_col_t>(i);
        lxw_error written = LXW_NO_ERROR;
        if (i == b.idColumn && exactNumber(value)) {
            written = worksheet_write_number(b.sheet, b.row, column, std::stod(value), nullptr);
        } else {
            if (value.find('\0') != std::string::npos)
                throw NotForSpreadsheet("the field " + b.fields[i] +
                                        " holds a NUL character, which a spreadsheet cannot hold");
            // A string cell is text whatever it holds; its column's format keeps it so when edited.
            written = worksheet_write_string(b.sheet, b.row, column, value.c_str(), nullptr);
        }
        if (written == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw NotForSpreadsheet("the field " + b.fields[i] + " holds " + std::to_string(characters(value)) +
                                    " characters, more than the 32767 a spreadsheet's cell holds");
        if (written != LXW_NO_ERROR)
            b.fail(lxw_strerror(written));
        b.widths[i] = std::max(b.widths[i], characters(value) + 1);
    }
}

void XlsxWriter::commit()
{
    Book& b = *book_;
    // Wide enough for the longest value, but an address of several lines does not push the rest
    // of the row out of sight.
    constexpr std::size_t widest = 60;
    for (std::size_t i = 0; i < b.widths.size(); ++i)
        worksheet_set_column(b.sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                             static_cast<double>(std::min(b.widths[i], widest)), i == b.idColumn ? nullptr : b.text);
    const lxw_error closed = workbook_close(std::exchange(b.workbook, nullptr));
    if (closed != LXW_NO_ERROR)
        b.fail(lxw_strerror(closed));

    const sys::Fd in(::open((b.folder / "book.xlsx").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in)
        b.out.cannotWrite();
    std::string block(1 << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(in.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            b.out.cannotWrite();
        if (got == 0)
            break;
        b.out.write(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    b.out.commit();
}

} // namespace store
