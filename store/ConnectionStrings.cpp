#include "store/ConnectionStrings.h"

#include "db/DataSource.h"

namespace store {

std::filesystem::path recordsFilePath()
{
    return db::dataSourcePath(ConnectionStringNoPersist);
}

} // namespace store
