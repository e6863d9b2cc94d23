#pragma once
// The indexes that searches of the Info table use, beyond its key (which begins with [Part #])
// and its [Image #] index.

namespace mdlDataAccess {

class Catalog;

// Creates those of the indexes that the Info table lacks: [Heat #]; [P/O #]; [Vend Name] with
// [Entry Date]; [Mfg Name] with [Entry Date] (each followed by [Image #]); [Entry Date]
// (newest-first listings). Runs inside the caller's transaction on `catalog`; throws the DbError.
void CreateSearchIndexes(Catalog& catalog);

} // namespace mdlDataAccess
