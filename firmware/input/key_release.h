// How a key that comes up was pressed: the one answer of the key input and the core.
#pragma once

namespace fw {

enum class KeyRelease { None, Short, Long };  // None: the key was not down

}  // namespace fw
