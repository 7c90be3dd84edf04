// A phone for tests that run module images: a fresh folder 22, the built images by name, guest
// calls made as the firmware makes them, and every trace record kept for inspection.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "firmware/phone.h"

#ifndef APPLET_DIR
#error "APPLET_DIR must name the folder of the built module images"
#endif

namespace applet_test {

namespace fs = std::filesystem;

class AppletTest : public ::testing::Test {
 protected:
  AppletTest() {
    std::random_device seed;
    folder22_ = fs::temp_directory_path() / ("applet-test-folder22-" + std::to_string(seed()));
    fs::create_directories(folder22_);
  }

  ~AppletTest() override {
    phone_.reset();
    std::error_code error;
    fs::remove_all(folder22_, error);
  }

  // The phone is made on first use, with `profile` as it is then.
  fw::Phone& phone() {
    if (!phone_) {
      phone_ = std::make_unique<fw::Phone>(profile, folder22_);
      phone_->trace().addSink(fw::kAllTraceKinds, [this](const fw::Json& record) { trace_.push_back(record); });
      phone_->hardware().timeline.setWindow(UINT64_MAX);  // checks read every level change
    }
    return *phone_;
  }

  // A fresh phone on next use, with `profile` as it is then; folder 22 and its files stay.
  void newPhone() {
    phone_.reset();
    trace_.clear();
  }

  const fs::path& folder22() const { return folder22_; }

  void writeFile(const std::string& name, std::string_view bytes) {
    fs::path path = folder22_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Loads a built image by its name (Buzzlet), or any image by path, and runs its main.
  fw::ModuleId start(const std::string& applet) {
    std::string path = applet.find('/') == std::string::npos ? std::string(APPLET_DIR) + "/" + applet + ".elf" : applet;
    return phone().start(path);
  }

  bool loaded(fw::ModuleId module) {
    const fw::Module* m = phone().modules().find(module);
    return m && m->alive;
  }

  // Run-time address of a symbol of a loaded module (a Thumb function with bit 0 set).
  uint32_t symbolOf(fw::ModuleId module, const std::string& name) {
    const fw::Module* m = phone().modules().find(module);
    if (!m) throw std::runtime_error("no module " + std::to_string(module));
    auto address = m->image.symbol(name);
    if (!address) throw std::runtime_error("no symbol " + name + " in " + m->name);
    return *address;
  }

  uint32_t global(fw::ModuleId module, const std::string& name) {
    return phone().memory().read32(symbolOf(module, name));
  }

  // Calls a function of the module as the firmware calls guest code: one input, whose deferred
  // calls run after it. Throws when the call faulted.
  uint32_t call(fw::ModuleId module, const std::string& function, std::initializer_list<uint32_t> args) {
    return callAt(module, symbolOf(module, function), args, function);
  }

  // A zero-terminated 8-bit copy of text in firmware RAM, for passing names to guest code.
  uint32_t guestText(const std::string& text) {
    uint32_t address = phone().allocRecord(uint32_t(text.size() + 1));
    phone().memory().writeString8(address, text);
    return address;
  }

  // The handler that the book's page gives for an event, as the firmware finds it; 0 for none.
  uint32_t pageHandler(const std::string& bookName, uint32_t event) {
    fw::Book* book = phone().books().byName(bookName);
    if (!book || !book->page) return 0;
    auto& memory = phone().memory();
    for (uint32_t entry = memory.read32(book->page + 8); memory.read32(entry + 4); entry += 8)
      if (memory.read32(entry) == event) return memory.read32(entry + 4);
    return 0;
  }

  // Sends a page event the way the firmware does (from the sessions manager's book) and answers
  // what the handler returned.
  uint32_t callPageHandler(const std::string& bookName, uint32_t event) {
    uint32_t handler = pageHandler(bookName, event);
    if (!handler) throw std::runtime_error("book " + bookName + " has no handler for event " + std::to_string(event));
    fw::Book* book = phone().books().byName(bookName);
    uint32_t record = book->record;
    uint32_t data = phone().allocRecord(8);
    phone().memory().write32(data, phone().books().sessionsManager());
    phone().memory().write32(data + 4, event);
    uint32_t result = callAt(book->owner, handler, {data, record}, bookName + "'s page handler");
    phone().firmwareRam().release(data);
    return result;
  }

  std::u16string bodyOf(const fw::MessageBox& box) { return box.bodyText; }

  // ---- the trace ----
  // Index of the next record: records(kind, mark()) taken later are those made since.
  size_t mark() const { return trace_.size(); }
  const std::vector<fw::Json>& trace() const { return trace_; }

  std::vector<fw::Json> records(std::string_view kind, size_t from = 0) const {
    std::vector<fw::Json> found;
    for (size_t i = from; i < trace_.size(); i++)
      if (trace_[i]["kind"] == kind) found.push_back(trace_[i]);
    return found;
  }

  // Service call records of one service, made since `from`.
  std::vector<fw::Json> calls(std::string_view service, size_t from = 0) const {
    std::vector<fw::Json> found;
    for (auto& record : records("call", from))
      if (record["svc"] == service) found.push_back(record);
    return found;
  }

  // The level changes of a device since time `since`, as (time, level) pairs.
  std::vector<std::pair<uint64_t, int>> levels(fw::Device device, uint64_t since = 0) {
    std::vector<std::pair<uint64_t, int>> changes;
    for (auto& change : phone().hardware().timeline.changes())
      if (change.device == device && change.t >= since) changes.emplace_back(change.t, change.level);
    return changes;
  }

  fw::Profile profile;

 private:
  uint32_t callAt(fw::ModuleId module, uint32_t address, std::initializer_list<uint32_t> args,
                  const std::string& what) {
    std::optional<uint32_t> result;
    phone().input([&] { result = phone().callGuest(module, address, args); });
    if (!result)
      throw std::runtime_error(what + " faulted: " + (phone().faultLog().empty() ? "" : phone().faultLog().back()));
    return *result;
  }

  fs::path folder22_;
  std::unique_ptr<fw::Phone> phone_;
  std::vector<fw::Json> trace_;
};

}  // namespace applet_test
