#include "server/connection_registry.h"

namespace tovrik::server {

ConnectionRegistry::Admission ConnectionRegistry::Admit(
    std::weak_ptr<Evictable> connection) {
  std::lock_guard<std::mutex> lock(mu_);
  Admission admission;
  if (entries_.size() >= cap_) {
    // At most cap_ entries: a scan costs less than keeping an order.
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const uint64_t since = it->second.awaiting_since;
      if (since != 0 &&
          (oldest == entries_.end() || since < oldest->second.awaiting_since)) {
        oldest = it;
      }
    }
    if (oldest == entries_.end()) return admission;
    admission.evicted =
        oldest->second.connection.lock();  // null: ending anyway
    entries_.erase(oldest);
  }
  admission.id = next_id_++;
  entries_.emplace(admission.id, Entry{std::move(connection), next_since_++});
  return admission;
}

void ConnectionRegistry::AwaitingRequest(Id id) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) it->second.awaiting_since = next_since_++;
}

bool ConnectionRegistry::InRequest(Id id) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.awaiting_since = 0;
  return true;
}

void ConnectionRegistry::Remove(Id id) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.erase(id);
}

std::vector<std::shared_ptr<Evictable>> ConnectionRegistry::TakeAwaiting() {
  std::vector<std::shared_ptr<Evictable>> taken;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.awaiting_since == 0) {
      ++it;
      continue;
    }
    if (auto c = it->second.connection.lock()) taken.push_back(std::move(c));
    it = entries_.erase(it);
  }
  return taken;
}

size_t ConnectionRegistry::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

}  // namespace tovrik::server
