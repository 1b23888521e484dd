/*
 * Provides the progress factory for packet file readers. Each call of the returned maker opens a
 * dialog from layout kDialogID with the given caption and range, and SetValue moves its bar. The
 * dialog lives exactly as long as the returned object.
 */
#include "packets/files/ui/FileProgressWindow.h"

#include <memory>

#include "ui/ProgressDialog.h"

namespace {

class CFileProgressDialog : public IFileProgress {
 public:
  CFileProgressDialog(const unsigned char* caption, UInt32 min, UInt32 max)
      : mDialog(FileProgressWindow::kDialogID, 0) {
    mDialog.SetCaption(caption);
    mDialog.SetRange(min, max);
  }
  void SetValue(UInt32 value) override { mDialog.SetValue(value); }

 private:
  StProgressDialog mDialog;
};

}  // namespace

UFileProgress::Maker FileProgressWindow::Maker() {
  return [](const unsigned char* caption, UInt32 min, UInt32 max) -> std::unique_ptr<IFileProgress> {
    return std::make_unique<CFileProgressDialog>(caption, min, max);
  };
}
