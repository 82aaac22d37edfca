/*
 * Finds the records file's name and its path on this machine through the database layer, each from
 * the no-persist connection string.
 */
#include "store/ConnectionStrings.h"

#include "db/DataSource.h"

namespace store {

std::string recordsFileName()
{
    return db::dataSourceName(ConnectionStringNoPersist);
}

std::filesystem::path recordsFilePath()
{
    return db::dataSourcePath(ConnectionStringNoPersist);
}

} // namespace store
