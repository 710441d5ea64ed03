/*
 * Holds the coordinator pointer in one atomic, so lookups and swaps need no mutex.
 */
#include "platform/txcoordinator.h"

#include <atomic>

namespace {

std::atomic<NxTransactionCoordinator*> installedCoordinator{nullptr};

}  // namespace

NxTransactionCoordinator* txCoordinator() {
  return installedCoordinator.load(std::memory_order_acquire);
}

NxTransactionCoordinator* txSetCoordinator(NxTransactionCoordinator* coordinator) {
  // Release publishes the new object's prior setup to acquiring readers.
  return installedCoordinator.exchange(coordinator, std::memory_order_acq_rel);
}
