// The standard columns, made once on first use and shared by every table that shows
// them; they are never destroyed.
#pragma once

#include <memory>

#include "ui/CColumn.h"

class UColumns {
 public:
  static UColumns& GetInstance();

  IColumn* Name();
  IColumn* Node();
  IColumn* ByteCountStacked();
  IColumn* PacketCountStacked();
  IColumn* UtilizationStacked();
  IColumn* Icon();
  IColumn* Date();
  IColumn* Time();
  IColumn* Message();

 private:
  UColumns() = default;

  std::unique_ptr<IColumn> mName, mNode, mByteCountStacked, mPacketCountStacked, mUtilizationStacked, mIcon, mDate,
      mTime, mMessage;
};
