#include "gui/FoldedText.h"

#include <algorithm>
#include <cstring>

namespace folded {

namespace {

// The combining diacritical marks: the accents of the Latin, Greek and Cyrillic letters once
// spelled out. Other scripts' combining marks (the vowel signs of Devanagari, say) tell words
// apart and stay.
bool isAccent(char16_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

void lowerAscii(std::string::iterator begin, std::string::iterator end)
{
    for (auto c = begin; c != end; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    }
}

} // namespace

std::string fold(const QString& text)
{
    const QString spelledOut = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(spelledOut.size());
    for (const QChar c : spelledOut) {
        if (!isAccent(c.unicode()))
            bare += c;
    }
    return bare.toCaseFolded().toStdString();
}

std::string fold(std::string_view utf8)
{
    // Most values are plain ASCII, where folding is only the lower case: the bulk of a large
    // list folds at the speed of a copy.
    if (!isAscii(utf8))
        return fold(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    std::string lower(utf8);
    lowerAscii(lower.begin(), lower.end());
    return lower;
}

void Rows::reserve(std::size_t rows, std::size_t bytes)
{
    ends_.reserve(rows);
    text_.reserve(bytes);
}

void Rows::addValue(std::string_view utf8)
{
    if (isAscii(utf8)) {
        const std::size_t at = text_.size();
        text_.append(utf8);
        lowerAscii(text_.begin() + static_cast<std::ptrdiff_t>(at), text_.end());
    } else {
        text_ += fold(utf8);
    }
    text_ += '\0';
}

void Rows::endRow()
{
    ends_.push_back(text_.size());
}

void Rows::find(std::string_view needle, std::vector<std::uint8_t>& matched) const
{
    if (needle.empty())
        return;
    const char* const text = text_.data();
    std::size_t from = 0;
    std::size_t row = 0;
    while (from < text_.size()) {
        const void* hit = memmem(text + from, text_.size() - from, needle.data(), needle.size());
        if (!hit)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        row = static_cast<std::size_t>(
            std::upper_bound(ends_.begin() + static_cast<std::ptrdiff_t>(row), ends_.end(), at) - ends_.begin());
        matched[row] = 1;
        // One match is enough for a row.
        from = ends_[row];
        ++row;
    }
}

} // namespace folded
