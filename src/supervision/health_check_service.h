// HealthCheckService builds the two health snapshots on request: the
// manager's own process and machine (from platform/process_figures.h, read
// afresh each time), and the process registry with a live pattern check per
// entry that has a kill pattern (all against one look at the process table,
// taken for the snapshot). It changes nothing. Neither operation fails to its
// caller: an error ends the snapshot where it happened, is logged at Error
// under "HealthCheckService", and the record comes back as far as it was
// filled. Keeps no state; both operations may run on any thread at once. The
// registry entries are read field by field without a lock, so a row may mix
// values from before and after a guardian check made at the same moment.

#ifndef TOVRIK_SUPERVISION_HEALTH_CHECK_SERVICE_H_
#define TOVRIK_SUPERVISION_HEALTH_CHECK_SERVICE_H_

#include <cstdint>

#include "supervision/health_metrics.h"

namespace tovrik::HealthCheckService {

// The manager's process and machine, filled in declaration order.
SystemMetrics GetSystemMetrics() noexcept;

// One row per registry entry, then the counts over the finished rows.
ProcessMetrics GetProcessMetrics() noexcept;

// bytes / 1048576 with the remainder dropped.
int64_t ToMegabytes(int64_t bytes);

// now - start in seconds with fractions, counted in whole 100 ns units.
double SecondsBetween(MetricsTime start, MetricsTime now);

}  // namespace tovrik::HealthCheckService

#endif  // TOVRIK_SUPERVISION_HEALTH_CHECK_SERVICE_H_
