// The open connections of the HTTP server and what each is doing, so that a
// full server makes room for a new client instead of turning it away. A
// connection either awaits a request (silent since it was accepted, idle
// after a reply, or still sending its header, however slowly) or is in a
// request (its header has arrived: the body is read, the handler runs, the
// reply is written). When the cap is reached, the connection that has
// awaited a request the longest gives up its place to the newcomer; one in
// a request is never chosen, and when every connection is in a request the
// newcomer is refused. The registry only decides: closing the chosen
// connection is left to the connection. Thread-safe; Admit and TakeAwaiting
// may throw std::bad_alloc, nothing else throws.

#ifndef TOVRIK_SERVER_CONNECTION_REGISTRY_H_
#define TOVRIK_SERVER_CONNECTION_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tovrik::server {

// A connection that the registry may ask to make way.
class Evictable {
 public:
  virtual ~Evictable() = default;
  // Closes the connection soon; callable from any thread.
  virtual void Evict() noexcept = 0;
};

class ConnectionRegistry {
 public:
  using Id = uint64_t;  // 0 names no connection

  explicit ConnectionRegistry(size_t cap) : cap_(cap) {}

  struct [[nodiscard]] Admission {
    Id id = 0;  // 0: refused, every place is taken by a request
    std::shared_ptr<Evictable> evicted;  // gave up its place; to be evicted
  };
  // Takes `connection` in, awaiting its first request, making room when the
  // cap is reached.
  Admission Admit(std::weak_ptr<Evictable> connection);

  // The connection awaits its next request from now on.
  void AwaitingRequest(Id id) noexcept;
  // Its request header has arrived. False when it has already given up its
  // place: it must close.
  [[nodiscard]] bool InRequest(Id id) noexcept;
  void Remove(Id id) noexcept;
  // Every connection that awaits a request, each of which gives up its
  // place (a stop closes them; those in a request finish).
  std::vector<std::shared_ptr<Evictable>> TakeAwaiting();

  size_t size() const;

 private:
  struct Entry {
    std::weak_ptr<Evictable> connection;
    uint64_t awaiting_since = 0;  // order of entering the wait; 0 in a request
  };

  const size_t cap_;
  mutable std::mutex mu_;
  std::unordered_map<Id, Entry> entries_;  // guarded by mu_
  Id next_id_ = 1;                         // guarded by mu_
  uint64_t next_since_ = 1;                // guarded by mu_
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_CONNECTION_REGISTRY_H_
