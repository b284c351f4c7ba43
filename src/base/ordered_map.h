// A map that remembers the order in which its keys were first added. Setting
// an existing key replaces its value in place, so the key keeps its first
// position. Keys compare exactly (ordinal). Used for the settings table, the
// profile table and the environment-variable maps, whose order is visible in
// output. Not thread-safe: owners synchronise access themselves.

#ifndef TOVRIK_BASE_ORDERED_MAP_H_
#define TOVRIK_BASE_ORDERED_MAP_H_

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrik {

template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  // Inserts `key` at the end, or replaces the value of an existing key.
  void Set(std::string key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
  }

  // The value under `key`, or nullptr.
  const V* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V* Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  bool Contains(const std::string& key) const { return index_.count(key) > 0; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Entries in first-insertion order.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace tovrik

#endif  // TOVRIK_BASE_ORDERED_MAP_H_
