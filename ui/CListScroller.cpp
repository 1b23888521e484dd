/*
 * Passes every construction argument to LScrollerView unchanged. The class adds no behaviour and
 * differs only in its class ID.
 */
#include "ui/CListScroller.h"

CListScroller::CListScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, SInt16 inHorizBarLeftIndent,
                             SInt16 inHorizBarRightIndent, SInt16 inVertBarTopIndent, SInt16 inVertBarBottomIndent,
                             SInt16 inBarThickness, LView* inScrollingView, Boolean inLiveScrolling)
    : LScrollerView(inPaneInfo, inViewInfo, inHorizBarLeftIndent, inHorizBarRightIndent, inVertBarTopIndent,
                    inVertBarBottomIndent, inBarThickness, inScrollingView, inLiveScrolling) {}

CListScroller::CListScroller(LStream* inStream) : LScrollerView(inStream) {}

CListScroller::~CListScroller() = default;
