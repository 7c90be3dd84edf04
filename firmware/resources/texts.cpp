/*
 * Stores texts under 32-bit ids and keeps a running tally of what each module holds. create checks
 * the tally and adds to it, release and giveToFirmware take away from it, and all of them go
 * through account so that quota and table agree. Texts owned by the firmware are not tallied.
 */
#include "firmware/resources/texts.h"

#include <algorithm>

namespace fw {

uint32_t TextStore::create(std::vector<uint32_t> content, bool icons, ModuleId owner) {
  if (owner != kFirmware) {
    const Usage& used = usage_[owner];
    // A text that exactly fills the quota is accepted: with 1048570 units held, 6 more pass and 7
    // are refused. The refusal comes before an id is used up.
    if (used.texts >= kTextsPerModule || used.units + content.size() > kUnitsPerModule) return kEmptyText;
  }
  while (next_ == kEmptyText || texts_.contains(next_)) next_++;
  // The loop above has stepped over the empty text's id and ids still in use, which matters once
  // the counter has wrapped round.
  uint32_t id = next_++;
  const Text& text = texts_[id] = Text{std::move(content), icons, owner, false};
  account(text, true);
  return id;
}

void TextStore::account(const Text& text, bool add) {
  if (text.owner == kFirmware) return;
  Usage& used = usage_[text.owner];
  used.texts = add ? used.texts + 1 : used.texts - 1;
  used.units = add ? used.units + text.content.size() : used.units - text.content.size();
}

uint32_t TextStore::resource(std::vector<uint32_t> content) {
  // The firmware has no quota, so create cannot answer the empty text here and the entry looked up
  // next is the new one.
  uint32_t id = create(std::move(content), false, kFirmware);
  texts_[id].resource = true;
  return id;
}

const Text* TextStore::find(uint32_t id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : &it->second;
}

std::u16string TextStore::units(uint32_t id) const {
  std::u16string out;
  if (auto* text = find(id); text && !text->icons)
    for (uint32_t unit : text->content) out.push_back(char16_t(unit));
  return out;
}

bool TextStore::release(uint32_t id) {
  auto it = texts_.find(id);
  if (it == texts_.end() || it->second.resource) return false;
  account(it->second, false);
  texts_.erase(it);
  return true;
}

void TextStore::giveToFirmware(uint32_t id) {
  if (auto it = texts_.find(id); it != texts_.end()) {
    // Taken off the module's tally before the owner changes; afterwards account would see the
    // firmware and do nothing, leaving the module charged.
    account(it->second, false);
    it->second.owner = kFirmware;
  }
}

std::vector<uint32_t> TextStore::ownedBy(ModuleId owner) const {
  std::vector<uint32_t> ids;
  for (auto& [id, text] : texts_)
    if (text.owner == owner && !text.resource) ids.push_back(id);
  std::sort(ids.begin(), ids.end());  // the same on a restored phone, whose table has another order
  return ids;
}

void TextStore::save(StateWriter& out) const {
  out.begin("text");
  out.u32(next_);
  std::vector<uint32_t> ids;
  ids.reserve(texts_.size());
  for (auto& [id, text] : texts_) ids.push_back(id);
  // Sorted because a hash table's order can differ between equal stores, and the saved bytes
  // should not.
  std::sort(ids.begin(), ids.end());
  out.count(ids.size());
  for (uint32_t id : ids) {
    const Text& text = texts_.at(id);
    out.u32(id);
    out.count(text.content.size());
    for (uint32_t unit : text.content) out.u32(unit);
    out.boolean(text.icons);
    out.i32(text.owner);
    out.boolean(text.resource);
  }
  out.end();
}

void TextStore::load(StateReader& in) {
  in.begin("text");
  uint32_t next = in.u32();
  std::unordered_map<uint32_t, Text> texts;
  size_t n = in.count(14);
  texts.reserve(n);
  for (; n > 0; --n) {
    uint32_t id = in.u32();
    Text text;
    text.content.resize(in.count(4));
    for (uint32_t& unit : text.content) unit = in.u32();
    text.icons = in.boolean();
    text.owner = in.i32();
    text.resource = in.boolean();
    if (id == kEmptyText || !texts.emplace(id, std::move(text)).second) in.fail("a text id is used twice");
  }
  in.end();
  texts_ = std::move(texts);
  next_ = next;
  usage_.clear();
  // The tally is not saved but counted again from the restored texts.
  for (auto& [id, text] : texts_) account(text, true);
}

}  // namespace fw
