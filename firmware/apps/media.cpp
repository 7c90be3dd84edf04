/*
 * Runs the audio, radio and video players as firmware books, each with a record in record RAM. A
 * player's member holds its record address, and 0 means it is off. The radio's frequency and
 * presets live in members and are copied into the record while the radio is on, so they outlast
 * its book. The track path goes to a fixed address instead of a record.
 */
#include "firmware/apps/media.h"

#include "emulator/memory_map.h"
#include "emulator/guest_memory.h"
#include "firmware/resources/books.h"
#include "firmware/resources/record_ram.h"

namespace fw::apps {

namespace {
constexpr uint32_t kBookRecordSize = 48;
// 66 + 20 * 38 = 826 bytes, so the record ends right after the last preset.
constexpr uint32_t kRadioRecordSize = MediaPlayers::kRadioPresets + MediaPlayers::kPresetCount * MediaPlayers::kPresetSize;
}  // namespace

uint32_t MediaPlayers::openBook(const char* name, uint32_t recordSize) {
  uint32_t record = ram_.allocRecord(recordSize);
  // The book doesn't own its record because closeBook frees the two separately.
  books_.create(record, 0, 0, name, -1, kFirmware).ownsRecord = false;
  return record;
}

// Takes the player's member by reference and zeroes it, which marks the player as off. A second
// stop finds 0 and frees nothing.
void MediaPlayers::closeBook(uint32_t& record) {
  if (!record) return;
  books_.free(record);
  ram_.freeRecord(record);
  record = 0;
}

void MediaPlayers::playAudio(const std::u16string& path) {
  if (!audio_) audio_ = openBook("AudioPlayerBook", kBookRecordSize);
  // Clears all 512 bytes first, so a shorter path leaves no tail of the last one and a path cut to
  // 255 units still ends in zero.
  ram_.memory().fill(emu::map::kTrackPathAddress, 0, 2 * (kTrackPathMax + 1));
  ram_.memory().writeString16(emu::map::kTrackPathAddress, path.substr(0, kTrackPathMax));
}

void MediaPlayers::stopAudio() {
  closeBook(audio_);
  ram_.memory().fill(emu::map::kTrackPathAddress, 0, 2 * (kTrackPathMax + 1));
}

void MediaPlayers::radioOn(uint16_t frequency) {
  frequency_ = frequency;
  if (!radio_) radio_ = openBook("FmRadio_Book", kRadioRecordSize);
  writeRadioRecord();
}

void MediaPlayers::setPreset(int index, uint16_t frequency, const std::u16string& name) {
  // at() throws for an index outside 0 to 19; a negative one becomes a huge size_t. While the
  // radio is off the preset waits in presets_ until radioOn writes it.
  presets_.at(size_t(index)) = {frequency, name.substr(0, kPresetNameMax)};
  if (radio_) writeRadioRecord();
}

void MediaPlayers::radioOff() { closeBook(radio_); }

void MediaPlayers::startVideo() {
  if (!video_) video_ = openBook("MediaPlayer_Video_Book", kBookRecordSize);
}

void MediaPlayers::stopVideo() { closeBook(video_); }

void MediaPlayers::writeRadioRecord() {
  auto& memory = ram_.memory();
  memory.write16(radio_ + kRadioFrequency, frequency_);
  for (int i = 0; i < kPresetCount; i++) {
    // The last preset, index 19, starts at offset 66 + 19 * 38 = 788.
    uint32_t entry = radio_ + kRadioPresets + uint32_t(i) * kPresetSize;
    // Removes the rest of a longer old name. A full name of 16 units fills bytes 4 to 35 of the
    // entry and leaves the last two as its terminator.
    memory.fill(entry, 0, kPresetSize);
    memory.write16(entry, presets_[size_t(i)].frequency);
    memory.writeString16(entry + kPresetName, presets_[size_t(i)].name);
  }
}

void MediaPlayers::save(StateWriter& out) const {
  out.begin("medi");
  out.u32(audio_);
  out.u32(radio_);
  out.u32(video_);
  out.u16(frequency_);
  for (const RadioPreset& preset : presets_) {
    out.u16(preset.frequency);
    out.units(preset.name);
  }
  out.end();
}

void MediaPlayers::load(StateReader& in) {
  in.begin("medi");
  uint32_t audio = in.u32(), radio = in.u32(), video = in.u32();
  uint16_t frequency = in.u16();
  std::array<RadioPreset, kPresetCount> presets;
  for (RadioPreset& preset : presets) {
    preset.frequency = in.u16();
    preset.name = in.units();
    // A longer name would run over the terminator and into the next preset's entry.
    if (preset.name.size() > kPresetNameMax) in.fail("a radio preset's name is too long");
  }
  // The books must be loaded before the players, or a running player's book isn't found here.
  for (uint32_t book : {audio, radio, video})
    if (book && !books_.find(book)) in.fail("a media player's book is missing");
  in.end();
  audio_ = audio;
  radio_ = radio;
  video_ = video;
  frequency_ = frequency;
  presets_ = std::move(presets);
}

}  // namespace fw::apps
