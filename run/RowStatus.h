// The status list of a repair run: its columns and the texts of a row's
// Status cell, as the dialog writes them, its list colours them and the
// report carries them.
#pragma once

inline constexpr int COL_PHOTO = 0;
inline constexpr int COL_REFERENCE = 1;
inline constexpr int COL_STATUS = 2;
inline constexpr int COL_LOCATION = 3;
// A fifth column the list is never given: its cells would show bold, white
// on blue, and open like a location.
inline constexpr int COL_EXTRA = 4;

inline constexpr const wchar_t* STATUS_PENDING = L"Pending";
inline constexpr const wchar_t* STATUS_PROCESSING = L"Processing...";
inline constexpr const wchar_t* STATUS_SUCCESS = L"Success";
inline constexpr const wchar_t* STATUS_FAILED = L"Process failed";
inline constexpr const wchar_t* STATUS_CANCELLED = L"Cancelled";
