// Spreading a long value over the continuation lines that follow its first
// line. Both helpers record in SetupMemFlags how many lines the text takes
// (the forms show or hide the continuation lines by it) and shorten Text in
// place to what the first line shows.
#pragma once

#include "uefi/base.h"

// Longest text one line shows.
constexpr UINTN kInfoLineWidth = 50;
// Lines the Feature Byte may take.
constexpr UINTN kSpreadLineCount = 5;

// Asset tags: over 50 characters the text is halved (the first line takes
// the longer half) and SetupMemFlags byte 0 becomes 1, else 0. Without a
// readable SetupMemFlags nothing changes.
VOID SpreadOverTwoLines(CHAR16 *Text, UINTN First, UINTN Second);

// The Feature Byte: over 50 characters the text goes in near-equal parts
// onto as many of the lines Ids as it needs, 50 characters at most each
// (the earlier lines take one more when it does not divide evenly);
// SetupMemFlags byte 1 becomes the number of lines. Without a readable
// SetupMemFlags nothing changes.
VOID SpreadOverLines(CHAR16 *Text, const UINTN Ids[kSpreadLineCount]);
