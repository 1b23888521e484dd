// Feeds arbitrary bytes to the XML reader: the whole-document parser, the writer over
// whatever it accepted, and the pull reader walked the way the name-file import walks
// it. Malformed input may only end in XParseException.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/ByteStream.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"

namespace {

void WholeDocument(const CByteStream& input) {
  XXMLDoc doc;
  try {
    doc.ParseStream(input);
  } catch (const XParseException&) {
    return;
  }
  if (doc.GetRootElement() == nullptr) {
    return;
  }
  CByteStream output;
  doc.BuildStream(output);
  XXMLDoc again;
  try {
    again.ParseStream(output);
  } catch (const XParseException&) {
    // Comments become elements named after their text, which need not be a name.
  }
}

void PullReader(const CByteStream& input) {
  XXMLParseIterator iter;
  if (!iter.SetDataSource(input) || !iter.InitParser()) {
    return;
  }
  XXMLElement root;
  if (!iter.NextChild(root, nullptr)) {
    return;
  }
  XXMLElement entry;
  while (iter.NextChild(entry, &root)) {
    XXMLElement leaf;
    while (iter.NextRoot(leaf, &entry)) {
      leaf.Reset();
    }
    if (!iter.EndElement(&entry)) {
      break;
    }
    entry.Reset();
  }
  iter.EndElement(&root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) {
    return 0;
  }
  CByteStream input(const_cast<uint8_t*>(data), UInt32(size), false);
  WholeDocument(input);
  PullReader(input);
  // Names and comment texts accumulate in the program-wide dictionary; start each input
  // afresh so that a long run does not grow it without bound.
  XXMLDoc::GetGlobalDictionary().Reset();
  return 0;
}
