// Makes a records file ready for the program: the folder, the file and the three tables, each
// only when it is missing. An existing file keeps every row it has.
#pragma once

#include <filesystem>

namespace store {

void createRecordsFile(const std::filesystem::path& file);

} // namespace store
