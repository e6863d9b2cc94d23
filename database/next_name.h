#pragma once
// Setting the image number that the next new document gets, as an administrator does by hand:
// written only while no workstation has taken a number since the caller last read it.

#include <QtGlobal>
#include <optional>

namespace mdlDataAccess {

enum class CounterChange {
    Set,      // the counter now holds the new value
    Moved,    // another workstation moved the counter meanwhile; nothing was written
    Failed,   // the database could not be read or written (the error box was shown)
};

// In one transaction with the counter locked: reads the Options row's NextName into `current`
// and, when it still equals `expected`, writes `value` there (`current` then holds `value`,
// and so does dtvOptions.NextName). The connection is closed afterwards unless `keepOpen`.
CounterChange SetNextName(qint32 expected, qint32 value, qint32& current, bool keepOpen);

// The number the next new document gets while the Options row's counter holds `counter`, as
// GetNextImage takes it (without taking it): the larger of the counter and the highest stored
// image number + 1, moved past every number whose file already lies in DataDir. Nothing after
// the database box. The connection is closed afterwards.
std::optional<qint32> NextImageNumber(qint32 counter);

} // namespace mdlDataAccess
