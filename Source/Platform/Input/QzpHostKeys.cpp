#include "QzpHostKeys.h"

namespace qzp {
namespace input {

// Keys reach the program with the input area; until then they are dropped.
void OnHostKey(HWND, int, bool) {}
void OnHostKeysReleased() {}

}  // namespace input
}  // namespace qzp
