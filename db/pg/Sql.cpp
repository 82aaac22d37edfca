/*
 * Rewrites one SQL statement written for SQLite into the server's form in a single left-to-right
 * scan. Quoted text is copied untouched, comments are dropped, ?-markers become $-markers, and
 * each name found in the Spellings map is written quoted in its kept spelling. Along the way
 * sawName fills the returned Translated with the first word as verb, the table after INTO for an
 * INSERT, and whether RETURNING appears.
 */
#include "db/pg/Sql.h"

#include "db/Error.h"

#include <cctype>

namespace db::pg {

namespace {

// Bytes at or above 0x80 count as letters, so every byte of a UTF-8 name stays in one name.
bool startsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool inName(char c)
{
    return startsName(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

// Each embedded double quote is doubled, so a"b becomes "a""b".
std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

} // namespace

// Only ASCII A–Z change, independent of locale, so every lookup key folds the same way as the
// map's keys.
std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Translated translate(std::string_view sql, const Spellings& names)
{
    Translated out;
    std::string& text = out.sql;
    text.reserve(sql.size() + 16);
    // Names seen so far, lower-cased, for the statement's shape (INSERT INTO x, RETURNING).
    int words = 0;
    bool afterInto = false;
    bool ended = false;
    std::size_t i = 0;
    // The pointer refers into names and is valid only while that map lives unchanged.
    const auto spelled = [&](std::string_view name) -> const std::string* {
        const auto found = names.find(folded(name));
        return found == names.end() ? nullptr : &found->second;
    };
    const auto sawName = [&](std::string_view name, const std::string* spelling) {
        const std::string lower = folded(name);
        // Only names reach here, plain or quoted, so a leading number or marker never becomes the
        // verb.
        if (words++ == 0)
            out.verb = lower;
        // Only the name right after INTO is taken: for "INSERT INTO student" insertInto is the
        // kept spelling, or the name as written when it is not one of the records'.
        if (afterInto) {
            afterInto = false;
            if (out.verb == "insert")
                out.insertInto = spelling ? *spelling : std::string(name);
        }
        if (lower == "into")
            afterInto = true;
        if (lower == "returning")
            out.returns = true;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (ended) {
            if (!std::isspace(static_cast<unsigned char>(c)) && c != ';')
                throw Error(ErrorKind::Misuse, "only one statement may run at a time");
            ++i;
            continue;
        }
        if (c == '\'') {
            // Text in quotes, its doubled quotes included, exactly as written.
            std::size_t end = i + 1;
            // An unclosed quote runs to the end; the copy is clamped by substr and i passes
            // sql.size(), ending the loop.
            while (end < sql.size()) {
                if (sql[end] == '\'') {
                    if (end + 1 < sql.size() && sql[end + 1] == '\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            text.append(sql.substr(i, end + 1 - i));
            i = end + 1;
        } else if (c == '"') {
            std::string name;
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == '"') {
                    if (end + 1 < sql.size() && sql[end + 1] == '"') {
                        name += '"';
                        end += 2;
                        continue;
                    }
                    break;
                }
                name += sql[end++];
            }
            const std::string* spelling = spelled(name);
            // A quoted name that is not one of the records' is copied as written, its quotes
            // included.
            text += spelling ? quoted(*spelling) : std::string(sql.substr(i, end + 1 - i));
            sawName(name, spelling);
            i = end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            // The newline itself is left for the next pass, which copies it.
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            text += ' ';
        } else if (c == '?') {
            std::size_t end = i + 1;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
                ++end;
            int number = 0;
            if (end > i + 1) {
                for (std::size_t d = i + 1; d < end; ++d) {
                    number = number * 10 + (sql[d] - '0');
                    // Checked after each digit, so the sum cannot overflow: ?40000 is refused at
                    // its fifth digit.
                    if (number > 32766)
                        throw Error(ErrorKind::Misuse, "too many values for one statement");
                }
            } else {
                // As SQLite numbers a bare marker: one past the highest so far.
                number = out.parameters + 1;
            }
            // Both ?0 and ?00 end up here.
            if (number == 0)
                throw Error(ErrorKind::Misuse, "a value's marker is numbered from 1");
            if (number > out.parameters)
                out.parameters = number;
            text += '$' + std::to_string(number);
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number, its exponent's letters with it (1e5 names nothing).
            std::size_t end = i;
            // Letters and dots are taken with the digits, so in 1e5 or 1.5 no part is read as a
            // name.
            while (end < sql.size() && (inName(sql[end]) || sql[end] == '.'))
                ++end;
            text.append(sql.substr(i, end - i));
            i = end;
        } else if (startsName(c)) {
            std::size_t end = i;
            while (end < sql.size() && inName(sql[end]))
                ++end;
            const std::string_view name = sql.substr(i, end - i);
            // SQLite's temporary schema is the server's pg_temp.
            if (folded(name) == "temp" && end < sql.size() && sql[end] == '.') {
                text += "pg_temp";
                sawName(name, nullptr);
            } else {
                // A bare name the server folds to its spelling is left as it is: quoting it would
                // only make a function's or a keyword's name that happens to be a field's a field.
                const std::string* spelling = spelled(name);
                // Only a spelling that is not all lower case is quoted: Teacher becomes "Teacher",
                // while student stays bare.
                text += spelling && folded(*spelling) != *spelling ? quoted(*spelling) : std::string(name);
                sawName(name, spelling);
            }
            i = end;
        } else if (c == ';') {
            // From here on, every later character is only checked, never copied.
            ended = true;
            ++i;
        } else {
            text += c;
            ++i;
        }
    }
    return out;
}

} // namespace db::pg
