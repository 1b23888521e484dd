// Gives a variable a new value for a scope and then restores the old one.
#pragma once

template <class T>
class StValueChanger {
 public:
  StValueChanger(T& ioVariable, const T& inNewValue) : mVariable(ioVariable), mSaved(ioVariable) {
    mVariable = inNewValue;
  }
  ~StValueChanger() { mVariable = mSaved; }
  StValueChanger(const StValueChanger&) = delete;
  StValueChanger& operator=(const StValueChanger&) = delete;

 private:
  T& mVariable;
  T mSaved;
};
