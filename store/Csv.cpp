#include "store/Csv.h"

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

bool digits(std::string_view& text)
{
    const std::size_t count = text.find_first_not_of("0123456789");
    const std::size_t taken = count == std::string_view::npos ? text.size() : count;
    text.remove_prefix(taken);
    return taken > 0;
}

// -12, 3.0, -1e-300: what a spreadsheet reads as a number and never runs.
bool isNumber(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    if (!digits(text))
        return false;
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        if (!digits(text))
            return false;
    }
    if (text.starts_with('e') || text.starts_with('E')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+'))
            text.remove_prefix(1);
        if (!digits(text))
            return false;
    }
    return text.empty();
}

void appendField(std::string& line, bool first, std::string_view text)
{
    if (!first)
        line += ',';
    const std::size_t at = line.size();
    line.resize(at + text.size() * 2 + 2);
    line.resize(at + csv_write(line.data() + at, text.size() * 2 + 2, text.data(), text.size()));
}

} // namespace

CsvWriter::CsvWriter(fs::path target, const std::vector<std::string>& fields) : file_(std::move(target))
{
    header(fields);
}

CsvWriter::CsvWriter(fs::path target, const std::vector<std::string>& fields, const fs::path& records)
    : file_(std::move(target), records)
{
    header(fields);
}

void CsvWriter::header(const std::vector<std::string>& fields)
{
    pending_ = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < fields.size(); ++i)
        appendField(pending_, i == 0, fields[i]);
    pending_ += "\r\n";
}

void CsvWriter::writeRow(const std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (needsGuard(values[i]) && !isNumber(values[i])) {
            guarded_.assign(1, '\'').append(values[i]);
            appendField(pending_, i == 0, guarded_);
        } else {
            appendField(pending_, i == 0, values[i]);
        }
    }
    pending_ += "\r\n";
    flush(1 << 16);
}

void CsvWriter::flush(std::size_t atLeast)
{
    if (pending_.size() < atLeast)
        return;
    file_.write(pending_);
    pending_.clear();
}

void CsvWriter::commit()
{
    flush(0);
    file_.commit();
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
