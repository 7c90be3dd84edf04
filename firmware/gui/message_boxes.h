// Message boxes: shown over whatever the screen shows, newest on top, each closed by its timeout
// or when the book that owns it goes. The header and body TextIds belong to the firmware from
// the moment a box shows them, and are released when it closes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/logic/module_id.h"
#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/scheduler.h"
#include "firmware/resources/book_boxes.h"

namespace fw {

class Books;
class ModuleTable;
class Screen;
class TextStore;
class Trace;

struct MessageBox {
  int id;
  uint32_t header, body;  // TextIds, the firmware's from now on; released when the box closes
  std::u16string headerText, bodyText;  // what they said, kept for checks after the box closed
  uint32_t icon;
  uint32_t timeout;
  uint32_t owner;         // BOOK record or 0
  ModuleId module;        // who showed it
  uint64_t shownAt;
  Scheduler::Handle closes;
};

class MessageBoxes final : public BookBoxes {
 public:
  static constexpr size_t kOpenPerModule = 16;  // boxes one module may have open at once

  // Keeps its texts in texts and times boxes out on the scheduler; refusals go through guest; a
  // box's trace names its owner's book and module, and what the screen shows of it (setScreen).
  MessageBoxes(TextStore& texts, GuestCalls& guest, Scheduler& scheduler, Trace& trace, Books& books,
               const ModuleTable& modules)
      : texts_(texts), guest_(guest), scheduler_(scheduler), trace_(trace), books_(books), modules_(modules) {
    scheduler_.onWork(Work::CloseBox, [this](const Task& task) { close(int(task.a)); });
  }
  // The screen is made after the boxes, which it draws; boxes are shown only once it is set.
  void setScreen(const Screen& screen) { screen_ = &screen; }

  // Shows a box and answers its id; owner is a BOOK record or 0. A module with kOpenPerModule
  // boxes open is refused (0, and a `refused` record); the texts are released as a closing box
  // would release them.
  int show(uint32_t header, uint32_t body, uint32_t icon, uint32_t timeout, uint32_t owner,
           ModuleId module);
  void close(int id);
  void closeOwnedBy(uint32_t bookRecord) override;

  const std::vector<MessageBox>& shown() const { return shown_; }  // every box so far, in order
  std::vector<const MessageBox*> open() const;                     // oldest first

  // Every box shown so far and which are open.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  TextStore& texts_;
  GuestCalls& guest_;
  Scheduler& scheduler_;
  Trace& trace_;
  Books& books_;
  const ModuleTable& modules_;
  const Screen* screen_ = nullptr;
  MessageBox& byId(int id) { return shown_[size_t(id - 1)]; }  // ids count from 1 in showing order
  std::vector<MessageBox> shown_;
  std::vector<int> open_;  // a few per module
  int next_ = 1;
};

}  // namespace fw
