/*
 * Replays a recorded phone in a forked child process, so that the parent can hold the guest at a
 * chosen instruction count, collect breakpoint and watchpoint hits on the way, and read registers
 * and memory there. The parent's Replica sends one order at a time over a socket pair and waits
 * for its reply. In the child, Parked is the phone's debugger: while the guest is held it blocks
 * reading orders, and a run order lets the guest go on until the count, a hit or the end of the
 * history. The guest only moves forward, and the child exits once its channel closes.
 */
#include "core/replica.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/phone_core.h"
#include "firmware/phone.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// ---- messages: a 32-bit length, then the bytes; numbers little-endian ----

struct Writer {
  std::vector<uint8_t> bytes;
  Writer& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer& u32(uint32_t v) {
    // Lowest byte first: 0x1234 is stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> 8 * i));
    return *this;
  }
  Writer& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
};

// Reads fields in the order a Writer put them. It keeps a reference, so the message must outlive
// it. Reading past the end throws; in the child, replicaMain catches that and the process exits.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  uint8_t u8() {
    if (at >= bytes.size()) throw std::runtime_error("a replica's message is short");
    return bytes[at++];
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << 8 * i;
    return v;
  }
  uint64_t u64() {
    // The low half is read in a statement of its own, because the two operands of | may be
    // evaluated in either order.
    uint64_t low = u32();
    return low | uint64_t(u32()) << 32;
  }
};

// A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer
// a false result instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  while (size) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// False also when the other end closes before size bytes have come: read then returns 0.
bool readAll(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// The length goes out in the host's own byte order, which both ends share, the child being a fork
// of the parent.
bool sendMessage(int fd, const std::vector<uint8_t>& bytes) {
  uint32_t size = uint32_t(bytes.size());
  return sendAll(fd, &size, 4) && sendAll(fd, bytes.data(), bytes.size());
}

// A message of length 0 comes back as an empty vector; nullopt means the channel failed or closed.
std::optional<std::vector<uint8_t>> readMessage(int fd) {
  uint32_t size;
  if (!readAll(fd, &size, 4)) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  if (!readAll(fd, bytes.data(), size)) return std::nullopt;
  return bytes;
}

// The first byte of an order; what follows depends on it.
enum Order : uint8_t { kRun = 'r', kRegisters = 'g', kMemory = 'm' };

// ---- the replica's side, in its own process ----

// The replica's debugger: holds the guest where the parent wants it, makes the debugger writes
// the phone had at the counts it had them, notes the hits.
class Parked final : public emu::Debugger {
 public:
  // during_ points into the history's own list and inputEnds_ refers to it, so the history must
  // outlive this object and keep its inputs in place.
  Parked(PhoneCore& phone, const History& history, const StartPoint& start, int fd)
      : phone_(phone), fd_(fd), inputEnds_(history.inputEnds()) {
    for (size_t i = start.input; i < history.inputs().size(); ++i)
      if (history.inputs()[i].during) during_.push_back(&history.inputs()[i]);
  }

  emu::Resume stopped(const emu::Stop& stop) override {
    uint64_t at = phone_.instructionsExecuted();
    switch (stop.reason) {
      // Inputs made inside another are due once their count is reached; several at one count are
      // made in recorded order. This comes before answering, so the parent sees the guest with
      // them applied.
      case emu::Stop::Step:  // our count stop, which a breakpoint at the same instruction gives way to
        while (next_ < during_.size() && during_[next_]->instructions <= at) during_[next_++]->replay(phone_);
        // The end of the run is checked first, so a breakpoint exactly at until_ is not reported.
        // Otherwise the breakpoint this stop displaced is noted here; bit 0 of the pc is cleared
        // to compare addresses.
        if (at >= until_) answerRun(false);
        else if (std::find(breaks_.breakpoints.begin(), breaks_.breakpoints.end(), stop.pc & ~1u) != breaks_.breakpoints.end())
          hit(at, {emu::Stop::Breakpoint, stop.pc});
        break;
      case emu::Stop::Breakpoint:
      case emu::Stop::Watchpoint:
        // until_ is exclusive: with 500, a hit at 499 is noted and one at 500 is dropped.
        if (at < until_) hit(at, stop);
        break;
      default: break;  // faults go on as they went in the phone
    }
    // answerRun may have taken a new run order and next_ may have moved, so the old count stop no
    // longer holds.
    armCountStop();
    return emu::Resume::Continue;
  }
  // Orders are read only while the guest is held, so there is nothing to look for while it runs.
  bool interruptPending() override { return false; }

  // Before the first input: the first order.
  void begin() {
    serveOrders();
    armCountStop();
  }
  // Between the firmware's inputs: the guest may run without the debugger up to the end of the
  // next one (the JIT then runs free, which gives the same guest run, far faster) when nothing is
  // to be seen before it. Only outside guest code, where the instruction count is exact.
  void atInputEnd() {
    if (phone_.firmware().cpu().depth() != 0) return;
    uint64_t at = phone_.instructionsExecuted();
    // The first input end strictly after the present count: with ends at 100 and 250 and the count
    // at 100, it is 250.
    auto next = std::upper_bound(inputEnds_.begin(), inputEnds_.end(), at);
    // With that end at 250, a run to 300 leaves the guest free and a run to 200 keeps the
    // debugger. A nested input due before the end keeps it too, since only stopped() makes those.
    bool free = next != inputEnds_.end() && breaks_.breakpoints.empty() && breaks_.watchpoints.empty() &&
                *next <= until_ && (next_ >= during_.size() || during_[next_]->instructions >= *next);
    if (free == !attached_) return;
    attached_ = !free;
    phone_.attachDebugger(free ? nullptr : this);
    // stopped() does not run while detached, so the count stop has to be set anew.
    if (attached_) armCountStop();
  }
  // Every input made: the replica is where the phone is now, for good.
  [[noreturn]] void ended() {
    // Each run order from here on is answered at once with the same place and the ended flag; the
    // loop is left only through _exit.
    for (;;) answerRun(true);
  }

 private:
  // With stopAtHit_ set, this blocks in answerRun until the next run order; otherwise hits gather
  // until the run ends.
  void hit(uint64_t at, const emu::Stop& stop) {
    hits_.push_back({at, stop.reason, stop.watchKind, stop.dataAddress});
    if (stopAtHit_) answerRun(false);
  }

  // The earlier of the run's end and the next nested input. With until_ 900 and an input at 640,
  // the guest stops at 640, the input is made, and the next stop is 900.
  void armCountStop() {
    uint64_t stop = until_;
    if (next_ < during_.size()) stop = std::min(stop, during_[next_]->instructions);
    phone_.stopAtCount(stop);
  }

  // Tells the parent where the replica is held, then answers its orders until the next run.
  void answerRun(bool ended) {
    // Replica::runTo reads these fields in the same order; change both together.
    Writer reply;
    reply.u64(phone_.instructionsExecuted()).u8(ended).u32(uint32_t(hits_.size()));
    for (const Hit& hit : hits_) reply.u64(hit.count).u8(uint8_t(hit.reason)).u8(uint8_t(hit.kind)).u32(hit.address);
    // _exit leaves out the exit handlers and stdio buffers the child copied from the parent.
    if (!sendMessage(fd_, reply.bytes)) _exit(0);
    serveOrders();
  }

  // Returns only on a run order, which lets the guest go on; the other orders are answered and the
  // wait continues.
  void serveOrders() {
    for (;;) {
      auto order = readMessage(fd_);
      if (!order || order->empty()) _exit(0);
      Reader in{*order, 1};
      Writer reply;
      switch ((*order)[0]) {
        case kRun: return run(in);
        case kRegisters:
          for (unsigned i = 0; i < 17; ++i) reply.u32(phone_.reg(i));
          break;
        case kMemory: {
          uint32_t address = in.u32();
          // One reply carries at most 65536 bytes, so a longer request gets a shorter answer.
          std::vector<uint8_t> bytes(std::min<uint32_t>(in.u32(), 0x10000));
          bool mapped = phone_.readMemory(address, bytes);
          reply.u8(mapped);
          if (mapped) reply.bytes.insert(reply.bytes.end(), bytes.begin(), bytes.end());
          break;
        }
        default: _exit(0);
      }
      if (!sendMessage(fd_, reply.bytes)) _exit(0);
    }
  }

  void run(Reader& in) {
    until_ = in.u64();
    stopAtHit_ = in.u8();
    // The phone still holds the previous run's points, so they are taken out before breaks_ is
    // replaced; after that nothing here would remember them.
    for (uint32_t address : breaks_.breakpoints) phone_.setBreakpoint(address, false);
    for (auto& watch : breaks_.watchpoints) phone_.setWatchpoint(watch.address, watch.length, watch.kind, false);
    breaks_ = {};
    for (uint32_t n = in.u32(); n; --n) breaks_.breakpoints.push_back(in.u32());
    for (uint32_t n = in.u32(); n; --n) {
      uint32_t address = in.u32(), length = in.u32();
      breaks_.watchpoints.push_back({address, length, emu::WatchKind(in.u8())});
    }
    for (uint32_t address : breaks_.breakpoints) phone_.setBreakpoint(address, true);
    for (auto& watch : breaks_.watchpoints) phone_.setWatchpoint(watch.address, watch.length, watch.kind, true);
    hits_.clear();
  }

  PhoneCore& phone_;
  int fd_;
  const std::vector<uint64_t>& inputEnds_;
  // True from the start, as replicaMain attaches the debugger before begin().
  bool attached_ = true;
  std::vector<const RecordedInput*> during_;  // the inputs made inside others, in order
  // The first of during_ not yet made.
  size_t next_ = 0;
  uint64_t until_ = 0;
  bool stopAtHit_ = false;
  Breaks breaks_;
  std::vector<Hit> hits_;
};

// The parent's sockets (a debugger's, a served page's) are none of the replica's business: it
// keeps none of them open.
void closeSocketsBut(int keep) {
  // Gathered first and closed after the walk, so that the directory being listed does not change
  // under readdir. "." and ".." read as 0 and fall out with the standard streams.
  std::vector<int> sockets;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      int fd = std::atoi(entry->d_name);
      struct stat info;
      if (fd > 2 && fd != keep && fd != ::dirfd(dir) && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
        sockets.push_back(fd);
    }
    ::closedir(dir);
  }
  for (int fd : sockets) ::close(fd);
}

// Never returns into the parent's code. A failure of any kind ends the process, which the parent
// notices as a closed channel.
[[noreturn]] void replicaMain(const History& history, const StartPoint& start, int fd, const fs::path& folder) {
  closeSocketsBut(fd);
  try {
    std::unique_ptr<PhoneCore> phone = history.makePhone(start, folder);
    Parked parked(*phone, history, start, fd);
    phone->attachDebugger(&parked);
    // Waits for the first run order before any input is made, so its breakpoints and count are in
    // place when the guest starts.
    parked.begin();
    phone->afterInput([&parked] { parked.atInputEnd(); });
    const std::vector<RecordedInput>& inputs = history.inputs();
    for (size_t i = start.input; i < inputs.size(); ++i) {
      // Inputs made inside others are skipped here, as Parked makes them at their instruction
      // counts.
      parked.atInputEnd();
      if (!inputs[i].during) inputs[i].replay(*phone);
    }
    parked.ended();
  } catch (...) {
  }
  _exit(0);
}

}  // namespace

Replica::Replica(const History& history, uint64_t from) : count_(history.startFor(from).instructions) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
    throw std::runtime_error(std::string("cannot make a replay's channel: ") + std::strerror(errno));
  folder_ = freshTempFolder("replay");
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // it never outlives the phone it replays for
    // The death signal covers only a parent that dies after prctl; one that died between fork and
    // prctl shows as a changed parent pid.
    if (::getppid() != parent) _exit(0);
    ::close(fds[0]);
    replicaMain(history, history.startFor(from), fds[1], folder_ / "folder22");
  }
  ::close(fds[1]);
  fd_ = fds[0];
  // The destructor does not run for a constructor that throws, so the folder and the socket are
  // released here.
  if (pid_ < 0) {
    std::error_code error;
    fs::remove_all(folder_, error);
    ::close(fd_);
    throw std::runtime_error(std::string("cannot start a replay: ") + std::strerror(errno));
  }
}

Replica::~Replica() {
  ::kill(pid_, SIGKILL);
  // Waiting reaps the child and makes sure it no longer uses the folder that is removed next.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::close(fd_);
  std::error_code error;
  fs::remove_all(folder_, error);
}

// Wakes every 50 ms to ask interrupted, if there is one. An interrupted order is not withdrawn:
// the child still carries it out, and its reply would be the next one read.
std::optional<std::vector<uint8_t>> Replica::ask(const std::vector<uint8_t>& order,
                                                 const std::function<bool()>& interrupted) {
  if (!sendMessage(fd_, order)) return std::nullopt;
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, 50);
    // A closed channel also counts as ready; readMessage then gives nullopt.
    if (ready > 0) return readMessage(fd_);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (interrupted && interrupted()) return std::nullopt;
  }
}

// until is an absolute instruction count. On nullopt count_ keeps its old value.
std::optional<Reached> Replica::runTo(uint64_t until, const Breaks& breaks, bool stopAtHit,
                                      const std::function<bool()>& interrupted) {
  Writer order;
  order.u8(kRun).u64(until).u8(stopAtHit).u32(uint32_t(breaks.breakpoints.size()));
  for (uint32_t address : breaks.breakpoints) order.u32(address);
  order.u32(uint32_t(breaks.watchpoints.size()));
  for (auto& watch : breaks.watchpoints) order.u32(watch.address).u32(watch.length).u8(uint8_t(watch.kind));
  auto reply = ask(order.bytes, interrupted);
  if (!reply) return std::nullopt;
  Reader in{*reply};
  // Braces evaluate their items from left to right, so the reads follow the message; call
  // arguments would not promise that order.
  Reached reached{in.u64(), in.u8() != 0, {}};
  for (uint32_t n = in.u32(); n; --n) {
    Hit hit{in.u64(), emu::Stop::Reason(in.u8()), emu::WatchKind(in.u8())};
    hit.address = in.u32();
    reached.hits.push_back(hit);
  }
  count_ = reached.count;
  return reached;
}

std::optional<std::array<uint32_t, 17>> Replica::registers() {
  auto reply = ask({kRegisters}, {});
  if (!reply) return std::nullopt;
  Reader in{*reply};
  std::array<uint32_t, 17> values;
  for (uint32_t& value : values) value = in.u32();
  return values;
}

// The reply's first byte tells whether the range was mapped; it is cut off here, and 0 gives
// nullopt.
std::optional<std::vector<uint8_t>> Replica::memory(uint32_t address, uint32_t length) {
  auto reply = ask(Writer().u8(kMemory).u32(address).u32(length).bytes, {});
  if (!reply || reply->empty() || !(*reply)[0]) return std::nullopt;
  return std::vector<uint8_t>(reply->begin() + 1, reply->end());
}

}  // namespace core
