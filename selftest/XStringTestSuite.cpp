/*
 * Checks XString through CppUnit cases registered in suite(). They cover construction from a char,
 * C text, counted text and length-prefixed bytes, then assignment, append, concatenation, equality
 * and ordering operators, Compare and Substring. They also cover forward and reverse searches with
 * and without case, start index, and XString or C text pattern, plus conversion to the
 * length-prefixed form. Each case builds its own strings and setUp does nothing, so no state
 * passes between cases. The search cases share one sentence with known offsets, so every expected
 * index can be checked by counting characters.
 */
#include "selftest/XStringTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/XString.h"
#include "selftest/SelfTestAssert.h"

namespace {

// "The" at 0 and 31, "Jumps" at 20, "Dog" at 40; 43 characters.
const char kSentence[] = "The Quick Brown Fox Jumps Over The Lazy Dog";
// Longer than the sentence: never found in it.
const char kLongText[] =
    "This is a really really long string which is longer than the other string";

}  // namespace

XStringTestSuite::XStringTestSuite() : CppUnit::TestCase("XStringTestSuite") {}

XStringTestSuite::XStringTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* XStringTestSuite::suite() {
  // Cases run in the order added here; none depends on another, since each makes its own strings.
  auto suite = std::make_unique<CppUnit::TestSuite>("XStringTestSuite");
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Constructor4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Constructor5));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Assign1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Assign2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Assign3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, LengthTests));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, OperatorTCHAR));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, AppendOperator1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, AppendOperator2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, AppendOperator3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ConcatOperator1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ConcatOperator2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ConcatOperator3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ConcatOperator4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ConcatOperator5));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, EqualOperator1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, EqualOperator2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, EqualOperator3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, EqualOperator4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, EqualOperator5));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, NotEqualOperator1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, NotEqualOperator2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, NotEqualOperator3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, NotEqualOperator4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, NotEqualOperator5));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, OperatorLessThan));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, OperatorLessThanOrEqual));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, OperatorGreaterThan));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, OperatorGreaterThanOrEqual));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Compare1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Compare2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Substring1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Substring2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Find1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Find2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Find3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Find4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, FindIgnoringCase1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, FindIgnoringCase2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, FindIgnoringCase3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, FindIgnoringCase4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFind1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFind2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFind3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFind4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFindIgnoringCase1));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFindIgnoringCase2));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFindIgnoringCase3));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, ReverseFindIgnoringCase4));
  suite->addTest(SELFTEST_CASE(XStringTestSuite, Format));
  return suite.release();
}

void XStringTestSuite::setUp() {}

void XStringTestSuite::Constructor1() {
  // Checks only that default construction throws nothing; the assert in the handler turns any
  // exception into a failure.
  try {
    XString myString;
  } catch (...) {
    SELFTEST_ASSERT(false);
  }
}

void XStringTestSuite::Constructor2() {
  // A single char gives a one-character string that also compares equal to that char.
  XString myString2('A');
  SELFTEST_ASSERT(myString2.GetLength() == 1);
  SELFTEST_ASSERT(myString2 == 'A');
}

void XStringTestSuite::Constructor3() {
  // A length-prefixed text: the length byte counts, not a terminator.
  static const unsigned char kPascal[] = {5, 'H', 'e', 'l', 'l', 'o', '!', '!'};
  XString myString(kPascal);
  SELFTEST_ASSERT(myString.GetLength() == 5);
  SELFTEST_ASSERT(myString == "Hello");
  // A zero length byte gives an empty string whatever follows it.
  static const unsigned char kEmpty[] = {0, 'x'};
  XString empty(kEmpty);
  SELFTEST_ASSERT(empty.IsEmpty());
}

void XStringTestSuite::Constructor4() {
  // The count limits the copy: 7 takes "My Test" and leaves out " String".
  XString myString("My Test String", 7);
  SELFTEST_ASSERT(myString.GetLength() == 7);
  SELFTEST_ASSERT(myString == "My Test");
}

void XStringTestSuite::Constructor5() {
  XString string1("string1");
  // The copy must equal its source and also hold the same text.
  XString string2(string1);
  SELFTEST_ASSERT(string1 == string2);
  SELFTEST_ASSERT(string2 == "string1");
}

void XStringTestSuite::Assign1() {
  XString myString;
  // Assigning a char replaces the contents with that one character.
  myString = 'A';
  SELFTEST_ASSERT(myString.GetLength() == 1);
  SELFTEST_ASSERT(myString == 'A');
}

void XStringTestSuite::Assign2() {
  XString myString;
  myString = "My String";
  // The length must equal strlen of the assigned text, which is 9 here.
  SELFTEST_ASSERT(myString.GetLength() == strlen("My String"));
  SELFTEST_ASSERT(myString == "My String");
}

void XStringTestSuite::Assign3() {
  XString string1("string1");
  XString string2;
  string2 = string1;
  SELFTEST_ASSERT(string1 == string2);
}

void XStringTestSuite::LengthTests() {
  XString myString;
  SELFTEST_ASSERT(myString.IsEmpty());
  SELFTEST_ASSERT(myString.GetLength() == 0);
  myString = "Now I'm not empty";
  SELFTEST_ASSERT(!myString.IsEmpty());
  SELFTEST_ASSERT(myString.GetLength() > 0);
  // Empty() must return the string to the state of a default-constructed one: empty, length 0.
  myString.Empty();
  SELFTEST_ASSERT(myString.IsEmpty());
  SELFTEST_ASSERT(myString.GetLength() == 0);
}

void XStringTestSuite::OperatorTCHAR() {
  XString myString("My String");
  // The implicit conversion gives terminated C text that strcmp can read.
  const char* pString = myString;
  SELFTEST_ASSERT(strcmp(pString, "My String") == 0);
}

void XStringTestSuite::AppendOperator1() {
  XString myString;
  // Appends to an empty string, then one char at a time, building "ABC".
  myString += 'A';
  SELFTEST_ASSERT(myString == 'A');
  myString += 'B';
  myString += 'C';
  SELFTEST_ASSERT(myString == "ABC");
}

void XStringTestSuite::AppendOperator2() {
  XString myString;
  myString += "ABCDEFG";
  SELFTEST_ASSERT(myString == "ABCDEFG");
  // A second append goes after the first: "ABCDEFG" plus "hij".
  myString += "hij";
  SELFTEST_ASSERT(myString == "ABCDEFGhij");
}

void XStringTestSuite::AppendOperator3() {
  XString myString("123");
  XString otherString("456");
  myString += otherString;
  SELFTEST_ASSERT(myString == "123456");
  // Appending a string to itself must double it, from 6 to 12 characters.
  myString += myString;
  SELFTEST_ASSERT(myString == "123456123456");
}

void XStringTestSuite::ConcatOperator1() {
  XString string1("ABC");
  XString string2("DEF");
  XString string3;
  string3 = string1 + string2;
  SELFTEST_ASSERT(string3 == "ABCDEF");
}

void XStringTestSuite::ConcatOperator2() {
  XString string2("456");
  XString string3;
  // C text on the left of + must still give an XString.
  string3 = "123" + string2;
  SELFTEST_ASSERT(string3 == "123456");
}

void XStringTestSuite::ConcatOperator3() {
  XString string2("BCD");
  XString string3;
  // A char on the left: 'A' + "BCD" gives "ABCD".
  string3 = 'A' + string2;
  SELFTEST_ASSERT(string3 == "ABCD");
}

void XStringTestSuite::ConcatOperator4() {
  XString string1("123");
  XString string3;
  // C text on the right of +.
  string3 = string1 + "456";
  SELFTEST_ASSERT(string3 == "123456");
}

void XStringTestSuite::ConcatOperator5() {
  XString string1("ABC");
  XString string3;
  // A char on the right of +.
  string3 = string1 + 'D';
  SELFTEST_ASSERT(string3 == "ABCD");
}

void XStringTestSuite::EqualOperator1() {
  XString myString('A');
  // The EqualOperator cases cover both operand orders with char, C text and XString operands.
  SELFTEST_ASSERT('A' == myString);
}

void XStringTestSuite::EqualOperator2() {
  XString myString("This Is A Test");
  SELFTEST_ASSERT("This Is A Test" == myString);
}

void XStringTestSuite::EqualOperator3() {
  XString myString('A');
  SELFTEST_ASSERT(myString == 'A');
}

void XStringTestSuite::EqualOperator4() {
  XString myString("This Is A Test");
  SELFTEST_ASSERT(myString == "This Is A Test");
}

void XStringTestSuite::EqualOperator5() {
  XString string1("This Is A Test");
  XString string2("This Is A Test");
  XString string3(string2);
  // Equality is checked in all six orders among three strings, the third one a copy.
  SELFTEST_ASSERT(string1 == string2);
  SELFTEST_ASSERT(string2 == string1);
  SELFTEST_ASSERT(string3 == string1);
  SELFTEST_ASSERT(string1 == string3);
  SELFTEST_ASSERT(string2 == string3);
  SELFTEST_ASSERT(string3 == string2);
}

void XStringTestSuite::NotEqualOperator1() {
  XString myString('A');
  // The NotEqualOperator cases mirror the equality cases with differing values.
  SELFTEST_ASSERT('B' != myString);
}

void XStringTestSuite::NotEqualOperator2() {
  XString myString("This Is A Test");
  SELFTEST_ASSERT("This Is Another Test" != myString);
}

void XStringTestSuite::NotEqualOperator3() {
  XString myString('A');
  SELFTEST_ASSERT(myString != 'B');
}

void XStringTestSuite::NotEqualOperator4() {
  XString myString("This Is A Test");
  SELFTEST_ASSERT(myString != "This Is Another Test");
}

void XStringTestSuite::NotEqualOperator5() {
  XString string1("This Is A Test");
  XString string2("This Is Another Test");
  // string3 begins with string1, so this pair checks that a shared prefix alone does not make two
  // strings equal.
  XString string3(string1 + string2);
  SELFTEST_ASSERT(string1 != string2);
  SELFTEST_ASSERT(string2 != string1);
  SELFTEST_ASSERT(string3 != string1);
  SELFTEST_ASSERT(string1 != string3);
  SELFTEST_ASSERT(string2 != string3);
  SELFTEST_ASSERT(string3 != string2);
}

void XStringTestSuite::OperatorLessThan() {
  XString string1("Apple");
  XString string2("Banana");
  // Ordering follows the text: "Apple" comes before "Banana".
  SELFTEST_ASSERT(string1 < string2);
}

void XStringTestSuite::OperatorLessThanOrEqual() {
  XString string1("Apple");
  XString string2("Banana");
  XString string3("Banana");
  SELFTEST_ASSERT(string1 <= string2);
  // A string is <= itself, and two equal strings are <= each other both ways.
  SELFTEST_ASSERT(string1 <= string1);
  SELFTEST_ASSERT(string2 <= string3);
  SELFTEST_ASSERT(string3 <= string2);
}

void XStringTestSuite::OperatorGreaterThan() {
  XString string1("Apple");
  XString string2("Banana");
  SELFTEST_ASSERT(string2 > string1);
}

void XStringTestSuite::OperatorGreaterThanOrEqual() {
  XString string1("Apple");
  XString string2("Banana");
  XString string3("Banana");
  SELFTEST_ASSERT(string2 >= string1);
  // A string is >= itself, and two equal strings are >= each other both ways.
  SELFTEST_ASSERT(string1 >= string1);
  SELFTEST_ASSERT(string2 >= string3);
  SELFTEST_ASSERT(string3 >= string2);
}

void XStringTestSuite::Compare1() {
  XString string1("Banana");
  // Compare gives zero when equal, a positive value when this string sorts after the argument and
  // a negative one when before; only the sign is checked.
  SELFTEST_ASSERT(string1.Compare("Banana") == 0);
  SELFTEST_ASSERT(string1.Compare("Apple") > 0);
  SELFTEST_ASSERT(string1.Compare("Cat") < 0);
}

void XStringTestSuite::Compare2() {
  XString string1("Banana");
  XString string2(string1);
  XString string3("Apple");
  XString string4("Cat");
  // Comparing a string with itself must give zero.
  SELFTEST_ASSERT(string1.Compare(string1) == 0);
  SELFTEST_ASSERT(string1.Compare(string2) == 0);
  SELFTEST_ASSERT(string1.Compare(string3) > 0);
  SELFTEST_ASSERT(string1.Compare(string4) < 0);
}

void XStringTestSuite::Substring1() {
  XString sentence(kSentence);
  // Substring(start, count): start 0 and count 19 give "The Quick Brown Fox", which ends at index
  // 18.
  XString string2(sentence.Substring(0, 19));
  SELFTEST_ASSERT(string2 == "The Quick Brown Fox");
  // A substring of a substring assigned back to the same string: start 4 and count 5 give "Quick".
  string2 = string2.Substring(4, 5);
  SELFTEST_ASSERT(string2 == "Quick");
}

void XStringTestSuite::Substring2() {
  XString sentence(kSentence);
  // Without a count, the substring runs to the end, so start 0 gives the whole sentence.
  XString string2(sentence.Substring(0));
  SELFTEST_ASSERT(string2 == kSentence);
  string2 = sentence.Substring(4);
  SELFTEST_ASSERT(string2 == "Quick Brown Fox Jumps Over The Lazy Dog");
  // Offsets count from the current string: 12 in "Quick Brown Fox ..." is the F of "Fox".
  string2 = string2.Substring(12);
  SELFTEST_ASSERT(string2 == "Fox Jumps Over The Lazy Dog");
  // 24 in "Fox Jumps Over The Lazy Dog" is the D of "Dog", the last three characters.
  string2 = string2.Substring(24);
  SELFTEST_ASSERT(string2 == "Dog");
}

void XStringTestSuite::Find1() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  // Without a start index the search begins at 0, so "The" is found at 0, not at 31.
  bFound = sentence.Find(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "the";
  // The search is case-sensitive, and the sentence holds no lowercase "the".
  bFound = sentence.Find(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Jumps";
  bFound = sentence.Find(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "Dog";
  bFound = sentence.Find(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.Find(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  // A pattern longer than the text cannot match.
  bFound = sentence.Find(strLong, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::Find2() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  // With a start index, a match at that very index counts: start 0 still finds "The" at 0.
  bFound = sentence.Find(strPattern, 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "The";
  // Start 1 passes the first "The", so the next one, at 31, is found.
  bFound = sentence.Find(strPattern, 1, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "the";
  bFound = sentence.Find(strPattern, 0, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Jumps";
  bFound = sentence.Find(strPattern, 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "Jumps";
  // "Jumps" at 20 lies before start 30, so it is not found.
  bFound = sentence.Find(strPattern, 30, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Dog";
  bFound = sentence.Find(strPattern, 12, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Dog";
  // A start past the end, 200 against length 43, must give not found rather than fail.
  bFound = sentence.Find(strPattern, 200, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Crap";
  bFound = sentence.Find(strPattern, 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find(strLong, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::Find3() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // The same checks as Find1, with C text patterns instead of XString ones.
  bFound = sentence.Find("The", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.Find("the", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find("Jumps", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.Find("Dog", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.Find("Crap", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find(kLongText, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::Find4() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // The same checks as Find2, with C text patterns.
  bFound = sentence.Find("The", 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.Find("The", 1, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.Find("the", 0, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find("Jumps", 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.Find("Jumps", 30, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find("Dog", 12, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.Find("Dog", 200, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find("Crap", 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.Find(kLongText, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::FindIgnoringCase1() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  bFound = sentence.FindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "the";
  // When case is ignored, "the" matches the "The" at 0.
  bFound = sentence.FindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "JuMpS";
  // Mixed-case patterns match too: "JuMpS" is found at 20.
  bFound = sentence.FindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "DOG";
  bFound = sentence.FindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.FindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase(strLong, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::FindIgnoringCase2() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  bFound = sentence.FindIgnoringCase(strPattern, 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "The";
  // Start 1 skips index 0 and finds "The" at 31, as the case-sensitive search does.
  bFound = sentence.FindIgnoringCase(strPattern, 1, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "the";
  bFound = sentence.FindIgnoringCase(strPattern, 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "JuMpS";
  bFound = sentence.FindIgnoringCase(strPattern, 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "JuMpS";
  bFound = sentence.FindIgnoringCase(strPattern, 30, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "DOG";
  bFound = sentence.FindIgnoringCase(strPattern, 12, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "DOG";
  bFound = sentence.FindIgnoringCase(strPattern, 200, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Crap";
  bFound = sentence.FindIgnoringCase(strPattern, 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase(strLong, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::FindIgnoringCase3() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // The same checks as FindIgnoringCase1, with C text patterns.
  bFound = sentence.FindIgnoringCase("The", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.FindIgnoringCase("the", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.FindIgnoringCase("JuMpS", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.FindIgnoringCase("DOG", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.FindIgnoringCase("Crap", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase(kLongText, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::FindIgnoringCase4() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  bFound = sentence.FindIgnoringCase("The", 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.FindIgnoringCase("The", 1, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.FindIgnoringCase("the", 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  // When case is ignored, "the" from start 1 finds the second "The", at 31.
  bFound = sentence.FindIgnoringCase("the", 1, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.FindIgnoringCase("JuMpS", 0, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.FindIgnoringCase("Jumps", 30, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase("DOG", 12, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.FindIgnoringCase("DoG", 200, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase("Crap", 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.FindIgnoringCase(kLongText, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFind1() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  // A reverse search without a start returns the last match: "The" at 31, not at 0.
  bFound = sentence.ReverseFind(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "the";
  bFound = sentence.ReverseFind(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Jumps";
  bFound = sentence.ReverseFind(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "Dog";
  bFound = sentence.ReverseFind(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.ReverseFind(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFind(strLong, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFind2() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  // Start 0 finds nothing, not even the "The" at 0. The larger starts below find matches that
  // begin before the start.
  bFound = sentence.ReverseFind(strPattern, 0, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "The";
  bFound = sentence.ReverseFind(strPattern, 38, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "The";
  // Start 28 lies before the second "The" at 31, so the first one, at 0, is found.
  bFound = sentence.ReverseFind(strPattern, 28, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "the";
  bFound = sentence.ReverseFind(strPattern, 41, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Jumps";
  // A start past the end, 123, searches the whole text and finds "Jumps" at 20.
  bFound = sentence.ReverseFind(strPattern, 123, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "Jumps";
  bFound = sentence.ReverseFind(strPattern, 10, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "Dog";
  // A start equal to the length, 43, still finds "Dog" at 40.
  bFound = sentence.ReverseFind(strPattern, sentence.GetLength(), nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Dog";
  bFound = sentence.ReverseFind(strPattern, 200, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.ReverseFind(strPattern, 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  // The long pattern does not fit in the text, so nothing is found.
  bFound = sentence.ReverseFind(strLong, 18, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFind3() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // The same checks as ReverseFind1, with C text patterns.
  bFound = sentence.ReverseFind("The", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFind("the", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFind("Jumps", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.ReverseFind("Dog", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.ReverseFind("Crap", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFind(kLongText, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFind4() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // Start 40 finds "The" at 31; start 30 is below 31, so the search falls back to the one at 0.
  bFound = sentence.ReverseFind("The", 40, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFind("The", 30, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  bFound = sentence.ReverseFind("the", 50, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFind("Jumps", 30, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.ReverseFind("Jumps", 10, nIndex);
  SELFTEST_ASSERT(!bFound);
  // Start 42, the index of the last character, still finds "Dog" at 40.
  bFound = sentence.ReverseFind("Dog", 42, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.ReverseFind("Dog", 200, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.ReverseFind("Crap", 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFind(kLongText, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFindIgnoringCase1() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  bFound = sentence.ReverseFindIgnoringCase(strPattern, nIndex);
  // The last match when case is ignored: both "The" and "the" give 31.
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "the";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "JuMpS";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "DOG";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFindIgnoringCase(strLong, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFindIgnoringCase2() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  XString strPattern("The");
  XString strLong(kLongText);
  // Start 0 finds nothing here either, as in ReverseFind2.
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 0, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "The";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 38, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "The";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 28, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  strPattern = "the";
  // "the" from 41 matches the "The" at 31 once case is ignored.
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 41, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  strPattern = "JuMpS";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 123, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  strPattern = "JuMpS";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 10, nIndex);
  SELFTEST_ASSERT(!bFound);
  strPattern = "DOG";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, sentence.GetLength(), nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "DOG";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 200, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  strPattern = "Crap";
  bFound = sentence.ReverseFindIgnoringCase(strPattern, 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFindIgnoringCase(strLong, 18, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFindIgnoringCase3() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  // The same checks as ReverseFindIgnoringCase1, with C text patterns.
  bFound = sentence.ReverseFindIgnoringCase("The", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFindIgnoringCase("the", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFindIgnoringCase("JuMpS", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.ReverseFindIgnoringCase("DOG", nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.ReverseFindIgnoringCase("Crap", nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFindIgnoringCase(kLongText, nIndex);
  SELFTEST_ASSERT(!bFound);
}

void XStringTestSuite::ReverseFindIgnoringCase4() {
  XString sentence(kSentence);
  UInt32 nIndex = 0;
  bool bFound = false;
  bFound = sentence.ReverseFindIgnoringCase("The", 40, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFindIgnoringCase("The", 30, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 0);
  // "the" from 50, past the end, finds the "The" at 31.
  bFound = sentence.ReverseFindIgnoringCase("the", 50, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 31);
  bFound = sentence.ReverseFindIgnoringCase("JuMpS", 30, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 20);
  bFound = sentence.ReverseFindIgnoringCase("Jumps", 10, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFindIgnoringCase("DOG", 42, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  // "dOg" from 200 finds "Dog" at 40.
  bFound = sentence.ReverseFindIgnoringCase("dOg", 200, nIndex);
  SELFTEST_ASSERT(bFound && nIndex == 40);
  bFound = sentence.ReverseFindIgnoringCase("Crap", 20, nIndex);
  SELFTEST_ASSERT(!bFound);
  bFound = sentence.ReverseFindIgnoringCase(kLongText, 3, nIndex);
  SELFTEST_ASSERT(!bFound);
}
void XStringTestSuite::Format() {
  // The text in its length-prefixed form, and back.
  XString myString("Format me");
  // 256 bytes: one length byte plus up to 255 characters.
  unsigned char pascal[256];
  // CopyToPStr writes a length byte, then the characters: 9, then "Format me". No terminator is
  // checked.
  SELFTEST_ASSERT(myString.CopyToPStr(pascal));
  SELFTEST_ASSERT(pascal[0] == 9);
  SELFTEST_ASSERT(std::memcmp(pascal + 1, "Format me", 9) == 0);
  // Reading the written form back must give the same string.
  SELFTEST_ASSERT(XString(pascal) == myString);
  // Past 255 characters there is no such form: false and an empty one.
  XString tooLong;
  // 256 characters, one more than a length byte can count.
  for (int i = 0; i < 256; ++i) {
    tooLong.Append('x');
  }
  SELFTEST_ASSERT(!tooLong.CopyToPStr(pascal));
  SELFTEST_ASSERT(pascal[0] == 0);
}
