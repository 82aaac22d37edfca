// The list's text as finding compares it: letter case and accents set aside, so that "zoe"
// finds "Zoë" and "ZOE". Every value of every row is folded once, into one buffer, when the user
// starts to find; each keystroke is then a plain substring scan of that buffer.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folded {

// The text in UTF-8 with its letters case-folded and without their accents, compatibility forms
// spelled out (NFKD: "ﬁ" is "fi").
std::string fold(const QString& text);
// The same for UTF-8 text; bytes that are not UTF-8 fold as replacement characters.
std::string fold(std::string_view utf8);

// Folded rows, each a run of values.
class Rows {
public:
    void reserve(std::size_t rows, std::size_t bytes);
    void addValue(std::string_view utf8);
    void endRow();
    std::size_t rowCount() const { return ends_.size(); }

    // Sets matched[row] for each row with a value that holds the folded needle (not empty); the
    // other entries are left as they are.
    void find(std::string_view needle, std::vector<std::uint8_t>& matched) const;

private:
    // Each value ends with a NUL, which no needle holds, so that no match runs from one field
    // into the next.
    std::string text_;
    std::vector<std::size_t> ends_;
};

} // namespace folded
