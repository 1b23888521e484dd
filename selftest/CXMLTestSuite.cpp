/*
 * Tests the XML classes, from single attributes and elements up to a whole document. The attribute
 * and element cases build one object on the stack and check its names, values and counts. They
 * also check lookup by position, by name, and by name with an occurrence index, including lookups
 * out of range that must give null or false. Doc_ParseAndBuild writes a document of six person
 * records into one byte stream. It then reads that same stream twice, once into a whole tree and
 * once with the pull iterator, and checks each record against the table it was built from.
 */
#include "selftest/CXMLTestSuite.h"

#include <cstddef>
#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ByteStream.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"
#include "foundation/XString.h"
#include "selftest/SelfTestAssert.h"

#ifndef _T
// When no platform header defines _T, literals stay narrow char strings, the same form the record
// table uses.
#define _T(text) text
#endif

namespace {

// One record of the round-trip document. Each field is text and becomes one attribute of a Person
// element.
struct SPerson {
  char szName[64];
  char szYear[64];
  char szSign[64];
};

// A year of "0" and a name with spaces and a period travel as attribute text like any other value.
const SPerson axPeople[] = {
    {"Torv", "1971", "Libra"},         {"Vantick", "1952", "Taurus"},
    {"Mollandry", "1896", "Cancer"},   {"Tavy", "1995", "Unknown"},
    {"Dremo", "0", "Unknown"},         {"Ostrum Q. Plinkwaddle", "1902", "Virgo"},
};
// Counted from the array size, 6 here, so a record added to the table needs no other change.
const long nPeople = sizeof axPeople / sizeof axPeople[0];

}  // namespace

XXMLTestSuite::XXMLTestSuite() : CppUnit::TestCase("CXMLTestSuite") {}

XXMLTestSuite::XXMLTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* XXMLTestSuite::suite() {
  // The suite's name differs from the fixture's default name, and both serve only as labels.
  auto suite = std::make_unique<CppUnit::TestSuite>("XMLTestSuite");
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Attribute_Tests));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_Constructor));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_AddValue1));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_AddValue2));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_CountChildren));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_CountAttributes));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetChild));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetNamedChild));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetNamedChildValue));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetAttribute));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetNamedAttribute));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Element_GetNamedAttributeValue));
  suite->addTest(SELFTEST_CASE(XXMLTestSuite, Doc_ParseAndBuild));
  return suite.release();
}

// Each case builds its own objects, so nothing is prepared here.
void XXMLTestSuite::setUp() {}

void XXMLTestSuite::Attribute_Tests() {
  XString strName(_T("My Attribute"));
  XString strValue(_T("This is the Value"));
  XXMLAttribute theAttribute(strName, strValue, false);
  // The getters must return exactly what the constructor was given.
  SELFTEST_ASSERT(theAttribute.GetName() == strName);
  SELFTEST_ASSERT(theAttribute.GetValue() == strValue);
}

void XXMLTestSuite::Element_Constructor() {
  XString strName(_T("My Element"));
  XXMLElement theElement(strName, true);
  SELFTEST_ASSERT(theElement.GetName() == strName);
}

void XXMLTestSuite::Element_AddValue1() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  // Single characters append to the value in call order, so T, e, s, t give "Test".
  theElement.AddValue('T');
  theElement.AddValue('e');
  theElement.AddValue('s');
  theElement.AddValue('t');
  SELFTEST_ASSERT(theElement.GetValue() == _T("Test"));
}

void XXMLTestSuite::Element_AddValue2() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  // Whole strings append unchanged with their trailing spaces, so the four parts join to "This Is
  // A Test".
  theElement.AddValue(XString(_T("This ")), false);
  theElement.AddValue(XString(_T("Is ")), false);
  theElement.AddValue(XString(_T("A ")), false);
  theElement.AddValue(XString(_T("Test")), false);
  SELFTEST_ASSERT(theElement.GetValue() == _T("This Is A Test"));
}

void XXMLTestSuite::Element_CountChildren() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  SELFTEST_ASSERT(theElement.CountChildren() == 0);
  // Adds 99 children with the same name and value. Duplicates are kept, and the count grows by
  // exactly one each time.
  for (long x = 1; x < 100; ++x) {
    theElement.AddChild(_T("MyChild"), _T("MyChildValue"));
    SELFTEST_ASSERT(theElement.CountChildren() == x);
  }
}

void XXMLTestSuite::Element_CountAttributes() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  SELFTEST_ASSERT(theElement.CountAttributes() == 0);
  // Same for attributes: 99 identical name/value pairs, each one counted.
  for (long x = 1; x < 100; ++x) {
    theElement.AddAttribute(_T("MyAttribute"), _T("MyAttributeValue"));
    SELFTEST_ASSERT(theElement.CountAttributes() == x);
  }
}

void XXMLTestSuite::Element_GetChild() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  // On an empty element, both index 0 and an index far past the end give null.
  SELFTEST_ASSERT(theElement.GetChild(0) == NULL);
  SELFTEST_ASSERT(theElement.GetChild(100) == NULL);
  theElement.AddChild(_T("Animal"), _T("Dog"));
  theElement.AddChild(_T("Friend"), _T("Tav"));
  theElement.AddChild(_T("Vehicle"), _T("Airplane"));
  // Children are indexed from 0 in the order they were added.
  SELFTEST_ASSERT(theElement.GetChild(0)->GetName() == _T("Animal"));
  SELFTEST_ASSERT(theElement.GetChild(0)->GetValue() == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetChild(1)->GetName() == _T("Friend"));
  SELFTEST_ASSERT(theElement.GetChild(1)->GetValue() == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetChild(2)->GetName() == _T("Vehicle"));
  SELFTEST_ASSERT(theElement.GetChild(2)->GetValue() == _T("Airplane"));
  // Index 3 is one past the last of the three children.
  SELFTEST_ASSERT(theElement.GetChild(3) == NULL);
}

void XXMLTestSuite::Element_GetNamedChild() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  // The second argument picks the n-th child with that name, counting from 0.
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Test"), 0) == NULL);
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Test"), 1000) == NULL);
  theElement.AddChild(_T("Animal"), _T("Dog"));
  theElement.AddChild(_T("Friend"), _T("Tav"));
  theElement.AddChild(_T("Vehicle"), _T("Airplane"));
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Animal"), 0)->GetValue() == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Animal"), 0)->GetValue() == _T("Dog"));
  // Only one Animal child exists, so occurrence 1 gives null.
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Animal"), 1) == NULL);
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Friend"), 0)->GetValue() == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Vehicle"), 0)->GetValue() == _T("Airplane"));
  theElement.AddChild(_T("Friend"), _T("Mollandry"));
  // The second Friend child is added after the first. Occurrence 0 stays the earlier child and
  // occurrence 1 is the new one.
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Friend"), 0)->GetValue() == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedChild(_T("Friend"), 1)->GetValue() == _T("Mollandry"));
}

void XXMLTestSuite::Element_GetNamedChildValue() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  XString strTemp;
  // With no index given, the lookup behaves as occurrence 0. A missing name gives false.
  SELFTEST_ASSERT(!theElement.GetNamedChildValue(_T("Test"), strTemp));
  SELFTEST_ASSERT(!theElement.GetNamedChildValue(_T("Test"), strTemp, 1000));
  theElement.AddChild(_T("Animal"), _T("Dog"));
  theElement.AddChild(_T("Friend"), _T("Tav"));
  theElement.AddChild(_T("Vehicle"), _T("Airplane"));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Animal"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Animal"), strTemp, 0));
  SELFTEST_ASSERT(strTemp == _T("Dog"));
  // There is no second Animal, so the lookup gives false; strTemp is not checked after a false
  // result.
  SELFTEST_ASSERT(!theElement.GetNamedChildValue(_T("Animal"), strTemp, 1));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Friend"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Vehicle"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Airplane"));
  theElement.AddChild(_T("Friend"), _T("Mollandry"));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Friend"), strTemp, 0));
  SELFTEST_ASSERT(strTemp == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedChildValue(_T("Friend"), strTemp, 1));
  SELFTEST_ASSERT(strTemp == _T("Mollandry"));
}

void XXMLTestSuite::Element_GetAttribute() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  SELFTEST_ASSERT(theElement.GetAttribute(0) == NULL);
  SELFTEST_ASSERT(theElement.GetAttribute(100) == NULL);
  theElement.AddAttribute(_T("Animal"), _T("Dog"));
  // The pointer form and the name/value form of AddAttribute are mixed here. The order of addition
  // is kept across both.
  theElement.AddAttribute(new XXMLAttribute(XString(_T("Friend")), XString(_T("Tav")), false));
  theElement.AddAttribute(_T("Vehicle"), _T("Airplane"));
  SELFTEST_ASSERT(theElement.GetAttribute(0)->GetName() == _T("Animal"));
  SELFTEST_ASSERT(theElement.GetAttribute(0)->GetValue() == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetAttribute(1)->GetName() == _T("Friend"));
  SELFTEST_ASSERT(theElement.GetAttribute(1)->GetValue() == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetAttribute(2)->GetName() == _T("Vehicle"));
  SELFTEST_ASSERT(theElement.GetAttribute(2)->GetValue() == _T("Airplane"));
  SELFTEST_ASSERT(theElement.GetAttribute(3) == NULL);
}

void XXMLTestSuite::Element_GetNamedAttribute() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  // GetNamedAttribute takes no index and gives the attribute with that name, or null when there is
  // none.
  SELFTEST_ASSERT(theElement.GetNamedAttribute(_T("Test")) == NULL);
  theElement.AddAttribute(_T("Animal"), _T("Dog"));
  theElement.AddAttribute(new XXMLAttribute(XString(_T("Friend")), XString(_T("Tav")), false));
  theElement.AddAttribute(_T("Vehicle"), _T("Airplane"));
  SELFTEST_ASSERT(theElement.GetNamedAttribute(_T("Animal"))->GetValue() == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedAttribute(_T("Animal"))->GetValue() == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedAttribute(_T("Friend"))->GetValue() == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedAttribute(_T("Vehicle"))->GetValue() == _T("Airplane"));
}

void XXMLTestSuite::Element_GetNamedAttributeValue() {
  XXMLElement theElement(XString(_T("MyElement")), true);
  XString strTemp;
  SELFTEST_ASSERT(!theElement.GetNamedAttributeValue(_T("Test"), strTemp));
  SELFTEST_ASSERT(!theElement.GetNamedAttributeValue(_T("Test"), strTemp));
  theElement.AddAttribute(_T("Animal"), _T("Dog"));
  theElement.AddAttribute(new XXMLAttribute(XString(_T("Friend")), XString(_T("Tav")), false));
  theElement.AddAttribute(_T("Vehicle"), _T("Airplane"));
  // A found name gives true and writes the value into strTemp, which each later check overwrites.
  SELFTEST_ASSERT(theElement.GetNamedAttributeValue(_T("Animal"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedAttributeValue(_T("Animal"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Dog"));
  SELFTEST_ASSERT(theElement.GetNamedAttributeValue(_T("Friend"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Tav"));
  SELFTEST_ASSERT(theElement.GetNamedAttributeValue(_T("Vehicle"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("Airplane"));
}

void XXMLTestSuite::Doc_ParseAndBuild() {
  // One stream carries the document through all three phases. It outlives the documents built in
  // the scopes below.
  CByteStream theStream;
  XString strTemp;

  // Build the document and write it into the stream.
  {
    XXMLDoc theDoc;
    // Root People with a Version attribute, and one Person child per table record, each with three
    // attributes.
    auto* pRoot = new XXMLElement(XString(_T("People")), true);
    pRoot->AddAttribute(_T("Version"), _T("1.0"));
    for (long x = 0; x < nPeople; ++x) {
      auto* pPerson = new XXMLElement(XString(_T("Person")), true);
      pPerson->AddAttribute(_T("Name"), axPeople[x].szName);
      pPerson->AddAttribute(_T("Birthyear"), axPeople[x].szYear);
      pPerson->AddAttribute(_T("Sign"), axPeople[x].szSign);
      pRoot->AddChild(pPerson);
    }
    theDoc.SetRootElement(pRoot);
    // The document is written to the stream and destroyed at the end of the scope, so the later
    // phases depend on the stream alone.
    theDoc.BuildStream(theStream);
  }

  // Read it back as a whole tree.
  {
    XXMLDoc theDoc;
    // A fresh document parses the stream into a whole tree.
    theDoc.ParseStream(theStream);
    XXMLElement* pRootElement = theDoc.GetRootElement();
    SELFTEST_ASSERT(pRootElement != NULL);
    SELFTEST_ASSERT(pRootElement->GetName() == _T("People"));
    SELFTEST_ASSERT(pRootElement->GetNamedAttributeValue( _T("Version"), strTemp ));
    SELFTEST_ASSERT(strTemp == _T("1.0"));
    // The root must have exactly one child per record, no more and no fewer.
    SELFTEST_ASSERT(pRootElement->CountChildren() == nPeople);
    for (long x = 0; x < nPeople; ++x) {
      // The x-th Person child must match the x-th record, so order is kept through writing and
      // parsing.
      XXMLElement* pPerson = pRootElement->GetNamedChild(_T("Person"), x);
      SELFTEST_ASSERT(pPerson != NULL);
      SELFTEST_ASSERT(pPerson->GetNamedAttributeValue(_T("Name"), strTemp));
      SELFTEST_ASSERT(strTemp == axPeople[x].szName);
      SELFTEST_ASSERT(pPerson->GetNamedAttributeValue(_T("Birthyear"), strTemp));
      SELFTEST_ASSERT(strTemp == axPeople[x].szYear);
      SELFTEST_ASSERT(pPerson->GetNamedAttributeValue(_T("Sign"), strTemp));
      SELFTEST_ASSERT(strTemp == axPeople[x].szSign);
    }
  }

  // Read it back element by element.
  XXMLParseIterator iter;
  // The pull iterator reads the same stream again, and each setup step must succeed.
  SELFTEST_ASSERT(iter.SetDataSource(theStream));
  XXMLElement rootElement;
  SELFTEST_ASSERT(iter.InitParser());
  // With no parent given, NextChild yields the top element People with its attributes.
  SELFTEST_ASSERT(iter.NextChild(rootElement, NULL));
  SELFTEST_ASSERT(rootElement.GetName() == _T("People"));
  SELFTEST_ASSERT(rootElement.GetNamedAttributeValue(_T("Version"), strTemp));
  SELFTEST_ASSERT(strTemp == _T("1.0"));
  XXMLElement peopleElement;
  long nCount = 0;
  // NextRoot yields each element directly inside rootElement, one at a time into peopleElement,
  // until none is left.
  while (iter.NextRoot(peopleElement, &rootElement)) {
    // Checked before axPeople is indexed, so an extra element fails the case instead of reading
    // past the table.
    SELFTEST_ASSERT(nCount < nPeople);
    SELFTEST_ASSERT(peopleElement.GetName() == _T("Person"));
    SELFTEST_ASSERT(peopleElement.GetNamedAttributeValue(_T("Name"), strTemp));
    SELFTEST_ASSERT(strTemp == axPeople[nCount].szName);
    SELFTEST_ASSERT(peopleElement.GetNamedAttributeValue(_T("Birthyear"), strTemp));
    SELFTEST_ASSERT(strTemp == axPeople[nCount].szYear);
    SELFTEST_ASSERT(peopleElement.GetNamedAttributeValue(_T("Sign"), strTemp));
    SELFTEST_ASSERT(strTemp == axPeople[nCount].szSign);
    // peopleElement is reused for the next element, so it is cleared first.
    peopleElement.Reset();
    ++nCount;
  }
  // After the last child, the iterator must close the root element.
  SELFTEST_ASSERT(iter.EndElement(&rootElement));
  // Equal counts mean no record was skipped.
  SELFTEST_ASSERT(nCount == nPeople);
}
