// What the books need of the message boxes: the boxes a book owns close when it is freed. The
// message boxes implement it; the books, below them, see only this.
#pragma once
#include <cstdint>

namespace fw {

class BookBoxes {
 public:
  virtual void closeOwnedBy(uint32_t bookRecord) = 0;

 protected:
  ~BookBoxes() = default;
};

}  // namespace fw
