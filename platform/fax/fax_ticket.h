#pragma once
// The ticket of a job in a register folder: the send values and the job's state as JSON.
// Internal to the fax layer.

#include "platform/fax/fax_types.h"

#include <optional>

namespace fax::detail {

// Writes the ticket through a temporary sibling; false when it cannot be written.
bool writeTicket(const QString& path, const FaxItem& item);
// The ticket read back; std::nullopt for a missing or damaged one.
std::optional<FaxItem> readTicket(const QString& path);
// True for a job name the layer made: letters, digits and "-" only (never a path).
bool isJobName(const QString& id);
// A new job name, unique in this process and ordered by time.
QString newJobName();

} // namespace fax::detail
