// Printing on the host: pages go into a PDF file that the user chooses. The page setup
// dialog picks paper and orientation; the print dialog asks for the target file and the
// page range. Tests script both answers; without a display and without a script the
// dialogs answer "cancelled" at once.
#pragma once

#include <memory>
#include <string>

#include "platform/host/HostRaster.h"

namespace host {

enum class PaperKind { USLetter, A4 };

struct PageSetup {
  PaperKind paper = PaperKind::USLetter;
  bool landscape = false;
};

// The paper's size in points (1/72 inch) as oriented.
void PaperSize(const PageSetup& setup, int* width, int* height);

// True when the user accepts; ioSetup then holds the choice.
bool RunPageSetupDialog(PageSetup& ioSetup);

struct PrintJob {
  std::string path;      // the PDF file (UTF-8)
  int firstPage = 1;     // 1-based, inclusive
  int lastPage = 0x7FFFFFFF;
};

// Asks for the PDF file and the pages (minPage..maxPage offered; maxPage 0: unknown).
// True when the user accepts with a file named.
bool RunPrintDialog(const std::string& title, int minPage, int maxPage, PrintJob& ioJob);

// A PDF document built in memory and written to its file as a whole when closed, so a
// failed or cancelled job leaves no file behind.
class PdfOutput {
 public:
  PdfOutput(const std::string& path, int paperWidth, int paperHeight, const std::string& title);
  ~PdfOutput();
  PdfOutput(const PdfOutput&) = delete;
  PdfOutput& operator=(const PdfOutput&) = delete;

  // One page: the image (one pixel per point) placed at (left, top) of the paper.
  void AddPage(const HostRaster& image, int left, int top);
  int PageCount() const { return mPages; }
  // Writes the file; false when it cannot be written. Without pages nothing is written.
  bool Finish();
  // Drops the document.
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  int mPages = 0;
};

namespace PrintTesting {

// The next page setup dialog ends with this answer.
void ScriptPageSetup(bool accept, PaperKind paper, bool landscape);
// The next print dialog ends with this answer (the range as typed into it).
void ScriptPrintDialog(bool accept, const std::string& path, int firstPage, int lastPage);
void ClearScripts();
int PrintDialogsShown();
int PageSetupDialogsShown();

}  // namespace PrintTesting

}  // namespace host
