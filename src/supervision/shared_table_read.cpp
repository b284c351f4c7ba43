#include "supervision/shared_table_read.h"

#include <cassert>
#include <exception>
#include <new>

namespace tovrik {

SharedTableRead::Table SharedTableRead::Read() {
  bool lead = false;
  std::shared_ptr<Flight> flight = Join(lead);
  if (lead) Lead(*flight);
  if (flight->table == nullptr) throw std::bad_alloc();
  return flight->table;
}

std::shared_ptr<SharedTableRead::Flight> SharedTableRead::Join(bool& lead) {
  std::unique_lock<std::mutex> lock(mu_);
  if (running_ != nullptr) {
    // That read began before this call: wait for the one after it.
    if (next_ == nullptr) next_ = std::make_shared<Flight>();
    std::shared_ptr<Flight> flight = next_;
    ++waiting_;
    ended_.wait(lock, [&] { return flight->done || running_ == nullptr; });
    --waiting_;
    if (flight->done) return flight;
    assert(next_ == flight);
  }
  // Nothing runs: this caller reads, for itself and any that wait.
  std::shared_ptr<Flight> flight =
      next_ != nullptr ? std::move(next_) : std::make_shared<Flight>();
  next_ = nullptr;
  running_ = flight;
  lead = true;
  return flight;
}

void SharedTableRead::Lead(Flight& flight) {
  Table table;
  std::exception_ptr out_of_memory;
  try {
    table = ReadTable();
  } catch (...) {  // std::bad_alloc alone gets here
    out_of_memory = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    flight.done = true;
    flight.table = std::move(table);
    running_ = nullptr;
  }
  ended_.notify_all();
  if (out_of_memory) std::rethrow_exception(out_of_memory);
}

SharedTableRead::Table SharedTableRead::ReadTable() {
  std::string error;
  try {
    return std::make_shared<const platform::ProcessTableResult>(reader_());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "read the process table: unknown error";
  }
  return std::make_shared<const platform::ProcessTableResult>(
      Status::Error(std::move(error)));
}

size_t SharedTableRead::waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return waiting_;
}

SharedTableRead& SharedTableRead::Default() {
  static SharedTableRead* shared = new SharedTableRead(
      [] { return platform::DefaultProcessControl().ReadTable(); });
  return *shared;
}

}  // namespace tovrik
