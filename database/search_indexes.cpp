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
        // [Image #] lets the count of a search's matches come from the index alone.
        {"Info Heat #", {"Heat #", "Image #"}},
        {"Info P/O #", {"P/O #", "Image #"}},
        {"Info Vend Name", {"Vend Name", "Entry Date", "Image #"}},
        {"Info Mfg Name", {"Mfg Name", "Entry Date", "Image #"}},
        {"Info Entry Date", {"Entry Date"}},
    };
    const QStringList have = catalog.indexes("Info");
    for (const auto& index : indexes)
        if (!have.contains(index.name))
            catalog.createIndex("Info", index.name, index.columns, false);
}

} // namespace mdlDataAccess
