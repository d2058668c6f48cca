#pragma once

namespace ui {

// Notification codes a dialog's OnNotify(id, code) receives from its
// controls, with the values the product's message maps use.
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;
inline constexpr int EN_KILLFOCUS = 0x200;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RCLICK = -5;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;
inline constexpr int TVN_SELCHANGED = -402;
inline constexpr int TVN_CHECKCHANGED = -499; // the tree's check box was toggled
inline constexpr int UDN_DELTAPOS = -722;
inline constexpr int DTN_DATETIMECHANGE = -759;
inline constexpr int MCN_SELCHANGE = -749;
inline constexpr int MCN_SELECT = -746;
// A slider moved (the scroll message of the product's sliders).
inline constexpr int TB_POSITIONCHANGED = -1500;

// Check states of check boxes, list and tree items.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

} // namespace ui
