// The master suite of the self-tests.
#pragma once

#include <cppunit/Test.h>

// A new suite "UnitTestMain" holding every registered sub-suite in its fixed order; the
// caller owns it.
CppUnit::Test* SkelvarTestSuite();
