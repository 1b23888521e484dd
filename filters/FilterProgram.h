// A compiled filter stream made ready to run many times: decoded once into a flat tree
// of nodes whose tests hold their values in host form. A packet then pays for no
// decoding, and each packet value the tests read (addresses, ports, raw protocol,
// physical layer) is fetched at most once per packet however many tests read it.
//
// Answers as FilterCompare does on the same stream. Streams of a form it does not model
// (nesting beyond kFilterMaxNesting, a malformed OR or AND, bytes behind an inner halt)
// are not prepared; their users interpret the stream instead.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "filters/FilterTypes.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

class CPacket;
class CPluginClient;

class FilterProgram {
 public:
  // Null when the stream cannot be prepared.
  static std::unique_ptr<FilterProgram> Prepare(const UInt8* stream, std::size_t length);

  // The answer FilterCompare gives on the stream from its start. May run on several
  // threads at once.
  FILTER_ID Run(const CPacket& packet, CPluginClient* client, UInt16& sliceLength) const;

  ~FilterProgram();
  FilterProgram(const FilterProgram&) = delete;
  FilterProgram& operator=(const FilterProgram&) = delete;

  // A test and what one run has learnt of its packet (defined where the program runs).
  struct Test;
  struct Facts;

 private:
  FilterProgram();

  enum class Kind : UInt8 { kNever, kTest, kNot, kOr, kAnd };
  struct Node {
    Kind kind;
    FILTER_ID id;     // the ID a match of this node answers (kFilterID_Invalid: none)
    UInt32 count;     // operands of an OR or AND
    UInt32 next;      // index of the node behind this node's subtree
    UInt32 test;      // index into mTests
  };
  class Parser;

  FILTER_ID Eval(UInt32 index, Facts& facts) const;
  // Eval, with a test node run in place.
  FILTER_ID Operand(UInt32 index, Facts& facts) const;
  bool RunTest(const Test& test, Facts& facts) const;

  std::vector<Node> mNodes;
  std::vector<Test> mTests;
  // The stream's bytes, which the string and plug-in tests read in place.
  std::vector<UInt8> mBytes;
};
