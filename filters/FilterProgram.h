// A compiled filter stream made ready to run many times. The stream is decoded once into a
// tree of operands, and the tree is then lowered to a branch program: a list of steps,
// each a test with the step (or the answer) its outcome leads to, so that a packet pays
// for no decoding and no walking of AND, OR and NOT, only for the tests the interpreter
// would run, in the same order. The test values are in host form, and each packet value
// the tests read (addresses, ports, raw protocol, physical layer) is fetched at most once
// per packet however many tests read it.
//
// A program that starts with a run of tests each of which either answers at once or
// passes on to the next (the usual OR of single-test filters a pack compiles) runs that
// run as a batch: the tests grouped by kind, each group a tight loop over values fetched
// once, and the answer that of the first test in run order that holds. The tests are
// free of side effects (plug-in tests, which are not, never join a batch), so the order
// they are tried in changes no answer.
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
  using TestFunction = bool (*)(const Test& test, Facts& facts);

 private:
  FilterProgram();

  // Where a step leads: the index of the next step, or kAnswer with the answer in the
  // low 16 bits.
  using Target = UInt32;
  static constexpr Target kAnswer = 0x80000000u;
  struct Step;
  struct Batch;
  class Parser;
  class Lowering;

  // Makes the batch of the run of tests at the entry, when it is long enough to pay.
  void MakeBatch();

  std::vector<Step> mSteps;
  Target mEntry = kAnswer;
  std::unique_ptr<Batch> mBatch;
  // The stream's bytes, which the string and plug-in tests read in place.
  std::vector<UInt8> mBytes;
};
