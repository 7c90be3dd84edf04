/*
 * Builds a fresh guest for each test from memory, a bump heap and the CpuProbe image, and picks
 * the CPU engine once, at program start. run turns a probe's name into its address and calls it; a
 * software interrupt made on the way goes to the service the test installed under that number, or
 * throws.
 */
#include "probe_fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace emu::test {

namespace {
// The tests run once on each engine: CPU_ENGINE names the one, else the default.
const bool engineChosen = [] {
  const char* name = std::getenv("CPU_ENGINE");
  if (auto engine = engineNamed(name ? name : "")) setDefaultEngine(*engine);
  return true;
}();
}  // namespace

const std::vector<uint8_t>& imageFile(const std::string& path) {
  // Map entries stay put, so a returned reference remains valid as more files are added.
  static std::map<std::string, std::vector<uint8_t>> files;
  auto found = files.find(path);
  if (found == files.end()) found = files.emplace(path, readFile(path)).first;
  return found->second;
}

uint32_t BumpHeap::allocate(uint32_t size) {
  uint32_t block = next;
  // Rounds up to a multiple of 8: 13 bytes advance next by 16, and 0 bytes leave it where it was.
  next += (size + 7) & ~7u;
  ++blocks;
  return block;
}

LoaderHooks hooksFor(BumpHeap& heap) {
  return {[&heap](uint32_t size) { return heap.allocate(size); },
          [](uint32_t index) { return std::optional<uint32_t>(index + kConstantOffset); },
          [](uint32_t index) { return std::optional<uint32_t>(index + kEventOffset); }};
}

ProbeTest::ProbeTest() {
  memory.map(map::kHeapBase, map::kHeapSize, kAll, "heap");
  probe = load(imageFile(CPU_PROBE_IMAGE), memory, hooksFor(heap));
  // Looked up at each interrupt, so a test may call serve after construction.
  cpu.onSwi([this](uint32_t number) {
    auto service = services_.find(number);
    if (service == services_.end()) throw std::runtime_error("no service " + std::to_string(number));
    service->second();
  });
}

uint32_t ProbeTest::fn(const std::string& name) const {
  auto address = probe.symbol(name);
  if (!address) throw std::invalid_argument("no probe " + name);
  return *address;
}

CallResult ProbeTest::run(const std::string& name, std::initializer_list<uint32_t> args) {
  return cpu.call(fn(name), args);
}

}  // namespace emu::test
