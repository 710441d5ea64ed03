/*
 * Turns a sheet description into pages made by the installed host and runs the sheet through it.
 * The host is one atomic pointer for the process, null standing for a built-in host that shows
 * nothing. CreatePropertySheet() makes the pages in order, undoes them if one fails, and otherwise
 * passes them to run(), whose answer becomes the status.
 */
#include "extras/nxpropsheet.h"

#include <atomic>

namespace {

// Shows nothing: pages are tokens of no meaning, and every sheet fails.
class HeadlessSheetHost : public WinPropertySheetHost {
 public:
  // A non-null token lets page creation succeed, so the failure comes from run().
  void* createPage(const WinPropSheetPageSpec&) override { return this; }
  void destroyPage(void*) override {}
  std::intptr_t run(const WinPropSheetHeader&) override { return -1; }
};

HeadlessSheetHost& headlessHost() {
  static HeadlessSheetHost host;
  return host;
}

std::atomic<WinPropertySheetHost*> installedHost{nullptr};

}  // namespace

WinPropertySheetHost::~WinPropertySheetHost() = default;

WinPropertySheetHost* winPropertySheetHost() {
  WinPropertySheetHost* host = installedHost.load(std::memory_order_acquire);
  return host != nullptr ? host : &headlessHost();
}

WinPropertySheetHost* winSetPropertySheetHost(WinPropertySheetHost* host) {
  WinPropertySheetHost* previous = installedHost.exchange(host, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &headlessHost();
}

NxStatus NxPropertySheet::CreatePropertySheet() {
  if (m_sheet == nullptr || (m_sheet->pageCount != 0 && m_sheet->pages == nullptr))
    return NxFailure;
  // Read once, so the same host makes, destroys and runs the pages even if another is installed
  // meanwhile.
  WinPropertySheetHost* host = winPropertySheetHost();
  const std::uint32_t count = m_sheet->pageCount;
  // A sheet without pages still gets one slot, so the request is never for zero bytes.
  auto** handles = static_cast<void**>(ramAllocZ(sizeof(void*) * (count == 0 ? 1 : count)));
  if (handles == nullptr) return NxFailure;
  for (std::uint32_t i = 0; i < count; ++i) {
    NxPropertySheetPage& page = m_sheet->pages[i];
    WinPropSheetPageSpec spec;
    spec.flags = static_cast<std::uint32_t>(page.flags);
    spec.module = m_sheet->module;
    spec.templateId = static_cast<std::uint16_t>(page.templateId);
    spec.title = page.title;
    spec.dialogProc = page.dialogProc;
    spec.appValue = page.appValue;
    handles[i] = host->createPage(spec);
    page.pageHandle = handles[i];
    if (handles[i] == nullptr) {
      // If page 2 cannot be made, pages 0 and 1 are destroyed here.
      for (std::uint32_t k = 0; k < i; ++k) host->destroyPage(handles[k]);
      ramFree(handles);
      return NxFailure;
    }
  }
  WinPropSheetHeader header;
  header.flags = m_sheet->headerFlags;
  header.parent = m_sheet->parent;
  header.module = m_sheet->module;
  header.caption = m_sheet->caption;
  header.pageCount = count;
  header.startPage = 0;
  header.pages = handles;
  const std::intptr_t answer = host->run(header);
  ramFree(handles);
  return answer > 0 ? NxSuccess : NxFailure;
}
