// ID entries: what names a row, and what never can.
#include "store/Ids.h"

#include <gtest/gtest.h>

namespace {

TEST(IdEntry, NamesARowOnlyByANonZeroWholeNumberWithSpacesAtMostAroundIt)
{
    // Accepted: an optional single sign, digits with any leading zeros, and plain spaces only
    // around them. Rejected: zero in any spelling, values past the int64 range
    // (9223372036854775808 is INT64_MAX + 1), tabs, newlines, CR, a no-break space and anything
    // else.
    struct Case {
        const char* entry;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"007", 7},
        {"-5", -5},
        {"+5", 5},
        {"  +5  ", 5},
        {"0", std::nullopt},
        {"-0", std::nullopt},
        {"000", std::nullopt},
        {"32768", 32768},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"1 2", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"+ 5", std::nullopt},
        {"- 5", std::nullopt},
        {"\t5", std::nullopt},
        {"5\n", std::nullopt},
        {"\n5 ", std::nullopt},
        {"5\r", std::nullopt},
        {"\xc2\xa0"
         "5",
         std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
        {"12; DROP TABLE student", std::nullopt},
    };
    // The entry is printed in quotes on failure, so cases that differ only by white space can be
    // told apart.
    for (const Case& c : cases)
        EXPECT_EQ(store::parseId(c.entry), c.id) << '"' << c.entry << '"';
}

} // namespace
