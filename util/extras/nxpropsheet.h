// Property sheets from a plain description, shown through a property-sheet host.
//
// A program describes a sheet (caption, flags, parent, module) and its pages (title, dialog
// template id, dialog procedure, application value, flags); NxPropertySheet has the host make a
// page for each description, stores each page's handle in its description, and runs the sheet
// modally. There is no display: the installed host decides what "showing" means. The default
// host shows nothing and answers that the sheet failed; tests install a scripted host that hands
// out page handles and returns a chosen result.
//
// The host pointer is process-wide; a host must outlive every sheet it may still be running.
#pragma once

#include <cstdint>

#include "platform/bosres.h"
#include "ui/winmodel.h"

// A page's dialog procedure: window, message, two message parameters; the answer.
using WinDialogProc = std::intptr_t (*)(WinWindow* window, std::uint32_t message,
                                        std::uintptr_t wParam, std::intptr_t lParam);

// One page of a sheet. Every field is pointer-sized, in the order of the page description.
struct NxPropertySheetPage {
  const char* title = nullptr;
  std::uintptr_t templateId = 0;  // the dialog template's resource id (low 16 bits)
  WinDialogProc dialogProc = nullptr;
  std::intptr_t appValue = 0;  // handed to the page
  std::uintptr_t flags = 0;    // the page's flags
  std::uintptr_t unused5 = 0;
  void* pageHandle = nullptr;  // written by CreatePropertySheet
  std::uintptr_t unused7 = 0;
};

// The sheet.
struct NxPropertySheetInfo {
  WinWindow* parent = nullptr;
  std::uintptr_t unused = 0;
  BosModule module = nullptr;
  const char* caption = nullptr;
  std::uint32_t headerFlags = 0;
  std::uint32_t pageCount = 0;
  NxPropertySheetPage* pages = nullptr;
};

// What the host is given to make one page.
struct WinPropSheetPageSpec {
  std::uint32_t flags = 0;
  BosModule module = nullptr;
  std::uint16_t templateId = 0;
  const char* title = nullptr;
  WinDialogProc dialogProc = nullptr;
  std::intptr_t appValue = 0;
};

// What the host is given to run the sheet.
struct WinPropSheetHeader {
  std::uint32_t flags = 0;
  WinWindow* parent = nullptr;
  BosModule module = nullptr;
  const char* caption = nullptr;
  std::uint32_t pageCount = 0;
  std::uint32_t startPage = 0;
  void* const* pages = nullptr;
};

class DRVUTIL_API WinPropertySheetHost {
 public:
  virtual ~WinPropertySheetHost();
  // Makes a page; its handle, or null when it cannot be made.
  virtual void* createPage(const WinPropSheetPageSpec& page) = 0;
  // Releases a page that was made but will not be shown.
  virtual void destroyPage(void* page) = 0;
  // Shows the sheet modally; the pages are the host's from then on (it releases them). A
  // positive answer means the sheet was confirmed; 0 or -1 that it was cancelled or failed.
  virtual std::intptr_t run(const WinPropSheetHeader& header) = 0;
};

// The installed host (the headless default when none is installed); never null.
DRVUTIL_API WinPropertySheetHost* winPropertySheetHost();
// Installs `host` (null: the default again) and returns the one it replaces.
DRVUTIL_API WinPropertySheetHost* winSetPropertySheetHost(WinPropertySheetHost* host);

class DRVUTIL_API NxPropertySheet {
 public:
  explicit NxPropertySheet(NxPropertySheetInfo* sheet) : m_sheet(sheet) {}

  // Makes every page (its handle stored in the page's description) and shows the sheet with
  // start page 0. 0 when the sheet answered a positive value; 1 when it answered 0 or -1, when a
  // page could not be made (the pages made are released, the sheet is not shown), or when
  // memory runs out. Nothing is posted.
  NxStatus CreatePropertySheet();

  NxPropertySheetInfo* sheet() const { return m_sheet; }

 private:
  NxPropertySheetInfo* m_sheet;
};
