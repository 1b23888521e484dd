// Mixed into views that draw a print variant: while a StPrinting guard lives the view
// is being printed (no erasing, QuickDraw text).
#pragma once

class CPrintable {
 public:
  // Marks the object as printing for the guard's life. Guards do not nest: the first
  // one to go clears the mark. A null object is left alone.
  class StPrinting {
   public:
    explicit StPrinting(CPrintable* inPrintable);
    explicit StPrinting(CPrintable& inPrintable);
    ~StPrinting();
    StPrinting(const StPrinting&) = delete;
    StPrinting& operator=(const StPrinting&) = delete;

   private:
    CPrintable* mPrintable;
  };

  CPrintable() = default;
  virtual ~CPrintable() = default;

  bool IsPrinting() const { return mPrinting; }

 private:
  bool mPrinting = false;
};
