/*
 * Exercises CByteStream, a byte buffer that grows as it is written and keeps a read/write marker.
 * setUp copies the test sentence into the fixture's buffer, creates an empty stream, and creates a
 * test stream holding that sentence written from offset 0. Some cases query those two fixture
 * streams. Others build their own streams over caller-supplied blocks, with a flag that says
 * whether the stream takes the block. Reads and writes move the marker, so cases rewind with
 * SetMarker before reading back what they wrote.
 */
#include "selftest/CByteStreamTestSuite.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ByteStream.h"
#include "selftest/SelfTestAssert.h"

namespace {
// The sentence is 45 characters long, which is why GetData and AcquireData compare exactly 45
// bytes.
constexpr char kTestText[] = "The quick brown fox jumped over the lazy dog.";
}  // namespace

CByteStreamTestSuite::CByteStreamTestSuite() : CppUnit::TestCase("CByteStreamTestSuite") {}

CByteStreamTestSuite::CByteStreamTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CByteStreamTestSuite::~CByteStreamTestSuite() {
  delete pEmptyByteStream;
  delete pTestByteStream;
}

CppUnit::Test* CByteStreamTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CByteStreamTestSuite");
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, Operator1));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, IsEmpty));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, GetCount));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, GetSetMarker));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, SetGetChunkSize));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, GetData));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, AcquireData));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, SetLength));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, GetLength));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, ReadWriteBytes));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, WriteReadString));
  suite->addTest(SELFTEST_CASE(CByteStreamTestSuite, AtEnd));
  return suite.release();
}

void CByteStreamTestSuite::setUp() {
  // The 45 characters plus the terminator fit easily in the 128-byte buffer.
  std::strcpy(pszTestString, kTestText);
  pEmptyByteStream = new CByteStream;
  pTestByteStream = new CByteStream;
  pTestByteStream->SetMarker(0, kMarkerFromStart);
  // Write adds the characters without a terminator: GetLength expects 5 bytes plus "Test String"
  // to total 16.
  pTestByteStream->Write(pszTestString);
}

void CByteStreamTestSuite::Constructor1() {
  CByteStream* pStream = new CByteStream;
  SELFTEST_ASSERT(pStream != NULL);
  delete pStream;
}

void CByteStreamTestSuite::Constructor2() {
  unsigned char inData[4] = {0, 1, 2, 3};
  unsigned char outData[4] = {};

  // The block here is a stack array passed with false. In the second half a malloc block is passed
  // with true, and the test never frees that block itself.
  CByteStream* pStream = new CByteStream(inData, 4, false);
  SELFTEST_ASSERT(pStream != NULL);
  pStream->ReadBytes(outData, 4);
  SELFTEST_ASSERT(inData[0] == outData[0]);
  SELFTEST_ASSERT(inData[1] == outData[1]);
  SELFTEST_ASSERT(inData[2] == outData[2]);
  SELFTEST_ASSERT(inData[3] == outData[3]);
  delete pStream;

  void* pBlock = std::malloc(4);
  std::memcpy(pBlock, inData, 4);
  // outData is reset to 0xFF so the second read is checked on its own, not on bytes left over from
  // the first read.
  std::memset(outData, 0xFF, sizeof outData);
  pStream = new CByteStream(pBlock, 4, true);
  SELFTEST_ASSERT(pStream != NULL);
  pStream->ReadBytes(outData, 4);
  SELFTEST_ASSERT(inData[0] == outData[0]);
  SELFTEST_ASSERT(inData[1] == outData[1]);
  SELFTEST_ASSERT(inData[2] == outData[2]);
  SELFTEST_ASSERT(inData[3] == outData[3]);
  delete pStream;
}

void CByteStreamTestSuite::Constructor3() {
  unsigned char inData[4] = {0, 1, 2, 3};
  unsigned char outData[4] = {};

  CByteStream* pStream = new CByteStream(inData, 4, false);
  // A copy of a stream made over the caller's block must read the same four bytes from its start.
  CByteStream* pCopyStream = new CByteStream(*pStream);
  SELFTEST_ASSERT(pCopyStream != NULL);
  SELFTEST_ASSERT(pCopyStream->ReadBytes( outData, 4 ));
  SELFTEST_ASSERT(inData[0] == outData[0]);
  SELFTEST_ASSERT(inData[1] == outData[1]);
  SELFTEST_ASSERT(inData[2] == outData[2]);
  SELFTEST_ASSERT(inData[3] == outData[3]);
  delete pCopyStream;
  delete pStream;

  void* pBlock = std::malloc(4);
  std::memcpy(pBlock, inData, 4);
  std::memset(outData, 0xFF, sizeof outData);
  pStream = new CByteStream(pBlock, 4, true);
  pCopyStream = new CByteStream(*pStream);
  SELFTEST_ASSERT(pCopyStream != NULL);
  SELFTEST_ASSERT(pCopyStream->ReadBytes( outData, 4 ));
  SELFTEST_ASSERT(inData[0] == outData[0]);
  SELFTEST_ASSERT(inData[1] == outData[1]);
  SELFTEST_ASSERT(inData[2] == outData[2]);
  SELFTEST_ASSERT(inData[3] == outData[3]);
  delete pCopyStream;
  delete pStream;
}

void CByteStreamTestSuite::Operator1() {
  unsigned char inData[4] = {0, 1, 2, 3};
  unsigned char outData[4] = {};
  CByteStream theStream(inData, 4, false);
  // The four bytes are read back through a pointer to a stream built on the stack.
  CByteStream* pStream = &theStream;
  pStream->ReadBytes(outData, 4);
  SELFTEST_ASSERT(inData[0] == outData[0]);
  SELFTEST_ASSERT(inData[1] == outData[1]);
  SELFTEST_ASSERT(inData[2] == outData[2]);
  SELFTEST_ASSERT(inData[3] == outData[3]);
}

void CByteStreamTestSuite::IsEmpty() {
  SELFTEST_ASSERT(pEmptyByteStream->IsEmpty());
  SELFTEST_ASSERT(!pTestByteStream->IsEmpty());
  CByteStream theStream;
  SELFTEST_ASSERT(theStream.IsEmpty());
  theStream.Write("test");
  SELFTEST_ASSERT(!theStream.IsEmpty());
}

void CByteStreamTestSuite::GetCount() {
  UInt32 nCount1 = pEmptyByteStream->GetCount();
  UInt32 nCount2 = pTestByteStream->GetCount();
  SELFTEST_ASSERT(nCount1 == 0);
  SELFTEST_ASSERT(nCount2 != 0);
}

void CByteStreamTestSuite::GetSetMarker() {
  SELFTEST_ASSERT(pEmptyByteStream->GetMarker() == 0);
  // The empty stream has length 0, so the marker is expected to stay at 0 rather than move to 100.
  pEmptyByteStream->SetMarker(100, kMarkerFromStart);
  SELFTEST_ASSERT(pEmptyByteStream->GetMarker() == 0);

  pTestByteStream->SetMarker(0, kMarkerFromStart);
  SELFTEST_ASSERT(pTestByteStream->GetMarker() == 0);
  // An offset of 0 from the end puts the marker at the length, 45 for the sentence. The last pair
  // rewinds to 0 and then steps 5 from there, giving 5.
  pTestByteStream->SetMarker(0, kMarkerFromEnd);
  SELFTEST_ASSERT(pTestByteStream->GetMarker() == pTestByteStream->GetLength());
  pTestByteStream->SetMarker(0, kMarkerFromStart);
  pTestByteStream->SetMarker(5, kMarkerFromCurrent);
  SELFTEST_ASSERT(pTestByteStream->GetMarker() == 5);
}

void CByteStreamTestSuite::SetGetChunkSize() {
  // Each of these values, from 0 up to the largest UInt32, must come back unchanged on both the
  // empty stream and the filled one.
  const UInt32 nChunk1 = 0;
  const UInt32 nChunk2 = 9;
  const UInt32 nChunk3 = 0xFFFFFFFFu;
  for (CByteStream* pStream : {pEmptyByteStream, pTestByteStream}) {
    pStream->SetChunkSize(nChunk1);
    UInt32 nChunkOut = pStream->GetChunkSize();
    SELFTEST_ASSERT(nChunkOut == nChunk1);
    pStream->SetChunkSize(nChunk2);
    nChunkOut = pStream->GetChunkSize();
    SELFTEST_ASSERT(nChunkOut == nChunk2);
    pStream->SetChunkSize(nChunk3);
    nChunkOut = pStream->GetChunkSize();
    SELFTEST_ASSERT(nChunkOut == nChunk3);
  }
}

void CByteStreamTestSuite::GetData() {
  const char* pData = static_cast<const char*>(pTestByteStream->GetData());
  SELFTEST_ASSERT(pData != NULL);
  SELFTEST_ASSERT(!strncmp(pData, pszTestString, 45));
}

void CByteStreamTestSuite::AcquireData() {
  CByteStream* pStream = pTestByteStream;
  // AcquireData hands the block over to the caller, which releases it with free. The stream's
  // count must then be 0.
  char* pThief = static_cast<char*>(pStream->AcquireData());
  SELFTEST_ASSERT(pThief != NULL);
  // The comparison result is saved before the free, and the assertion runs after it, so a failing
  // check neither reads freed memory nor leaks the block.
  bool same = std::strncmp(pThief, pszTestString, 45) == 0;
  std::free(pThief);
  SELFTEST_ASSERT_MESSAGE("!_tcsncmp(pThief, pszTestString, 45)", same);
  SELFTEST_ASSERT(pStream->GetCount() == 0);
}

void CByteStreamTestSuite::SetLength() {
  // All three pointers name the same fixture stream, so each call acts on the result of the
  // previous one: the length goes from 45 to 0, then to 60, then to 5.
  CByteStream* pZeroStream = pTestByteStream;
  CByteStream* pLargerStream = pTestByteStream;
  CByteStream* pSmallerStream = pTestByteStream;
  pZeroStream->SetLength(0);
  SELFTEST_ASSERT(pZeroStream->GetCount() == 0);
  pLargerStream->SetLength(60);
  SELFTEST_ASSERT(pLargerStream->GetCount() == 60);
  pSmallerStream->SetLength(5);
  SELFTEST_ASSERT(pSmallerStream->GetCount() == 5);
}

void CByteStreamTestSuite::GetLength() {
  CByteStream theStream;
  const unsigned char bytes[5] = {1, 2, 3, 4, 5};
  // 5 raw bytes plus the 11 characters of "Test String" with no terminator gives the 16 checked
  // below.
  theStream.WriteBytes(bytes, 5);
  SELFTEST_ASSERT(theStream.GetLength() == 5);
  theStream.Write("Test String");
  SELFTEST_ASSERT(theStream.GetLength() == 16);
}

void CByteStreamTestSuite::ReadWriteBytes() {
  CByteStream myStream;
  const char* pData = "\x1\x2\x3\x4\x5\x6\x7\x8\x9\xA";
  // 1000 writes of the ten-byte pattern build a 10000-byte stream. The marker is then rewound and
  // the same pattern is read back 1000 times.
  for (int i = 0; i < 1000; ++i) {
    SELFTEST_ASSERT(myStream.WriteBytes( pData, 10 ));
  }
  myStream.SetMarker(0, kMarkerFromStart);
  for (int i = 0; i < 1000; ++i) {
    char buffer[10] = {};
    SELFTEST_ASSERT_MESSAGE("myStream.ReadBytes( pData, 10 )", myStream.ReadBytes(buffer, 10));
    SELFTEST_ASSERT_MESSAGE("memcmp( pData,\"\\x1\\x2\\x3\\x4\\x5\\x6\\x7\\x8\\x9\\xA\", 10 ) == 0",
                            std::memcmp(buffer, pData, 10) == 0);
  }
}

void CByteStreamTestSuite::WriteReadString() {
  CByteStream myStream;
  SELFTEST_ASSERT(myStream.Write( "This is a test" ));
  // The explicit zero byte terminates the text that ReadString reads, giving 14 characters plus 1
  // for the length of 15.
  const char zero = 0;
  myStream.WriteBytes(&zero, 1);
  SELFTEST_ASSERT(myStream.GetLength() == 15);
  myStream.SetMarker(0, kMarkerFromStart);
  const char* pString = myStream.ReadString();
  SELFTEST_ASSERT(pString != NULL);
  SELFTEST_ASSERT(strcmp( pString, "This is a test" ) == 0);
}

void CByteStreamTestSuite::AtEnd() {
  CByteStream theStream;
  SELFTEST_ASSERT(theStream.AtEnd());
  theStream.Write("This is a test.");
  // After a write the marker sits at the end, so AtEnd holds even though the stream is not empty.
  // Rewinding to 0 clears it.
  SELFTEST_ASSERT(theStream.AtEnd());
  theStream.SetMarker(0, kMarkerFromStart);
  SELFTEST_ASSERT(!theStream.AtEnd());
}

void CByteStreamTestSuite::GetPtrAtMarker() {}
