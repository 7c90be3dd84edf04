#include "firmware/resources/texts.h"

namespace fw {

uint32_t TextStore::create(std::vector<uint32_t> content, bool icons, ModuleId owner) {
  if (owner != kFirmware) {
    const Usage& used = usage_[owner];
    if (used.texts >= kTextsPerModule || used.units + content.size() > kUnitsPerModule) return kEmptyText;
  }
  while (next_ == kEmptyText || texts_.contains(next_)) next_++;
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
    account(it->second, false);
    it->second.owner = kFirmware;
  }
}

std::vector<uint32_t> TextStore::ownedBy(ModuleId owner) const {
  std::vector<uint32_t> ids;
  for (auto& [id, text] : texts_)
    if (text.owner == owner && !text.resource) ids.push_back(id);
  return ids;
}

}  // namespace fw
