// The filter compiler: turns a condition tree into the filter stream (FilterOps.h) that
// FilterCompare runs once per packet.
//
// Meaning of the tree: with T(n) the own test of node n (negated when n is inverted),
// E(n) = T(n) AND A(n.and); for a linked node m, A(m) = E(m) when m has no or-node, else
// E(m) OR E(m.or) OR E(m.or.or) ...; a missing node is true. A filter's condition is
// A(root). Examples: R.and = A, A.or = B gives AND(2) R OR(2) A B; R.or = S, S.and = U
// gives OR(2) R AND(2) S U.
#pragma once

class CByteStream;
class CFilter;
class CFilterNode;

// Appends FILTER_OP_ID with the filter's ID, then the program of its tree.
void FilterCompile(const CFilter& filter, CByteStream& out);
// Appends the program of the tree under root (nothing for null), without an ID op.
void FilterCompile(CFilterNode* root, CByteStream& out);
// The recursive worker; both public forms start it with inAnd and inOr false.
void InternalFilterCompile(CFilterNode* node, CByteStream& out, bool inAnd, bool inOr);
