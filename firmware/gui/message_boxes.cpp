/*
 * Opens and closes message boxes and remembers each one shown. shown_ is indexed by id minus one
 * and keeps closed boxes too, while open_ lists the ids still open. show takes over the texts and
 * schedules a CloseBox task; that task and closeOwnedBy both end in close. setScreen has to come
 * before the first show, whose trace asks the screen about the text.
 */
#include "firmware/gui/message_boxes.h"

#include <algorithm>

#include "firmware/gui/screen.h"
#include "firmware/kernel/modules.h"
#include "firmware/monitor/trace.h"
#include "firmware/resources/books.h"
#include "firmware/resources/texts.h"

namespace fw {

int MessageBoxes::show(uint32_t header, uint32_t body, uint32_t icon, uint32_t timeout,
                       uint32_t owner, ModuleId module) {
  texts_.giveToFirmware(header);
  texts_.giveToFirmware(body);
  if (module != kFirmware && size_t(std::count_if(open_.begin(), open_.end(), [&](int open) {
                               return byId(open).module == module;
                             })) >= kOpenPerModule) {
    texts_.release(header);
    texts_.release(body);
    guest_.reportRefusal(module, "ShowMessageBox",
                         "the module has its quota of " + std::to_string(kOpenPerModule) + " boxes open");
    return 0;
  }
  // Taken only after the quota check: a refusal must not use up an id, or ids would no longer
  // match positions in shown_.
  int id = next_++;
  MessageBox box{id, header, body, texts_.units(header), texts_.units(body), icon, timeout, owner,
                 module, scheduler_.now(), {}};
  box.closes = scheduler_.after(timeout, {Work::CloseBox, uint32_t(id)});
  shown_.push_back(box);
  open_.push_back(id);
  trace_.emit(scheduler_.now(), TraceKind::Box, [&](TraceRecord& r) {
    Book* ownerBook = owner ? books_.find(owner) : nullptr;
    r.key("module");
    if (module) r.value(modules_.nameOf(module));
    else r.value(nullptr);
    r.key("text").text(box.bodyText);
    screen_->traceShown(r, box.bodyText);
    r.field("icon", icon).field("timeout", timeout).key("owner");
    if (ownerBook) r.value(ownerBook->name);
    else r.value(nullptr);
  });
  return id;
}

void MessageBoxes::close(int id) {
  // A closed or unknown id is not in open_, so a second close returns here and the texts are
  // released once.
  auto it = std::find(open_.begin(), open_.end(), id);
  if (it == open_.end()) return;
  open_.erase(it);
  MessageBox& box = byId(id);
  scheduler_.cancel(box.closes);
  texts_.release(box.header);
  texts_.release(box.body);
}

void MessageBoxes::closeOwnedBy(uint32_t bookRecord) {
  // close erases from open_, which would break a loop running over it, so the ids are gathered
  // first.
  std::vector<int> owned;
  for (int id : open_)
    if (byId(id).owner == bookRecord) owned.push_back(id);
  for (int id : owned) close(id);
}

std::vector<const MessageBox*> MessageBoxes::open() const {
  std::vector<const MessageBox*> open;
  open.reserve(open_.size());
  // These pointers lead into shown_; a later show can move its storage and leave them dangling.
  for (int id : open_) open.push_back(&shown_[size_t(id - 1)]);
  return open;
}

void MessageBoxes::save(StateWriter& out) const {
  out.begin("boxs");
  out.count(shown_.size());
  for (const MessageBox& box : shown_) {
    out.u32(box.header);
    out.u32(box.body);
    out.units(box.headerText);
    out.units(box.bodyText);
    out.u32(box.icon);
    out.u32(box.timeout);
    out.u32(box.owner);
    out.i32(box.module);
    out.u64(box.shownAt);
    Scheduler::saveHandle(out, box.closes);
  }
  out.count(open_.size());
  for (int id : open_) out.i32(id);
  out.end();
}

void MessageBoxes::load(StateReader& in) {
  in.begin("boxs");
  std::vector<MessageBox> shown(in.count(56));
  int id = 1;
  for (MessageBox& box : shown) {
    // Ids are not saved: a box's position gives its id again.
    box.id = id++;
    box.header = in.u32();
    box.body = in.u32();
    box.headerText = in.units();
    box.bodyText = in.units();
    box.icon = in.u32();
    box.timeout = in.u32();
    box.owner = in.u32();
    box.module = in.i32();
    box.shownAt = in.u64();
    box.closes = Scheduler::loadHandle(in);
  }
  std::vector<int> open(in.count(4));
  for (int& box : open) {
    box = in.i32();
    // Only the entries before this one are counted, so 1, 3, 3 fails at the second 3.
    if (box < 1 || size_t(box) > shown.size() || std::count(open.data(), &box, box)) in.fail("an open box is not a box");
  }
  in.end();
  shown_ = std::move(shown);
  open_ = std::move(open);
  // One past the last box: after loading three boxes the next id is 4.
  next_ = id;
}

}  // namespace fw
