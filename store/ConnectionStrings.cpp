#include "store/ConnectionStrings.h"

#include "db/DataSource.h"

namespace store {

std::string recordsFileName()
{
    return db::connectionAttribute(ConnectionStringNoPersist, "Data Source").value_or("");
}

std::filesystem::path recordsFilePath()
{
    return db::dataSourcePath(ConnectionStringNoPersist);
}

} // namespace store
