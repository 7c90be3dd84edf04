// Cost of the guest/host boundary: a service round trip (guest Thumb code calling a service stub
// in a loop), a host-to-guest call, and a guest call nested in a service; and of plain guest
// instructions and guest memory accesses.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "emulator/cpu.h"
#include "emulator/loader.h"
#include "emulator/memory_map.h"

namespace {

constexpr uint32_t kFindBookBy = 0x130;
constexpr uint32_t kGetFreeHeap = 0x170;
constexpr uint32_t kScratch = emu::map::kHeapBase + 0x10000;

struct Guest {
  emu::GuestMemory memory;
  emu::Cpu cpu{memory};
  emu::LoadedImage image;

  // writeHeap: each GetFreeHeap also writes 16 bytes into the heap, which is executable memory,
  // as most services write guest memory.
  explicit Guest(bool countInstructions = false, bool writeHeap = false) {
    memory.map(emu::map::kHeapBase, emu::map::kHeapSize, emu::kAll, "heap");
    emu::LoaderHooks hooks{[](uint32_t) { return emu::map::kHeapBase; },
                           [](uint32_t index) { return std::optional(index); },
                           [](uint32_t index) { return std::optional(index); }};
    image = emu::load(emu::readFile(BENCH_PROBE_IMAGE), memory, hooks);
    cpu.setInstructionCounting(countInstructions);
    cpu.onSwi([this, writeHeap](uint32_t number) {
      if (number == kGetFreeHeap) {
        if (writeHeap) memory.writeString8(kScratch, "fifteen letters");
        cpu.setResult(1);
      } else if (number == kFindBookBy) {
        cpu.setResult(cpu.call(cpu.arg(0), {0x11000000}).r0);
      } else {
        throw std::runtime_error("unexpected service");
      }
    });
  }
  uint32_t fn(const char* name) const { return *image.symbol(name); }
};

void perItem(benchmark::State& state, double items) {
  state.counters["per_item"] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ServiceRoundTrip(benchmark::State& state) {
  Guest guest(state.range(1) != 0, state.range(2) != 0);
  uint32_t loop = guest.fn("serviceLoop");
  uint32_t rounds = uint32_t(state.range(0));
  for (auto _ : state) {
    emu::CallResult result = guest.cpu.call(loop, {rounds});
    if (result.r0 != rounds) state.SkipWithError("wrong result");
  }
  perItem(state, rounds);
}
BENCHMARK(ServiceRoundTrip)
    ->ArgNames({"calls", "counted", "writes"})
    ->Args({1'000'000, 0, 0})
    ->Args({1'000'000, 1, 0})
    ->Args({1'000'000, 0, 1})
    ->Unit(benchmark::kMillisecond);

// Plain guest code, per instruction, with the watchdog's per-block count or exact counting.
void GuestInstructions(benchmark::State& state) {
  Guest guest(state.range(0) != 0);
  uint32_t spin = guest.fn("spin");
  uint64_t executed = 0;
  for (auto _ : state) {
    uint64_t before = guest.cpu.instructionsExecuted();
    guest.cpu.call(spin, {1'000'000});
    executed += guest.cpu.instructionsExecuted() - before;
  }
  state.counters["per_item"] =
      benchmark::Counter(double(executed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(GuestInstructions)->ArgName("counted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One guest store or load per round, on the stack or in the image's data. The engine as built
// here takes its slow path (locking and looking up its code records for the page) for every
// guest store to RAM, so a store costs far more than a load; a store into a page group that
// holds code (the heap, where images live) costs more again.
void GuestMemoryAccess(benchmark::State& state) {
  Guest guest;
  uint32_t loop = guest.fn(state.range(0) != 0 ? "storeLoop" : "loadLoop");
  constexpr uint32_t kRounds = 100'000;
  uint32_t inImage = uint32_t(state.range(1));
  for (auto _ : state) guest.cpu.call(loop, {kRounds, inImage});
  perItem(state, kRounds);
}
BENCHMARK(GuestMemoryAccess)
    ->ArgNames({"store", "image"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void HostToGuestCall(benchmark::State& state) {
  Guest guest;
  uint32_t identity = guest.fn("identity");
  for (auto _ : state) benchmark::DoNotOptimize(guest.cpu.call(identity, {7}).r0);
  perItem(state, 1);
}
BENCHMARK(HostToGuestCall);

void NestedGuestCall(benchmark::State& state) {
  Guest guest;
  uint32_t loop = guest.fn("predicateLoop"), predicate = guest.fn("acceptAny");
  constexpr uint32_t kRounds = 10'000;
  for (auto _ : state) {
    emu::CallResult result = guest.cpu.call(loop, {predicate, kRounds});
    if (result.r0 != kRounds) state.SkipWithError("wrong result");
  }
  perItem(state, kRounds);
}
BENCHMARK(NestedGuestCall)->Unit(benchmark::kMillisecond);

}  // namespace
