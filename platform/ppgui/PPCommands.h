// Command numbers of the standard menu items and the messages of the interface classes.
#pragma once

#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/PPTypes.h"

constexpr CommandT cmd_Nothing = 0;
constexpr CommandT cmd_About = 1;
constexpr CommandT cmd_New = 2;
constexpr CommandT cmd_Open = 3;
constexpr CommandT cmd_Close = 4;
constexpr CommandT cmd_Save = 5;
constexpr CommandT cmd_SaveAs = 6;
constexpr CommandT cmd_Revert = 7;
constexpr CommandT cmd_PageSetup = 8;
constexpr CommandT cmd_Print = 9;
constexpr CommandT cmd_Quit = 10;
constexpr CommandT cmd_Undo = 11;
constexpr CommandT cmd_Cut = 12;
constexpr CommandT cmd_Copy = 13;
constexpr CommandT cmd_Paste = 14;
constexpr CommandT cmd_Clear = 15;
constexpr CommandT cmd_SelectAll = 16;
constexpr CommandT cmd_Preferences = 27;

// A menu item that carries this command reports the synthetic command of its menu and
// item (LCommander::IsSyntheticCommand).
constexpr CommandT cmd_UseMenuItem = -1;

// Asked of a commander (through ObeyCommand) when tabbing would make it the target: it
// answers whether it wants to be.
constexpr MessageT msg_TabSelect = 201;

// Attachment messages of panes and commanders.
constexpr MessageT msg_AdjustCursor = 813;  // param: EventRecord*
constexpr MessageT msg_KeyPress = 814;      // param: EventRecord*

// The 'STR#' with the menu texts of an Undo item that cannot undo.
constexpr ResIDT STRx_UndoEdit = 151;
constexpr SInt16 str_CantUndo = 1;
