// The search indexes of the Info table.

#include "database/search_indexes.h"
#include "database/catalog.h"

namespace mdlDataAccess {

void CreateSearchIndexes(Catalog& catalog)
{
    static const struct {
        const char* name;
        QStringList columns;
    } indexes[] = {
        {"Info Heat #", {"Heat #"}},
        {"Info P/O #", {"P/O #"}},
        {"Info Vend Name", {"Vend Name", "Entry Date"}},
        {"Info Mfg Name", {"Mfg Name", "Entry Date"}},
        {"Info Entry Date", {"Entry Date"}},
    };
    const QStringList have = catalog.indexes("Info");
    for (const auto& index : indexes)
        if (!have.contains(index.name))
            catalog.createIndex("Info", index.name, index.columns, false);
}

} // namespace mdlDataAccess
