#include "store/Csv.h"

#include "db/Names.h"

#include <csv.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace store {

namespace {

// Texts a spreadsheet would run as a formula, and the apostrophe that keeps them text.
bool needsGuard(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

void appendField(std::string& line, std::string_view text)
{
    if (!line.empty())
        line += ',';
    const std::size_t at = line.size();
    line.resize(at + text.size() * 2 + 2);
    line.resize(at + csv_write(line.data() + at, text.size() * 2 + 2, text.data(), text.size()));
}

} // namespace

CsvWriter::CsvWriter(fs::path target, const std::vector<std::string>& fields)
    : target_(std::move(target)), partial_(target_.string() + ".partial")
{
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw std::runtime_error(target_.string() + ": cannot be written");
    for (const std::string& field : fields) {
        guarded_.push_back(!db::sameName(field, "ID"));
        appendField(line_, field);
    }
    out_ << "\xEF\xBB\xBF" << line_ << "\r\n";
}

CsvWriter::~CsvWriter()
{
    if (committed_)
        return;
    out_.close();
    std::error_code ignored;
    fs::remove(partial_, ignored);
}

void CsvWriter::writeRow(const std::vector<std::string>& values)
{
    line_.clear();
    std::string guarded;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i < guarded_.size() && guarded_[i] && needsGuard(values[i])) {
            guarded = '\'' + values[i];
            appendField(line_, guarded);
        } else {
            appendField(line_, values[i]);
        }
    }
    line_ += "\r\n";
    out_ << line_;
}

void CsvWriter::commit()
{
    out_.flush();
    if (!out_)
        cannotWrite();
    out_.close();
    if (!out_)
        cannotWrite();
    std::error_code error;
    fs::rename(partial_, target_, error);
    if (error)
        cannotWrite();
    committed_ = true;
}

void CsvWriter::cannotWrite() const
{
    throw std::runtime_error(target_.string() + ": cannot be written");
}

std::vector<CsvRecord> parseCsv(std::string_view text)
{
    struct State {
        std::vector<CsvRecord> records;
        std::vector<std::string> fields;
        std::size_t line = 1;
        std::size_t recordLine = 1;
        bool inRecord = false;
    } state;
    const auto onField = [](void* data, std::size_t size, void* out) {
        auto& s = *static_cast<State*>(out);
        if (!s.inRecord) {
            s.inRecord = true;
            s.recordLine = s.line;
        }
        s.fields.emplace_back(static_cast<const char*>(data), size);
    };
    const auto onRecord = [](int, void* out) {
        auto& s = *static_cast<State*>(out);
        s.records.push_back({s.recordLine, std::move(s.fields)});
        s.fields.clear();
        s.inRecord = false;
    };
    csv_parser parser{};
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, [](unsigned char) { return 0; });
    csv_set_blk_size(&parser, 1 << 16);
    const std::unique_ptr<csv_parser, decltype(&csv_free)> owner(&parser, &csv_free);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        if (csv_parse(&parser, text.data(), end, onField, onRecord, &state) != end)
            throw std::runtime_error("line " + std::to_string(state.line) + ": not CSV (" +
                                     csv_strerror(csv_error(&parser)) + ")");
        text.remove_prefix(end);
        ++state.line;
    }
    if (csv_fini(&parser, onField, onRecord, &state) != 0)
        throw std::runtime_error("line " + std::to_string(state.recordLine) + ": a quoted field is never closed");
    return state.records;
}

} // namespace store
