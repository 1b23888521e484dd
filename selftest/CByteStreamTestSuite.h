// Self-test suite of CByteStream.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// Declares the cppunit fixture for CByteStream: suite() registers the cases, and setUp rebuilds
// the two member streams and the copied sentence before each one.
class CByteStream;

class CByteStreamTestSuite : public CppUnit::TestCase {
 public:
  CByteStreamTestSuite();
  explicit CByteStreamTestSuite(const std::string& name);
  ~CByteStreamTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Operator1();
  void IsEmpty();
  void GetCount();
  void GetSetMarker();
  void SetGetChunkSize();
  void GetData();
  void AcquireData();
  void SetLength();
  void GetLength();
  void ReadWriteBytes();
  void WriteReadString();
  void AtEnd();
  void GetPtrAtMarker();

 private:
  // The empty stream and the stream holding the sentence, both recreated in setUp and deleted in
  // the destructor.
  CByteStream* pEmptyByteStream = nullptr;
  CByteStream* pTestByteStream = nullptr;
  // Holds a copy of the 45-character test sentence that the data checks compare against.
  char pszTestString[128] = {};
};
