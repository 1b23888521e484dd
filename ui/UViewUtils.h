// Panes of a view reached by pane ID: show, hide, enable, activate, refresh or draw them,
// and attach listeners and attachments to them. A null view or a missing pane is
// signalled and the call does nothing, except in LinkListenerToBroadcasters, which
// throws.
#pragma once

#include "platform/powerplant/PPTypes.h"

class LAttachment;
class LListener;
class LView;

class UViewUtils {
 public:
  static void RefreshPaneByID(LView* inView, PaneIDT inID);
  static void DrawPaneByID(LView* inView, PaneIDT inID);
  static void ShowHidePaneByID(LView* inView, PaneIDT inID, bool inShow);
  static void EnableDisablePaneByID(LView* inView, PaneIDT inID, bool inEnable);
  static void ActivateDeactivatePaneByID(LView* inView, PaneIDT inID, bool inActivate);
  static void AddAttachmentToPaneByID(LView* inView, PaneIDT inID, LAttachment* inAttachment, LAttachment* inBefore,
                                      bool inOwnsAttachment);
  static void LinkListenerToControlByID(LListener* inListener, LView* inView, PaneIDT inID);
  // At most 100 panes; each must be a broadcaster. Panes before a failing one stay
  // linked.
  static void LinkListenerToBroadcasters(LListener* inListener, LView* inView, const PaneIDT* inPaneIDArray,
                                         int inPaneIDCount);
};
