// The page's server as a browser uses it, measured in process on a loopback port: how long a
// key takes to come back as a frame, how many frames a second it sends, and what it costs while
// nothing changes (no frames, next to no CPU).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "phonesim/serve/serve.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A served phone with one event stream open, counting the frames it receives.
class ServedPhone {
 public:
  ServedPhone() {
    std::random_device seed;
    folder22_ = fs::temp_directory_path() / ("web-bench-" + std::to_string(seed()));
    fs::create_directories(folder22_);
    fs::copy(EXAMPLE_FOLDER22, folder22_, fs::copy_options::recursive);
    phonesim::serve::ServeOptions options;
    options.port = 0;
    options.folder22 = folder22_;
    options.applets = APPLET_DIR;
    options.web = WEB_DIR;
    server_.emplace(options);
    server_->bind();
    listener_ = std::thread([this] { server_->listen(); });
    client_.emplace("127.0.0.1", server_->port());
    client_->set_default_headers({{"X-Phone-Token", server_->token()}});
    while (!client_->Get("/api/state")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reader_ = std::thread([this] { readEvents(); });
    waitForFrames(1);  // the stream's first frame
  }

  ~ServedPhone() {
    server_->stop();
    reader_.join();
    listener_.join();
    server_.reset();
    std::error_code error;
    fs::remove_all(folder22_, error);
  }

  void key(const char* name, const char* action = "press") {
    std::string body = std::string(R"({"key":")") + name + R"(","action":")" + action + R"("})";
    client_->Post("/api/key", body, "application/json");
  }

  void command(const std::string& line) {
    client_->Post("/api/command", nlohmann::json{{"line", line}}.dump(), "application/json");
  }

  uint64_t frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

  bool waitForFrames(uint64_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return frames_ >= count; });
  }

 private:
  void readEvents() {
    httplib::Client events("127.0.0.1", server_->port());
    events.set_read_timeout(30);
    std::string pending;
    events.Get("/api/events", {{"X-Phone-Token", server_->token()}}, [&](const char* data, size_t size) {
      pending.append(data, size);
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        if (pending.compare(0, 12, "event: frame") != 0) continue;
        {
          std::lock_guard lock(mutex_);
          frames_++;
        }
        arrived_.notify_all();
      }
      return true;
    });
  }

  fs::path folder22_;
  std::optional<phonesim::serve::WebServer> server_;
  std::optional<httplib::Client> client_;
  std::thread listener_, reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  uint64_t frames_ = 0;  // under mutex_
};

// A key press in the power menu moves its cursor: the time until that frame is on the stream.
void BM_KeyToFrame(benchmark::State& state) {
  ServedPhone phone;
  phone.key("POWER");
  phone.waitForFrames(2);
  bool down = true;
  for (auto _ : state) {
    uint64_t seen = phone.frames();
    phone.key(down ? "DOWN" : "UP");
    down = !down;
    if (!phone.waitForFrames(seen + 1)) state.SkipWithError("no frame came back");
  }
}
BENCHMARK(BM_KeyToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keys as fast as the server takes them: the frames a second it sends (an unsent frame is
// replaced by a newer one, so a fast phone never piles frames up).
void BM_FramesPerSecond(benchmark::State& state) {
  ServedPhone phone;
  phone.key("POWER");
  phone.waitForFrames(2);
  uint64_t before = phone.frames();
  bool down = true;
  for (auto _ : state) {
    phone.key(down ? "DOWN" : "UP");
    down = !down;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last frames on their way
  state.counters["frames_per_second"] = benchmark::Counter(double(phone.frames() - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A stream open for two seconds: the CPU the whole process used (as a share of one core) and
// the frames sent. Idle: standby with the clock running, nothing pressed. Noctavo: its sleep
// screen refreshing once a second with a track playing.
void BM_IdleServe(benchmark::State& state) {
  ServedPhone phone;
  if (state.range(0)) {
    for (const char* line : {"start Noctavo", "audio play \"/music/Nightfall - Low Tide.mp3\"", "screensaver"})
      phone.command(line);
  }
  for (auto _ : state) {
    uint64_t frames = phone.frames();
    double cpu = cpuSeconds();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100 * (cpuSeconds() - cpu) / wall;
    state.counters["frames"] = double(phone.frames() - frames);
  }
}
BENCHMARK(BM_IdleServe)->ArgName("noctavo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
