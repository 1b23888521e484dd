/*
 * Walks an object stream tag by tag, building each object through the registry and keeping the
 * open 'begs' blocks on a stack. Each block saves the default attachable and makes its parent the
 * default until the matching 'ends'. The first object built is the result. On any exception every
 * open block is closed, so the observer sees each EndSubObjects; the caller's default attachable
 * is then restored and that first object deleted when its creator said how.
 */
#include "platform/powerplant/UReanimator.h"

#include <vector>

#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

constexpr UInt32 kTagObject = FOUR_CHAR_CODE("objd");
constexpr UInt32 kTagBegin = FOUR_CHAR_CODE("begs");
constexpr UInt32 kTagEnd = FOUR_CHAR_CODE("ends");
constexpr UInt32 kTagStreamEnd = FOUR_CHAR_CODE("end.");

// One observer for the whole program, null when none.
UReanimator::BuildObserver* sObserver = nullptr;

// One 'begs' block being read.
struct Block {
  URegistrar::CreatedObject parent;
  LAttachable* savedDefaultAttachable;
};

// Reads an object header and answers where its data ends.
SInt64 ReadObjectHeader(LStream& inStream, UInt32& outLength) {
  inStream >> outLength;
  SInt64 start = inStream.GetMarker();
  // The length counts the bytes after itself, so it must cover at least the four-byte class ID and
  // stay inside the stream: a length of 10 read with the marker at 20 ends the object at 30.
  if (outLength < 4 || start + SInt64(outLength) > inStream.GetLength()) {
    Throw_(err_BadStreamData);
  }
  return start + SInt64(outLength);
}

// Skips the nested objects of an object that was not built, up to its 'ends'.
void SkipBlock(LStream& inStream) {
  // Starts at depth 1 because the caller has just read the 'begs'; nested objects are jumped over
  // by their lengths, never built.
  int depth = 1;
  while (depth > 0) {
    UInt32 tag;
    inStream >> tag;
    if (tag == kTagObject) {
      UInt32 length;
      SInt64 end = ReadObjectHeader(inStream, length);
      inStream.SetMarker(end, streamFrom_Start);
    } else if (tag == kTagBegin) {
      ++depth;
    } else if (tag == kTagEnd) {
      --depth;
    } else {
      Throw_(err_BadStreamData);
    }
  }
}

}  // namespace

UReanimator::BuildObserver* UReanimator::SetBuildObserver(BuildObserver* inObserver) {
  BuildObserver* previous = sObserver;
  sObserver = inObserver;
  return previous;
}

void* UReanimator::ReadObjects(ResType inResType, ResIDT inResID) {
  return ReadObjectsInfo(inResType, inResID).object;
}

URegistrar::CreatedObject UReanimator::ReadObjectsInfo(ResType inResType, ResIDT inResID) {
  Handle resource = GetResource(inResType, inResID);
  ThrowIfResFail_(resource);
  // Read from a copy: building objects may load and release resources meanwhile.
  Handle copy = nullptr;
  // PtrToHand duplicates the resource's bytes into a new handle, and the stream reads that handle.
  ThrowIfOSErr_(PtrToHand(*resource, &copy, GetHandleSize(resource)));
  LHandleStream stream(copy);
  return ObjectsFromStreamInfo(&stream);
}

void* UReanimator::ObjectsFromStream(LStream* inStream) {
  return ObjectsFromStreamInfo(inStream).object;
}

URegistrar::CreatedObject UReanimator::ObjectsFromStreamInfo(LStream* inStream) {
  ThrowIfNil_(inStream);
  LStream& stream = *inStream;
  LAttachable* outerDefaultAttachable = LAttachable::GetDefaultAttachable();
  URegistrar::CreatedObject root;
  URegistrar::CreatedObject current;
  std::vector<Block> blocks;

  auto endBlock = [&]() {
    Block block = blocks.back();
    blocks.pop_back();
    LAttachable::SetDefaultAttachable(block.savedDefaultAttachable);
    if (sObserver != nullptr) {
      sObserver->EndSubObjects(block.parent);
    }
    return block.parent;
  };

  try {
    for (;;) {
      UInt32 tag;
      stream >> tag;
      if (tag == kTagStreamEnd) {
        if (!blocks.empty()) {
          Throw_(err_BadStreamData);
        }
        break;
      }
      if (tag == kTagObject) {
        UInt32 length;
        SInt64 end = ReadObjectHeader(stream, length);
        ClassIDT classID;
        stream >> classID;
        current = URegistrar::CreateObjectInfo(classID, &stream);
        if (current.object != nullptr) {
          // Blocks open only under a built object, which is the root or came after it, so the root
          // is always a top-level object.
          if (root.object == nullptr) {
            root = current;
          }
          if (sObserver != nullptr) {
            sObserver->ObjectCreated(current);
          }
        }
        // A creator that read beyond its length means damaged data; one that read less is moved on
        // to the end, so its unread bytes are skipped.
        if (stream.GetMarker() > end) {
          Throw_(err_BadStreamData);
        }
        stream.SetMarker(end, streamFrom_Start);
      } else if (tag == kTagBegin) {
        if (current.object == nullptr) {
          // Nothing to nest the objects in: a skipped object, or no object at all.
          SkipBlock(stream);
          continue;
        }
        // The block remembers the default attachable in force so that 'ends' can bring it back,
        // and the new parent's LAttachable part becomes the default.
        blocks.push_back(Block{current, LAttachable::GetDefaultAttachable()});
        LAttachable::SetDefaultAttachable(current.attachable);
        if (sObserver != nullptr) {
          sObserver->BeginSubObjects(current);
        }
      } else if (tag == kTagEnd) {
        if (blocks.empty()) {
          Throw_(err_BadStreamData);
        }
        // After 'ends' the parent is current again, so a 'begs' that follows would nest further
        // objects in it.
        current = endBlock();
      } else {
        Throw_(err_BadStreamData);
      }
    }
  } catch (...) {
    while (!blocks.empty()) {
      endBlock();
    }
    LAttachable::SetDefaultAttachable(outerDefaultAttachable);
    // Only the root is deleted, and only when it was registered with its type; objects of untyped
    // creators have no destroy function.
    if (root.object != nullptr && root.destroy != nullptr) {
      root.destroy(root.object);
    }
    throw;
  }
  LAttachable::SetDefaultAttachable(outerDefaultAttachable);
  return root;
}
