/*
 * Reports code page 932 for ANSI always, and for OEM unless the control surface has stored another
 * nonzero page.
 */
#include "QzpCodePage.h"

#include <atomic>

namespace qzp {
namespace {

constexpr UINT kJapaneseCodePage = 932;
std::atomic<UINT> g_oemCodePage{0};

}  // namespace

UINT GetOEMCP()
{
    // Zero means no page was set, so the OEM page falls back to 932.
    UINT chosen = g_oemCodePage.load();
    return chosen != 0 ? chosen : kJapaneseCodePage;
}

UINT GetACP() { return kJapaneseCodePage; }

void SetOemCodePageSetting(UINT codePage) { g_oemCodePage.store(codePage); }
}  // namespace qzp
