// Writes the 512-byte code table that turns CP1251 bytes into 16-bit Unicode units: 256 entries of
// two bytes, big-endian, the entry for byte b at offset 2b. Noctavo reads it through the file name
// that Towerlog.ini gives under [WIN2UNICODE_FILE].
//
//   make_codetable OUTPUT
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>

namespace codetable {

// 0x80-0xBF: punctuation, signs and the letters of the other Cyrillic alphabets. 0x98 is unused in
// CP1251 and becomes the replacement character.
constexpr std::array<uint16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr uint16_t unitFor(int byte) {
  if (byte < 0x80) return uint16_t(byte);             // ASCII as it is
  if (byte < 0xC0) return kUpperHalf[byte - 0x80];
  return uint16_t(0x0410 + (byte - 0xC0));            // А..я in alphabet order
}

std::array<uint8_t, 512> build() {
  std::array<uint8_t, 512> table{};
  for (int byte = 0; byte < 256; byte++) {
    uint16_t unit = unitFor(byte);
    table[2 * byte] = uint8_t(unit >> 8);
    table[2 * byte + 1] = uint8_t(unit & 0xFF);
  }
  return table;
}

}  // namespace codetable

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_codetable OUTPUT\n";
    return 2;
  }
  const auto table = codetable::build();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
  out.close();
  if (!out) {
    std::cerr << "make_codetable: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
