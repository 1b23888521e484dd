/*
 * Implements the page setup and print dialogs as Qt dialogs and builds PDF output in memory. Each
 * dialog takes the oldest queued test script. With a script it is still built and run, and a
 * zero-delay timer fills in the scripted answer and closes it. Without a script on a headless host
 * it returns false without showing anything. PdfOutput paints pages through a QPdfWriter into a
 * byte buffer, and Finish writes those bytes to the chosen path through QSaveFile in one step.
 */
#include "platform/host/HostPrinting.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <deque>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

// One queued answer for a page setup dialog; the queues are first in, first out, and each dialog
// call consumes at most one entry.
struct SetupScript {
  bool accept;
  PaperKind paper;
  bool landscape;
};

struct PrintScript {
  bool accept;
  std::string path;
  int first;
  int last;
};

// Function-local statics, so the queues are built on first use whatever the static initialisation
// order.
std::deque<SetupScript>& SetupScripts() {
  static std::deque<SetupScript> scripts;
  return scripts;
}

std::deque<PrintScript>& PrintScripts() {
  static std::deque<PrintScript> scripts;
  return scripts;
}

// Counted on every dialog call, including scripted ones and headless cancels, and read through
// PrintTesting.
int gPrintDialogs = 0;
int gSetupDialogs = 0;

}  // namespace

// Sizes are in points: A4 is 595×842 and US Letter 612×792. Landscape swaps them, so A4 landscape
// gives 842×595. Either out-pointer may be null to skip it.
void PaperSize(const PageSetup& setup, int* width, int* height) {
  int w = setup.paper == PaperKind::A4 ? 595 : 612;
  int h = setup.paper == PaperKind::A4 ? 842 : 792;
  if (setup.landscape) std::swap(w, h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

bool RunPageSetupDialog(PageSetup& ioSetup) {
  EnsureApplication();
  ++gSetupDialogs;
  // The queue is popped before the headless check, so a scripted answer is always used by this
  // very call.
  const bool scripted = !SetupScripts().empty();
  const SetupScript script = scripted ? SetupScripts().front() : SetupScript{false, PaperKind::USLetter, false};
  if (scripted) SetupScripts().pop_front();
  if (!scripted && IsHeadless()) return false;

  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Page Setup"));
  auto* form = new QFormLayout(&dialog);
  auto* paper = new QComboBox(&dialog);
  paper->addItem(QStringLiteral("US Letter"));
  paper->addItem(QStringLiteral("A4"));
  // Combo index 0 is US Letter and 1 is A4; the scripted answer and the read after exec depend on
  // that order.
  paper->setCurrentIndex(ioSetup.paper == PaperKind::A4 ? 1 : 0);
  form->addRow(QStringLiteral("Paper:"), paper);
  auto* portrait = new QRadioButton(QStringLiteral("Portrait"), &dialog);
  auto* landscape = new QRadioButton(QStringLiteral("Landscape"), &dialog);
  (ioSetup.landscape ? landscape : portrait)->setChecked(true);
  auto* orientation = new QHBoxLayout;
  orientation->addWidget(portrait);
  orientation->addWidget(landscape);
  form->addRow(QStringLiteral("Orientation:"), orientation);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (scripted) {
    // A zero-delay single shot fires only once exec() runs the dialog's event loop. The script
    // then sets the controls and closes the dialog through the same accept and reject path a user
    // takes. Parenting the timer to the dialog ties it to the dialog's life.
    QTimer::singleShot(0, &dialog, [&, script] {
      if (!script.accept) {
        dialog.reject();
        return;
      }
      paper->setCurrentIndex(script.paper == PaperKind::A4 ? 1 : 0);
      (script.landscape ? landscape : portrait)->setChecked(true);
      dialog.accept();
    });
  }
  // The widgets are read only on accept; on cancel ioSetup stays unchanged.
  if (dialog.exec() != QDialog::Accepted) return false;
  ioSetup.paper = paper->currentIndex() == 1 ? PaperKind::A4 : PaperKind::USLetter;
  ioSetup.landscape = landscape->isChecked();
  return true;
}

bool RunPrintDialog(const std::string& title, int minPage, int maxPage, PrintJob& ioJob) {
  EnsureApplication();
  ++gPrintDialogs;
  const bool scripted = !PrintScripts().empty();
  const PrintScript script = scripted ? PrintScripts().front() : PrintScript{false, {}, 1, 1};
  if (scripted) PrintScripts().pop_front();
  if (!scripted && IsHeadless()) return false;

  // Pages count from 1. A maxPage below minPage, such as 0 for unknown, makes the top 0x7FFFFFFF,
  // the same as PrintJob's default lastPage. Example: minPage 0 and maxPage 0 offer 1..0x7FFFFFFF.
  minPage = std::max(minPage, 1);
  const int top = maxPage >= minPage ? maxPage : 0x7FFFFFFF;
  QDialog dialog;
  dialog.setWindowTitle(title.empty() ? QStringLiteral("Print") : QString::fromUtf8(title.c_str()));
  auto* form = new QFormLayout(&dialog);
  auto* file = new QLineEdit(QString::fromUtf8(ioJob.path.c_str()), &dialog);
  auto* choose = new QPushButton(QStringLiteral("Choose…"), &dialog);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file);
  fileRow->addWidget(choose);
  form->addRow(QStringLiteral("Save as PDF:"), fileRow);
  // The lambda captures the locals by reference; it can only run inside exec() below, while they
  // exist.
  QObject::connect(choose, &QPushButton::clicked, &dialog, [&] {
    FollowConfigFolder();
    const QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Save as PDF"), file->text(),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (!path.isEmpty()) file->setText(path);
  });
  auto* all = new QRadioButton(QStringLiteral("All"), &dialog);
  auto* some = new QRadioButton(QStringLiteral("From:"), &dialog);
  auto* from = new QSpinBox(&dialog);
  auto* to = new QSpinBox(&dialog);
  from->setRange(minPage, top);
  to->setRange(minPage, top);
  // All is preselected only when the job's range covers the whole offered range. Out-of-range
  // values are clamped into the spin boxes. Example: range 1..10 with the job's defaults selects
  // All and shows 1 to 10.
  const bool wholeRange = ioJob.firstPage <= minPage && ioJob.lastPage >= top;
  from->setValue(std::clamp(ioJob.firstPage, minPage, top));
  to->setValue(std::clamp(ioJob.lastPage, minPage, top));
  (wholeRange ? all : some)->setChecked(true);
  auto* pagesRow = new QHBoxLayout;
  pagesRow->addWidget(all);
  pagesRow->addWidget(some);
  pagesRow->addWidget(from);
  pagesRow->addWidget(new QLabel(QStringLiteral("to:"), &dialog));
  pagesRow->addWidget(to);
  form->addRow(QStringLiteral("Pages:"), pagesRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Print"));
  // Print closes the dialog only when the file field holds more than whitespace; otherwise the
  // click does nothing.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (!file->text().trimmed().isEmpty()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (scripted) {
    QTimer::singleShot(0, &dialog, [&, script] {
      if (!script.accept) {
        dialog.reject();
        return;
      }
      file->setText(QString::fromUtf8(script.path.c_str()));
      // Same whole-range test as above, so a script passing the PrintJob defaults selects All.
      const bool scriptAll = script.first <= minPage && script.last >= top;
      (scriptAll ? all : some)->setChecked(true);
      from->setValue(std::clamp(script.first, minPage, top));
      to->setValue(std::clamp(script.last, minPage, top));
      if (file->text().trimmed().isEmpty()) {
        dialog.reject();  // a user could not press Print without a file
      } else {
        dialog.accept();
      }
    });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  ioJob.path = file->text().trimmed().toStdString();
  // All stores the full range minPage..top. With From, a to below from becomes a single page: from
  // 5 to 3 gives 5..5.
  if (all->isChecked()) {
    ioJob.firstPage = minPage;
    ioJob.lastPage = top;
  } else {
    ioJob.firstPage = from->value();
    ioJob.lastPage = std::max(from->value(), to->value());
  }
  return true;
}

// The writer writes into `bytes` through `buffer`. The painter is created by the first AddPage, so
// a painter here means at least one page exists.
struct PdfOutput::Impl {
  std::string path;
  QByteArray bytes;
  QBuffer buffer{&bytes};
  std::unique_ptr<QPdfWriter> writer;
  std::unique_ptr<QPainter> painter;
  int width = 0;
  int height = 0;
};

PdfOutput::PdfOutput(const std::string& path, int paperWidth, int paperHeight, const std::string& title)
    : mImpl(std::make_unique<Impl>()) {
  EnsureApplication();
  mImpl->path = path;
  mImpl->width = std::max(paperWidth, 1);
  mImpl->height = std::max(paperHeight, 1);
  mImpl->buffer.open(QIODevice::WriteOnly);
  mImpl->writer = std::make_unique<QPdfWriter>(&mImpl->buffer);
  // At 72 dpi one device unit is one point, so with zero margins the images are placed at one
  // pixel per point from the paper's corner.
  mImpl->writer->setResolution(72);
  mImpl->writer->setTitle(QString::fromUtf8(title.c_str()));
  mImpl->writer->setCreator(QStringLiteral("Skelvar"));
  // ExactMatch keeps the given size instead of snapping to a nearby standard one. Orientation
  // stays Portrait because width and height already carry the landscape swap.
  const QPageSize size(QSizeF(mImpl->width, mImpl->height), QPageSize::Point, QString(), QPageSize::ExactMatch);
  mImpl->writer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

// An unfinished output is dropped without writing a file; after Finish or Abandon this does
// nothing.
PdfOutput::~PdfOutput() { Abandon(); }

// After Finish or Abandon mImpl is null and further pages are ignored. Beginning the painter on
// the writer opens the first page, and each later page needs newPage first.
void PdfOutput::AddPage(const HostRaster& image, int left, int top) {
  if (mImpl == nullptr) return;
  if (mImpl->painter == nullptr) {
    mImpl->painter = std::make_unique<QPainter>(mImpl->writer.get());
    // Text and lines in the page image stay sharp: no lossy image compression.
    mImpl->painter->setRenderHint(QPainter::LosslessImageRendering);
  } else {
    mImpl->writer->newPage();
  }
  QPainter& p = *mImpl->painter;
  const QImage& pixels = RasterImage(image);
  p.drawImage(QRect(left, top, pixels.width(), pixels.height()), pixels);
  ++mPages;
}

bool PdfOutput::Finish() {
  if (mImpl == nullptr) return false;
  bool ok = true;
  if (mImpl->painter != nullptr) {
    // The painter is ended and the writer destroyed first so the PDF is complete in `bytes` before
    // writing. QSaveFile replaces the target only when commit succeeds.
    mImpl->painter->end();
    mImpl->painter.reset();
    mImpl->writer.reset();
    mImpl->buffer.close();
    QSaveFile file(QString::fromUtf8(mImpl->path.c_str()));
    ok = file.open(QIODevice::WriteOnly) && file.write(mImpl->bytes) == mImpl->bytes.size() && file.commit();
  }
  mImpl.reset();
  return ok;
}

void PdfOutput::Abandon() {
  if (mImpl == nullptr) return;
  // Ending the painter closes the document cleanly in memory; nothing is written to disk.
  if (mImpl->painter != nullptr) mImpl->painter->end();
  mImpl.reset();
}

namespace PrintTesting {

// Scripts queue in call order; each later dialog call takes the oldest one.
void ScriptPageSetup(bool accept, PaperKind paper, bool landscape) {
  SetupScripts().push_back(SetupScript{accept, paper, landscape});
}

void ScriptPrintDialog(bool accept, const std::string& path, int firstPage, int lastPage) {
  PrintScripts().push_back(PrintScript{accept, path, firstPage, lastPage});
}

void ClearScripts() {
  SetupScripts().clear();
  PrintScripts().clear();
}

int PrintDialogsShown() { return gPrintDialogs; }
int PageSetupDialogsShown() { return gSetupDialogs; }

}  // namespace PrintTesting

}  // namespace host
