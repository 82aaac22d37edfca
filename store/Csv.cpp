/*
 * Writes and reads the program's CSV files. CsvWriter collects quoted lines in a pending buffer,
 * with formula-like texts guarded, and hands the buffer to a NewFile or a stream once it holds 64
 * KiB or at commit. CsvParser feeds libcsv one line at a time so that records and errors carry
 * line numbers. Its State catches any exception thrown in the callbacks and rethrows it once the
 * parser returns. CsvFile parses 64 KiB blocks and hands out the records one by one.
 */
#include "store/Csv.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

// Texts a spreadsheet would run as a formula, and the apostrophe that keeps them text.
bool needsGuard(std::string_view text)
{
    // The apostrophe is guarded too, so a text that already starts with one still has it after the
    // import takes one off.
    return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

// Takes the leading run of ASCII digits off text and tells whether there was at least one: "12e3"
// leaves "e3" and gives true, while "e3" is left as it is and gives false.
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
    // The sign may only be a minus, and digits must come before any point, so "+5" and ".5" are
    // guarded. Tracing "-1e-300": the minus goes, "1" is taken, then "e", "-" and "300" are taken,
    // and nothing is left, so it is a number.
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
    // csv_write quotes the field and doubles each quote in it, so 2n+2 bytes always suffice: `a"b`
    // becomes `"a""b"`, 6 of the 8 bytes reserved. The line is then cut back to the length
    // csv_write reports.
    line.resize(at + text.size() * 2 + 2);
    line.resize(at + csv_write(line.data() + at, text.size() * 2 + 2, text.data(), text.size()));
}

} // namespace

CsvWriter::CsvWriter(fs::path target, const std::vector<std::string>& fields) : file_(std::in_place, std::move(target))
{
    header(fields);
}

CsvWriter::CsvWriter(fs::path target, const std::vector<std::string>& fields, const fs::path& records)
    : file_(std::in_place, std::move(target), records)
{
    header(fields);
}

CsvWriter::CsvWriter(std::FILE* stream, std::string name, const std::vector<std::string>& fields)
    : stream_(stream), streamName_(std::move(name))
{
    header(fields);
}

void CsvWriter::header(const std::vector<std::string>& fields)
{
    // The byte order mark starts the buffer, so it goes out with the first flush.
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
    // Rows gather until pending_ holds 64 KiB, so a stream also receives them in batches rather
    // than one at a time.
    flush(1 << 16);
}

void CsvWriter::flush(std::size_t atLeast)
{
    if (pending_.size() < atLeast)
        return;
    if (file_)
        file_->write(pending_);
    else if (std::fwrite(pending_.data(), 1, pending_.size(), stream_) != pending_.size())
        throw std::runtime_error(streamName_ + ": cannot be written: " + std::strerror(errno));
    pending_.clear();
}

void CsvWriter::commit()
{
    // Everything still pending is written before the file is committed or the stream is flushed.
    flush(0);
    if (file_)
        file_->commit();
    else if (std::fflush(stream_) != 0)
        throw std::runtime_error(streamName_ + ": cannot be written: " + std::strerror(errno));
}

// The parser's state, which its callbacks fill. They are called from libcsv's C code, so nothing
// may leave them: what cannot be done there is kept and raised once the parser returns.
struct CsvParser::State {
    csv_parser parser{};
    std::vector<CsvRecord>* done = nullptr;
    std::vector<std::string> fields;
    std::size_t line = 1;
    // Taken from line when a record's first field arrives, and used both for that record and for
    // the unclosed-quote error.
    std::size_t recordLine = 1;
    bool inRecord = false;
    // The first exception a callback caught; any later ones are dropped.
    std::exception_ptr failure;

    static void onField(void* data, std::size_t size, void* out) noexcept
    {
        auto& s = *static_cast<State*>(out);
        try {
            if (!s.inRecord) {
                s.inRecord = true;
                s.recordLine = s.line;
            }
            s.fields.emplace_back(static_cast<const char*>(data), size);
        } catch (...) {
            if (!s.failure)
                s.failure = std::current_exception();
        }
    }
    static void onRecord(int, void* out) noexcept
    {
        auto& s = *static_cast<State*>(out);
        try {
            s.done->push_back({s.recordLine, std::move(s.fields)});
        } catch (...) {
            if (!s.failure)
                s.failure = std::current_exception();
        }
        // Cleared even after a failed push, so the next record starts empty.
        s.fields.clear();
        s.inRecord = false;
    }
    void raise()
    {
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

CsvParser::CsvParser(char delimiter) : state_(std::make_unique<State>())
{
    // CSV_STRICT makes a stray quote an error; CSV_STRICT_FINI makes csv_fini fail when a quoted
    // field is left open.
    csv_init(&state_->parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_delim(&state_->parser, static_cast<unsigned char>(delimiter));
    // No character is space to be trimmed: unquoted fields keep their spaces.
    csv_set_space_func(&state_->parser, [](unsigned char) noexcept { return 0; });
    csv_set_blk_size(&state_->parser, 1 << 16);
}

CsvParser::~CsvParser()
{
    csv_free(&state_->parser);
}

void CsvParser::read(std::string_view text, std::vector<CsvRecord>& done)
{
    State& s = *state_;
    s.done = &done;
    // A line at a time, so that an error and each record are told with their line.
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        // end includes the newline, so each call parses one line; if csv_parse takes fewer bytes
        // than that, it stopped on an error.
        if (csv_parse(&s.parser, text.data(), end, &State::onField, &State::onRecord, &s) != end)
            throw std::runtime_error("line " + std::to_string(s.line) + ": not CSV (" +
                                     csv_strerror(csv_error(&s.parser)) + ")");
        s.raise();
        text.remove_prefix(end);
        // A piece that ends mid-line leaves line unchanged, so CsvFile's next block keeps counting
        // from the same line.
        if (newline != std::string_view::npos)
            ++s.line;
    }
}

void CsvParser::finish(std::vector<CsvRecord>& done)
{
    State& s = *state_;
    s.done = &done;
    // csv_fini hands over a last record that has no closing newline.
    if (csv_fini(&s.parser, &State::onField, &State::onRecord, &s) != 0)
        throw std::runtime_error("line " + std::to_string(s.recordLine) + ": a quoted field is never closed");
    s.raise();
}

std::vector<CsvRecord> parseCsv(std::string_view text)
{
    std::vector<CsvRecord> records;
    CsvParser parser;
    parser.read(text, records);
    parser.finish(records);
    return records;
}

CsvFile::CsvFile(const fs::path& file, char delimiter)
    : name_(file.string()), in_(std::fopen(file.c_str(), "rb")), owned_(true), parser_(delimiter)
{
    if (!in_)
        throw std::runtime_error(name_ + ": cannot be read");
}

CsvFile::CsvFile(std::FILE* stream, std::string name, char delimiter)
    : name_(std::move(name)), in_(stream), owned_(false), parser_(delimiter)
{
}

CsvFile::~CsvFile()
{
    if (owned_)
        std::fclose(in_);
}

const CsvRecord* CsvFile::next()
{
    constexpr std::size_t blockSize = 1 << 16;
    // A block may complete no record, for example when a quoted field spans the whole block, so
    // blocks are read until one completes a record or the file ends.
    while (taken_ == ready_.size()) {
        if (ended_)
            return nullptr;
        ready_.clear();
        taken_ = 0;
        block_.resize(blockSize);
        const std::size_t got = std::fread(block_.data(), 1, blockSize, in_);
        // A short read with no stream error is the end of the file, even a read of 0 bytes.
        if (got < blockSize && std::ferror(in_))
            throw std::runtime_error(name_ + ": cannot be read");
        std::string_view text(block_.data(), got);
        // The byte order mark a spreadsheet (and the export) puts before the text.
        if (!started_) {
            started_ = true;
            if (text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
        }
        parser_.read(text, ready_);
        if (got < blockSize) {
            parser_.finish(ready_);
            ended_ = true;
        }
    }
    // The next call may clear ready_, so the pointer holds only until then.
    return &ready_[taken_++];
}

} // namespace store
