#pragma once
// Messages of a print run, posted between the senders, their progress
// windows and the result window. Numbers are fixed: WM_USER plus an offset.

#include "platform/runtime/Message.h"

namespace tsr {

inline constexpr MessageId WM_PRN_READY = WM_USER + 4;            // wParam: file index
inline constexpr MessageId WM_PRN_START_FILE = WM_USER + 201;     // wParam: file index
inline constexpr MessageId WM_PRN_ALL_DONE = WM_USER + 202;       // wParam: auto-close seconds
inline constexpr MessageId WM_PRN_PROGRESS = WM_USER + 203;       // wParam: total, lParam: sent
inline constexpr MessageId WM_PRN_FINISHED = WM_USER + 204;       //
inline constexpr MessageId WM_PRN_CANCEL = WM_USER + 205;         //
inline constexpr MessageId WM_PRN_NEXT_BLOCK = WM_USER + 206;     // wParam: file index
inline constexpr MessageId WM_PRN_PROGRESS_READY = WM_USER + 207; // lParam: progress target
inline constexpr MessageId WM_PRN_FILE_NAME = WM_USER + 210;      // wParam: path in the file list
inline constexpr MessageId WM_PRN_RESULT = WM_USER + 211;         // wParam: PrintResult (owned)
inline constexpr MessageId WM_PRN_NEXT_FILE = WM_USER + 212;      // wParam: file index
inline constexpr MessageId WM_PRN_CANCEL_ENABLE = WM_USER + 213;  //

} // namespace tsr
