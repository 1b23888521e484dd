// Building panes, views and windows from layout resources ('PPob').
//
// The object reader (UReanimator) builds the objects of a stream; the build observer
// installed here makes each object with nested objects their default superview (when it
// is a view) and default commander (when it is a commander) while they are read, so
// that pane and commander constructors find where they belong. Panes and commanders
// install it when the first of them is made. Only classes registered with their type
// (URegistrar::RegisterType or the typed RegisterClass) are recognised as views and
// commanders.
//
// 'RidL' resources list pane IDs: u16 count, then each ID as s32.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"

class LCommander;
class LListener;
class LView;

class UViewReanimator {
 public:
  static void InstallBuildObserver();

  // Builds the 'PPob' inside inSuperView (null: none) under inSuperCommander (null:
  // none) and finishes its creation. The first object must be a view; anything else is
  // deleted and err_BadStreamData thrown.
  static LView* CreateView(ResIDT inViewID, LView* inSuperView, LCommander* inSuperCommander);

  // Makes inListener listen to each pane of inContainer named in the 'RidL' (panes that
  // are missing or do not broadcast are signalled and skipped). A missing list throws
  // the Resource Manager's error, a damaged one err_BadStreamData.
  static void LinkListenerToControls(LListener* inListener, LView* inContainer, ResIDT inRidlID);
  static void LinkListenerToBroadcasters(LListener* inListener, LView* inContainer, ResIDT inRidlID);

  // The pane IDs of a 'RidL' (errors as above).
  static std::vector<PaneIDT> ReadPaneIDList(ResIDT inRidlID);
};
