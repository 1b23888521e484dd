// The history window's container: ties the history graph (pane 803), its frame with the
// axis labels (pane 802), the window's controls (value type, duration, style, pause,
// options) and the graph options, a 24-byte record edited in a dialog and stored as the
// default in the preferences ('pref' 6100).
#pragma once

#include <array>

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CStats.h"
#include "ui/CPrintable.h"

class CHistoryBorderPane;
class CHistoryGraphView;
class IStatPrefsStore;

class CHistoryView : public LView,
                     public LListener,
                     public LCommander,
                     public IStatisticsContextHolder,
                     public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("HstV");
  static constexpr OSType kPrefsType = FOUR_CHAR_CODE("pref");
  static constexpr SInt16 kPrefsID = 6100;
  static constexpr ResIDT kOptionsDialog = 6101;
  static constexpr ResIDT kControlsRidL = 1408;
  static constexpr SInt16 kTitleStrings = 1408;
  enum : PaneIDT {
    kBorderPane = 802,
    kGraphPane = 803,
    kValueTypePane = 810,
    kDurationPane = 811,
    kBarsPane = 812,
    kAreaPane = 813,
    kLinePane = 814,
  };
  enum : PaneIDT {
    kBordersCheckbox = 610201,
    kBarsRadio = 610202,
    kAreaRadio = 610203,
    kLineRadio = 610204,
    kInteriorSwatch = 610302,
    kValueSwatch = 610303,
    kTextSwatch = 610304,
    kTitleSwatch = 610305,
  };

  struct SGraphOptions {
    UInt32 backgroundColor = 0x00FFFFFF;
    UInt32 interiorColor = 0x00000000;
    UInt32 valueColor = 0x000000EE;
    UInt32 textColor = 0x00000000;
    UInt32 titleColor = 0x00FF0000;
    UInt8 graphStyle = 1;
    UInt8 valueType = 1;
    UInt8 duration = 0;
    UInt8 drawBorders = 1;

    static constexpr size_t kStoredSize = 24;
    // Big-endian, as stored.
    std::array<UInt8, kStoredSize> Encode() const;
    // False (and the options untouched) for fewer than 24 bytes; a style, value type
    // or duration out of range keeps its default.
    bool Decode(const UInt8* inBytes, size_t inSize);
    bool operator==(const SGraphOptions&) const = default;
  };

  // Where the stored defaults are read and written (null: none, the defaults apply).
  using PrefsSource = IStatPrefsStore* (*)();
  static void SetPrefsSource(PrefsSource inSource);

  explicit CHistoryView(LStream* inStream);
  ~CHistoryView() override;

  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  virtual void DoGraphOptions();
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  virtual void DoPrint();

  const SGraphOptions& GetOptions() const { return mOptions; }
  CHistoryGraphView* GetGraphView() const { return mGraphView; }
  CHistoryBorderPane* GetBorderPane() const { return mBorderPane; }

 protected:
  void FinishCreateSelf() override;
  void ShowSelf() override;

 private:
  void ApplySettings();
  // Reads the dialog's controls into the options and applies them; 'Dflt' also stores
  // them.
  void TakeDialogSettings(LView& inDialog, MessageT inMessage);
  void StoreDefaults();

  SGraphOptions mOptions;
  CHistoryGraphView* mGraphView = nullptr;
  CHistoryBorderPane* mBorderPane = nullptr;
};
