/*
 * Entries sit in a map keyed by due time and then a rising sequence number, so the first entry is
 * the next to fire; popDue moves the clock and hands the action out for its caller to run.
 */
#include "firmware/scheduler.h"

namespace fw {

Scheduler::Handle Scheduler::at(uint64_t due, std::function<void()> action) {
  // A due time already past becomes now: 5 with the clock at 9 is keyed 9.
  Handle handle{std::max(due, now_), ++seq_};
  entries_.emplace(std::pair{handle.due, handle.seq}, std::move(action));
  return handle;
}

bool Scheduler::cancel(Handle& handle) {
  bool was = handle && entries_.erase({handle.due, handle.seq}) > 0;
  handle = {};
  return was;
}

std::optional<std::function<void()>> Scheduler::popDue(uint64_t limit) {
  if (entries_.empty() || entries_.begin()->first.first > limit) return std::nullopt;
  auto node = entries_.extract(entries_.begin());
  // advanceTo may have moved the clock past this entry, and it must not run back.
  now_ = std::max(now_, node.key().first);
  return std::move(node.mapped());
}

std::optional<uint64_t> Scheduler::nextDue() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.begin()->first.first;
}

}  // namespace fw
