#pragma once
// Rebuilding the embedded database file (CompactData, declared in mdl_quorva.h) and finishing a
// rebuild that was stopped.

namespace mdlQuorva {

// Finishes what a compaction that was stopped (killed, crashed) left: a database without its
// name gets it back from the rebuilt copy ("NDB") or else the previous file ("ODB"), whichever
// passes the integrity check first; a leftover rebuilt copy beside a database that has its name
// is removed unless another program holds it. Nothing is done for a server database. True when
// the database has its name afterwards (or is no embedded file); false after a box that says why.
// To be called before the database is first opened.
bool RepairCompaction();

} // namespace mdlQuorva
