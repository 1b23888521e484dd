/*
 * Sets a CPrintable's printing mark when a StPrinting guard is built and clears it when the guard
 * is destroyed; only the pointer constructor accepts null, and the destructor skips a null object.
 */
#include "ui/CPrintable.h"

#include <log4cpp/Category.hh>

namespace {
log4cpp::Category* gPrintableLog = &log4cpp::Category::getInstance("CPrintable");
}  // namespace

CPrintable::StPrinting::StPrinting(CPrintable* inPrintable) : mPrintable(inPrintable) {
  gPrintableLog->debug("StPrinting::__ct *");
  if (mPrintable != nullptr) {
    mPrintable->mPrinting = true;
  }
}

CPrintable::StPrinting::StPrinting(CPrintable& inPrintable) : mPrintable(&inPrintable) {
  gPrintableLog->debug("StPrinting::__ct &");
  mPrintable->mPrinting = true;
}

CPrintable::StPrinting::~StPrinting() {
  gPrintableLog->debug("StPrinting::__dt");
  if (mPrintable != nullptr) {
    mPrintable->mPrinting = false;
  }
}
