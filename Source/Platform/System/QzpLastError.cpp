/*
 * Each thread keeps its own last-error code, starting at ERROR_SUCCESS.
 */
#include "QzpLastError.h"

namespace qzp {
namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

}  // namespace qzp
