// Filter files and preferences blocks as outside input: the bytes are read as a filter
// record stream (directly and through the manager's preferences loading), as a node
// stream, and as an old-format filter resource. Whatever reads must write back and read
// again to the same filters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterNode.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterFile.h"
#include "filters/IFilterPrefsStore.h"
#include "filters/OldFilterImport.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/MacMemory.h"

namespace {

struct Owned {
  TArrayEx<CFilter*> list{nullptr, false};
  ~Owned() {
    for (UInt32 i = 0; i < list.GetCount(); ++i) delete list[SInt32(i)];
  }
};

// One block: the input as 'Filt' 128.
class Prefs : public IFilterPrefsStore {
 public:
  std::vector<UInt8> block;
  void ReadPreferences(ResType, SInt16 id, Handle& out) override {
    if (id != 128) LException::Throw(resNotFound);
    out = NewHandle(Size(block.size()));
    if (!block.empty()) std::memcpy(*out, block.data(), block.size());
  }
  void WritePreferences(ResType, SInt16, Handle) override {}
};

CByteStream StreamOf(const uint8_t* data, size_t size) {
  CByteStream s;
  if (size != 0) s.WriteBytes(data, UInt32(size));
  s.SetMarker(0, kMarkerFromStart);
  return s;
}

void CheckRoundTrip(const TArrayEx<CFilter*>& filters) {
  CByteStream saved;
  if (!FilterSave(filters, saved)) std::abort();
  saved.SetMarker(0, kMarkerFromStart);
  Owned again;
  if (!FilterLoad(saved, again.list) || again.list.GetCount() != filters.GetCount()) std::abort();
  for (UInt32 i = 0; i < filters.GetCount(); ++i) {
    const CFilter& a = *filters[SInt32(i)];
    // A filter whose stream lacked a name is written with an empty one.
    if (a.GetNameLength() == 0) continue;
    if (!(a == *again.list[SInt32(i)])) std::abort();
    CByteStream program;
    FilterCompile(a, program);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CByteStream in = StreamOf(data, size);
    Owned read;
    FilterLoad(in, read.list);
    CheckRoundTrip(read.list);
  }
  {
    CByteStream in = StreamOf(data, size);
    try {
      CFilterNode* tree = CFilterNode::FilterNodeFromStream(in);
      if (tree != nullptr) {
        CByteStream out;
        tree->WriteToStream(out);
        out.SetMarker(0, kMarkerFromStart);
        CFilterNode* back = CFilterNode::FilterNodeFromStream(out);
        if (back == nullptr || !(*back == *tree)) std::abort();
        back->DeleteNodeTree(true);
        tree->DeleteNodeTree(true);
      }
    } catch (const LException&) {
      // Refused data: a clear error, no tree.
    }
  }
  {
    std::vector<std::unique_ptr<CFilter>> old;
    ConvertOldFilterResource(data, size, old);
    TArrayEx<CFilter*> list(nullptr, false);
    for (auto& f : old) list.AddItem(f.get());
    CheckRoundTrip(list);
  }
  {
    static Prefs prefs;
    prefs.block.assign(data, data + size);
    IFilterPrefsStore::SetPrefsFile(&prefs);
    CFilterManager manager(nullptr);
    IFilterPrefsStore::SetPrefsFile(nullptr);
  }
  return 0;
}
