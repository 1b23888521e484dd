// Builds objects from object streams (the layout resources and stored objects):
//
//   stream := item* 'end.'
//   item   := 'objd' u32 length classID data ['begs' item* 'ends']
//
// Each object is made by the creator registered for its class ID (URegistrar), which
// reads the object's data from the stream. The objects between 'begs' and 'ends' are
// nested in the object before them: while they are read, that object is the default
// attachable (so nested attachments attach to it) and the build observer hears of it,
// so that the interface layer can make it the default superview and commander.
//
// An object of an unregistered class is skipped together with its nested objects.
// A damaged stream (unknown tag, unbalanced nesting, a length that runs past the end,
// an object that reads past its data) throws err_BadStreamData; a short stream throws
// eofErr. On a failure the first object, when its class was registered with its type,
// is deleted before the exception passes on.
#pragma once

#include "platform/powerplant/LException.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/powerplant/URegistrar.h"

class LCommander;
class LListener;
class LStream;
class LView;

constexpr ExceptionCode err_BadStreamData = FOUR_CHAR_CODE("bsdt");

class UReanimator {
 public:
  // Told about the structure of a stream as it is read. Calls nest: every
  // BeginSubObjects has its EndSubObjects, also when reading fails.
  class BuildObserver {
   public:
    virtual ~BuildObserver() = default;
    virtual void ObjectCreated(const URegistrar::CreatedObject& inObject) { (void)inObject; }
    virtual void BeginSubObjects(const URegistrar::CreatedObject& inParent) { (void)inParent; }
    virtual void EndSubObjects(const URegistrar::CreatedObject& inParent) { (void)inParent; }
  };
  // Installs an observer (null: none); answers the previous one.
  static BuildObserver* SetBuildObserver(BuildObserver* inObserver);

  // Reads the stream resource (searching the resource chain) and builds its objects.
  // Answers the first top-level object, or null when there is none. A missing resource
  // throws the Resource Manager's error (resNotFound when it gives none).
  static void* ReadObjects(ResType inResType, ResIDT inResID);
  static URegistrar::CreatedObject ReadObjectsInfo(ResType inResType, ResIDT inResID);

  // The same from a stream positioned at the first tag; the marker ends after 'end.'.
  static void* ObjectsFromStream(LStream* inStream);
  static URegistrar::CreatedObject ObjectsFromStreamInfo(LStream* inStream);

  // Layouts of the interface classes; defined by platform_ppgui (UViewReanimator), so
  // only programs that link it may call them.
  static LView* CreateView(ResIDT inViewID, LView* inSuperView, LCommander* inSuperCommander);
  static void LinkListenerToControls(LListener* inListener, LView* inContainer, ResIDT inRidlID);
  static void LinkListenerToBroadcasters(LListener* inListener, LView* inContainer, ResIDT inRidlID);
};
