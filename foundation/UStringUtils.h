// Length-prefixed strings (Str255) and number, time, binary, address and printable
// texts. A "text" result has neither length byte nor terminator; its length is returned.
// SimpleTextBox draws into the current port: foundation/gui/UStringUtils.h.
#pragma once

#include "platform/toolbox/MacTypes.h"

void UNumToString(unsigned long value, Str255 out);
void ULongNumToString(unsigned long long value, Str255 out);
// NUL-terminated.
void ULongNumToText(unsigned long long value, char* out);

// At most maxBytes bytes, length byte included.
void CopyPString(ConstStr255Param src, Str255 dst, short maxBytes);
// Appends what keeps the result within maxBytes - 1 characters.
void ConcatPString(Str255 dst, ConstStr255Param src, short maxBytes);
// Inserts the prefix, cut so that the result stays within 255 characters.
void PrefixPString(Str255 dst, ConstStr255Param prefix);
void FourCharCodeToPString(OSType code, Str255 out);
void PStringToFourCharCode(ConstStr255Param text, OSType* code);

// "0x" when prefix is set, two upper-case digits per byte, the separator between bytes
// (none when 0).
long BuffToHexText(const void* data, char* out, long length, char separator, Boolean prefix);
// "Dd " when there are whole days, then h:mm:ss.
void SecondsToTimeString(long seconds, Str255 out);
// h:mm:ss.mmm, hours modulo 24.
void TimeStampToString(unsigned long milliseconds, Str255 out);
long UNumToText(unsigned long value, char* out);
long NumToText(long value, char* out);
// "%" and count digits for the bits from highBit down (bits outside the value are 0).
long ByteToBinary(UInt8 value, char* out, short highBit, short count);
long WordToBinary(UInt16 value, char* out, short highBit, short count);
long LongToBinary(UInt32 value, char* out, short highBit, short count);
// Dotted decimal, most significant byte first; a "." follows the last number but is
// not counted.
long IPToText(unsigned long address, char* out);

// 0x21 to 0xD9 but 0x7F as they are, a space as 0xCA (non-breaking space), others 0xD0.
unsigned char CharToPrintChar(unsigned char c);
void BuffToAsciiText(const void* data, char* out, long length, unsigned char mask);
// Through the 256-byte 'TEXT' resource "Ebcdic2Ascii" (0 entries give "-"); the ASCII
// form without it.
void BuffToEbcdicText(const void* data, char* out, long length, unsigned char mask);

// Replaces the first "^0" to "^3" by the parameters (null counts as empty) and cuts the
// result to maxBytes - 1 characters; 0 or the Memory Manager error.
OSErr ParamString(Str255 text, ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2,
                  ConstStr255Param p3, short maxBytes);

// Shortening with the ellipsis 0xC9: where 0 puts it at the end, kTruncMiddle in the
// middle (the first and the last (maxLength - 1) / 2 characters around it). 1 when the
// text was changed, else 0.
constexpr short kTruncEnd = 0;
constexpr short kTruncMiddle = 0x4000;
short TruncTextByLength(short maxLength, char* text, long* length, short where);
short TruncStringByLength(short maxLength, Str255 text, short where);

// 1 plus the number of CR and LF characters.
short CountLines(ConstStr255Param text);
