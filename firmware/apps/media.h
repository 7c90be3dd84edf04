// The media players as books that applets look for by name: the audio player
// ("AudioPlayerBook", the playing track's path in 16-bit units at emu::map::kTrackPathAddress),
// the FM radio ("FmRadio_Book", current frequency and 20 presets in its record) and the video
// player ("MediaPlayer_Video_Book"). Each runs in a session of its own, without a GUI.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "firmware/logic/state_io.h"

namespace fw {
class Books;
class RecordRam;
}  // namespace fw

namespace fw::apps {

struct RadioPreset {
  uint16_t frequency = 0;  // tenths of a MHz; 0: empty
  std::u16string name;
};

class MediaPlayers {
 public:
  // The FM radio book's record: u16 frequency at 42; presets of 38 bytes at 66, each a u16
  // frequency at +0 and a zero-ended 16-bit name at +4.
  static constexpr uint32_t kRadioFrequency = 42, kRadioPresets = 66, kPresetSize = 38, kPresetName = 4;
  static constexpr int kPresetCount = 20;
  static constexpr size_t kPresetNameMax = 16;  // units; the rest of the entry holds the terminator
  static constexpr size_t kTrackPathMax = 255;  // units before the terminator

  MediaPlayers(RecordRam& ram, Books& books) : ram_(ram), books_(books) {}

  void playAudio(const std::u16string& path);  // starts the player, or changes its track
  void stopAudio();
  void radioOn(uint16_t frequency);            // starts the radio, or tunes it
  void setPreset(int index, uint16_t frequency, const std::u16string& name);  // index 0 to 19
  void radioOff();
  void startVideo();
  void stopVideo();

  uint32_t audioBook() const { return audio_; }
  uint32_t radioBook() const { return radio_; }
  uint32_t videoBook() const { return video_; }
  uint16_t frequency() const { return frequency_; }

  void save(StateWriter& out) const;  // the players' books, the radio's tuning and presets
  void load(StateReader& in);

 private:
  uint32_t openBook(const char* name, uint32_t recordSize);
  void closeBook(uint32_t& record);
  void writeRadioRecord();

  RecordRam& ram_;
  Books& books_;
  uint32_t audio_ = 0, radio_ = 0, video_ = 0;
  uint16_t frequency_ = 0;
  std::array<RadioPreset, kPresetCount> presets_;
};

}  // namespace fw::apps
