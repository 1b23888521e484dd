/*
 * Copies an op's label out NUL-terminated, empty when it has none.
 */
#include "decode/CDecodeOp.h"

#include <cstring>

void CDecodeOp::CopyLabel(char* out) const {
  UInt32 length = m_pLabel != nullptr ? m_nLabelLength : 0;
  if (length > 0) {
    std::memcpy(out, m_pLabel, length);
  }
  out[length] = 0;
}
