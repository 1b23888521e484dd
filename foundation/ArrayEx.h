// CArrayEx: a 0-based array of fixed-size items in one heap block, ordered and searched
// through an exchangeable comparator, optionally kept sorted; its comparators and the
// typed templates TArrayEx, TStackEx and the owning TObjArrayEx.
//
// Indexes are signed 32-bit, counts and sizes unsigned 32-bit. A size argument of 0 means
// the item size. Allocation failures throw the integer -1 and leave the array unchanged.
#pragma once

#include <memory>

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/MacTypes.h"

class CComparator {
 public:
  CComparator() = default;
  virtual ~CComparator();

  // A new comparator of the same class; the caller owns it.
  virtual std::unique_ptr<CComparator> Clone() const;
  // memcmp of the first min(sizeA, sizeB) bytes.
  virtual SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const;
  virtual bool IsEqualTo(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const;
  // The item's order relative to the key; the base orders every item after every key.
  virtual SInt32 CompareToKey(const void* item, UInt32 size, const void* key) const;
  virtual bool IsEqualToKey(const void* item, UInt32 size, const void* key) const;

  // The shared bytewise instance; never deleted by callers.
  static CComparator* GetComparator();
};

// Items are signed 32-bit integers.
class CLongComparator : public CComparator {
 public:
  CLongComparator() = default;
  ~CLongComparator() override;

  std::unique_ptr<CComparator> Clone() const override;
  // The sign of a - b (-1, 0 or 1), so values far apart still order correctly.
  SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
  bool IsEqualTo(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

  static CLongComparator* GetComparator();
};

class CArrayEx {
 public:
  static constexpr SInt32 kArrayIndex_Invalid = -1;
  // As an index: the last item, or the end for InsertItems.
  static constexpr SInt32 kArrayIndex_Last = 0x7FFFFFFF;

  // 4-byte items, shared CLongComparator, not kept sorted.
  CArrayEx();
  // A comparator passed in is owned; null selects a shared default (CLongComparator for
  // 4-byte items, CComparator otherwise) that the array never deletes.
  CArrayEx(UInt32 itemSize, CComparator* comparator, bool keepSorted);
  CArrayEx(UInt32 reserve, UInt32 itemSize, CComparator* comparator, bool keepSorted);
  CArrayEx(const CArrayEx& other);
  CArrayEx& operator=(const CArrayEx& other);
  virtual ~CArrayEx();

  UInt32 GetCount() const { return mCount; }
  bool IsValidIndex(SInt32 index) const { return index >= 0 && UInt32(index) < mCount; }
  void InvalidateSort() { mIsSorted = false; }
  bool IsKeptSorted() const { return mKeepSorted; }
  bool IsSorted() const { return mIsSorted; }
  // Turning it on sorts the array at once.
  void SetKeepSorted(bool keepSorted);
  void SetComparator(CComparator* comparator, bool owns);
  CComparator* GetComparator() const { return mComparator; }

  // Count n, allocation exactly n items; new items are uninitialised.
  virtual void SetCount(UInt32 count);
  virtual UInt32 GetItemSize(SInt32 index) const;
  virtual void* GetData() const;
  virtual bool GetItem(SInt32 index, void* buffer) const;
  // Copies min(size, item size) bytes and sets size to that number.
  virtual bool GetItem(SInt32 index, void* buffer, UInt32& size) const;
  // Valid until the array changes; null for an invalid index.
  virtual void* GetItemPtr(SInt32 index) const;
  virtual SInt32 AddItem(const void* data, UInt32 size);
  // count copies of the item at index (clamped to the end); -1 for a count of 0.
  virtual SInt32 InsertItems(UInt32 count, SInt32 index, const void* data, UInt32 size);
  virtual void RemoveAllItems();
  virtual void RemoveItems(UInt32 count, SInt32 index);
  // Removes the item GetIndexOf finds; its former index, or -1.
  virtual SInt32 RemoveItem(const void* data, UInt32 size);
  virtual SInt32 SetItems(UInt32 count, SInt32 index, const void* data, UInt32 size);
  virtual void SwapItems(SInt32 a, SInt32 b);
  virtual void MoveItem(SInt32 from, SInt32 to);
  virtual void Sort();
  virtual SInt32 GetIndexOf(const void* data, UInt32 size) const;
  virtual SInt32 GetIndexOfKey(const void* key) const;
  // The sorted insertion point, or kArrayIndex_Last when none can be computed.
  virtual SInt32 GetInsertIndexOf(const void* data, UInt32 size) const;
  virtual SInt32 GetInsertIndexOfKey(const void* key) const;
  // Allocation exactly (count + extra) items.
  virtual void AdjustAllocation(UInt32 extra, UInt32 ignored);

 protected:
  // Every public operation goes through these primitives.
  virtual void QuibItem(SInt32 index, void* buffer) const;
  virtual void PokeItem(SInt32 index, const void* data, UInt32 size);
  virtual void InternalAdjustAllocation(UInt32 ignored, UInt32 bytes);
  virtual void AdjustStorage(SInt32 deltaCount, SInt32 deltaBytes);
  virtual void ShiftItems(SInt32 first, SInt32 last, SInt32 deltaCount, SInt32 deltaBytes);
  virtual void InternalSwapItems(SInt32 a, SInt32 b, void* temp);
  virtual void InternalMoveItem(SInt32 from, SInt32 to, void* temp);
  virtual void InternalCopyItem(SInt32 from, SInt32 to);
  virtual UInt32 GrabItemSize(SInt32 index) const;
  virtual UInt32 GrabItemRangeSize(SInt32 first, SInt32 last) const;

  void InitArray(UInt32 itemSize, CComparator* comparator, bool keepSorted);
  void DestroyArray();
  void CopyArray(const CArrayEx& other);
  SInt32 LinearSearch(const void* data, UInt32 size) const;
  SInt32 LinearSearchByKey(const void* key) const;
  SInt32 BinarySearch(const void* data, UInt32 size) const;
  SInt32 BinarySearchByKey(const void* key) const;

 private:
  char* ItemAddress(SInt32 index) const { return mStorage + std::size_t(index) * mItemSize; }
  // The index an argument names: kArrayIndex_Last becomes the last item.
  SInt32 ResolveIndex(SInt32 index) const {
    return index == kArrayIndex_Last ? SInt32(mCount) - 1 : index;
  }

  UInt32 mItemSize = 4;
  UInt32 mCount = 0;
  UInt32 mUsedSize = 0;
  UInt32 mAllocatedSize = 0;
  bool mKeepSorted = false;
  bool mIsSorted = true;
  bool mOwnsComparator = false;
  CComparator* mComparator = nullptr;
  char* mStorage = nullptr;
};

template <class T>
class TArrayEx : public CArrayEx {
 public:
  using CArrayEx::AddItem;
  using CArrayEx::GetIndexOf;
  using CArrayEx::GetInsertIndexOf;
  using CArrayEx::GetItem;
  using CArrayEx::InsertItems;
  using CArrayEx::RemoveItem;
  using CArrayEx::SetItems;

  TArrayEx() : CArrayEx(sizeof(T), nullptr, false) {}
  TArrayEx(CComparator* comparator, bool keepSorted) : CArrayEx(sizeof(T), comparator, keepSorted) {}
  TArrayEx(UInt32 reserve, CComparator* comparator, bool keepSorted)
      : CArrayEx(reserve, sizeof(T), comparator, keepSorted) {}
  TArrayEx(const TArrayEx& other) : CArrayEx(other) {}
  TArrayEx& operator=(const TArrayEx& other) {
    CArrayEx::operator=(other);
    return *this;
  }
  ~TArrayEx() override {}

  // The index must be valid; an invalid one is signalled and gives a spare item.
  T& operator[](SInt32 inIndex) {
    if (!IsValidIndex(inIndex)) {
      ULog4Cpp::Signal("!(IsValidIndex(inIndex))", __func__, "ArrayEx.h", __LINE__);
      return Spare();
    }
    return *static_cast<T*>(GetItemPtr(inIndex));
  }
  const T& operator[](SInt32 inIndex) const {
    if (!IsValidIndex(inIndex)) {
      ULog4Cpp::Signal("!(IsValidIndex(inIndex))", __func__, "ArrayEx.h", __LINE__);
      return Spare();
    }
    return *static_cast<const T*>(GetItemPtr(inIndex));
  }

  bool GetItem(SInt32 index, T& item) const { return CArrayEx::GetItem(index, &item); }
  T* GetItem(SInt32 index) const { return static_cast<T*>(GetItemPtr(index)); }
  SInt32 AddItem(const T& item) { return AddItem(static_cast<const void*>(&item), sizeof(T)); }
  SInt32 InsertItems(UInt32 count, SInt32 index, const T& item) {
    return InsertItems(count, index, static_cast<const void*>(&item), sizeof(T));
  }
  SInt32 SetItems(UInt32 count, SInt32 index, const T& item) {
    return SetItems(count, index, static_cast<const void*>(&item), 0);
  }
  SInt32 GetIndexOf(const T& item) const {
    return GetIndexOf(static_cast<const void*>(&item), 0);
  }
  SInt32 GetInsertIndexOf(const T& item) const {
    return GetInsertIndexOf(static_cast<const void*>(&item), sizeof(T));
  }
  SInt32 RemoveItem(const T& item) { return RemoveItem(static_cast<const void*>(&item), 0); }

 private:
  static T& Spare() {
    static thread_local T sSpare{};
    sSpare = T{};
    return sSpare;
  }
};

template <class T>
class TStackEx : public TArrayEx<T> {
 public:
  TStackEx() : TArrayEx<T>(1, nullptr, false) {}
  TStackEx(CComparator* comparator, bool keepSorted) : TArrayEx<T>(1, comparator, keepSorted) {}
  TStackEx(UInt32 reserve, CComparator* comparator, bool keepSorted)
      : TArrayEx<T>(reserve, comparator, keepSorted) {}
  ~TStackEx() override {}

  SInt32 Push(const T& item) { return TArrayEx<T>::AddItem(item); }
};

// An array of pointers to objects it owns. Objects come only from growing the count.
template <class T>
class TObjArrayEx : public TArrayEx<T*> {
 public:
  using TArrayEx<T*>::AddItem;
  using TArrayEx<T*>::InsertItems;
  using TArrayEx<T*>::RemoveItem;
  using TArrayEx<T*>::SetItems;

  TObjArrayEx() = default;
  TObjArrayEx(const TObjArrayEx&) = delete;
  TObjArrayEx& operator=(const TObjArrayEx&) = delete;
  ~TObjArrayEx() override { DeleteFrom(0); }

  // Deletes the objects of the slots that go, then fills new slots with new objects.
  void SetCount(UInt32 count) override {
    UInt32 oldCount = this->GetCount();
    if (count < oldCount) {
      DeleteFrom(count);
    }
    CArrayEx::SetCount(count);
    for (UInt32 i = oldCount; i < count; ++i) {
      T* none = nullptr;
      this->PokeItem(SInt32(i), &none, sizeof(T*));
    }
    for (UInt32 i = oldCount; i < count; ++i) {
      T* object = new T;
      this->PokeItem(SInt32(i), &object, sizeof(T*));
    }
  }

  void RemoveAllItems() override {
    SetCount(0);
    CArrayEx::RemoveAllItems();
  }

  SInt32 AddItem(const void*, UInt32) override { return Refuse(__func__); }
  SInt32 InsertItems(UInt32, SInt32, const void*, UInt32) override { return Refuse(__func__); }
  SInt32 SetItems(UInt32, SInt32, const void*, UInt32) override { return Refuse(__func__); }
  void RemoveItems(UInt32, SInt32) override { Refuse(__func__); }
  SInt32 RemoveItem(const void*, UInt32) override { return Refuse(__func__); }

 private:
  static SInt32 Refuse(const char* function) {
    ULog4Cpp::Signal("!(0)", function, "ArrayEx.h", __LINE__);
    return CArrayEx::kArrayIndex_Invalid;
  }

  void DeleteFrom(UInt32 first) {
    for (UInt32 i = this->GetCount(); i > first; --i) {
      T* object = nullptr;
      this->QuibItem(SInt32(i - 1), &object);
      delete object;
      T* none = nullptr;
      this->PokeItem(SInt32(i - 1), &none, sizeof(T*));
    }
  }
};
