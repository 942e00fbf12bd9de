// The control surface's file calls.
#include "../Files/QzpDirectory.h"
#include "../Files/QzpFile.h"
#include "QzpControl.h"

namespace qzp {
namespace control {

uint64_t ReadFileCalls() { return ReadFileCallCount(); }

void FailCreateFileAfter(int successes) { qzp::FailCreateFileAfter(successes); }

void PauseFileReads(bool paused) { qzp::PauseFileReads(paused); }

void HostDirectoryChanged() { qzp::ForgetCurrentDirectory(); }

}  // namespace control
}  // namespace qzp
