// Address and name texts: hardware-address patterns, decimal and dotted-decimal
// numbers, bit reversal, colour-index tables and the text of a media specification.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CMediaSpec;

// A hardware-address pattern: an optional "0x", "0X" or "$", then pairs of hexadecimal
// digits, optionally separated by ":" or "-", with "*" for a wildcard byte (0). Each
// byte that is not a wildcard sets the next mask bit from 0x80 down (bit i of the
// pattern is bit 7 - i % 8 of mask[i / 8]). The bytes stored; 0 when the text starts
// with ":" or "-" or when digits follow after maxBytes bytes.
short Str255ToHexString(ConstStr255Param text, unsigned char* bytes, short maxBytes,
                        unsigned char* mask);
// The decimal digits at the start, up to length; the number of digits used.
short Str255ToDecimalValue(const char* text, short length, long* value);
unsigned char BitReverse(unsigned char value);
void IPToStr255(unsigned long address, Str255 out);
// Four decimal numbers separated by single non-digits, one byte each, most significant
// first; false when the text does not hold four.
Boolean Str255ToIP(ConstStr255Param text, unsigned long* address);
// 255 for an index beyond the table.
unsigned char OldToNewColorIndex(unsigned char index);
unsigned char PSColorToSystemColor(unsigned char index);

// The text form of the media specification as a length-prefixed string (empty when it
// has none). The text forms belong to the packet model, whose library sits above this
// one: the function is defined there, and code that calls it links packets.
void SpecToString(const CMediaSpec& spec, Str255 out);
